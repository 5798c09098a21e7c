#pragma once
// The client side of the stand-in's control folder (KAVORA_STANDIN_CONTROL): a command written as a .cmd file,
// its reply read from the .reply file the stand-in writes.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kavora::standin {

class StandinControl {
public:
    explicit StandinControl(std::filesystem::path folder) : folder_(std::move(folder)) {}

    // Sends `command` (UTF-8) and waits up to `limit` for the reply. Fails with a message when the command file
    // cannot be written or no reply came in time (a stand-in that is not running, or a host that is busy).
    std::expected<std::string, std::string> send(std::string_view command,
                                                 std::chrono::milliseconds limit = std::chrono::seconds(10));

    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
    unsigned counter_ = 0;
};

}  // namespace kavora::standin
