#include "control_client.hpp"

#include <windows.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace kavora::standin {

std::expected<std::string, std::string> StandinControl::send(std::string_view command,
                                                             std::chrono::milliseconds limit) {
    // Unique per process and call, so that several clients can share a folder.
    const std::string base = std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter_);
    const auto partial = folder_ / (base + ".tmp");
    const auto commandFile = folder_ / (base + ".cmd");
    const auto replyFile = folder_ / (base + ".reply");
    {
        std::ofstream out(partial, std::ios::binary);
        out << command;
        if (!out) return std::unexpected("cannot write " + partial.string());
    }
    // The stand-in only looks at *.cmd: the command appears whole.
    std::error_code error;
    std::filesystem::rename(partial, commandFile, error);
    if (error) return std::unexpected("cannot rename " + partial.string() + ": " + error.message());

    const auto end = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(replyFile, error)) {
        if (std::chrono::steady_clock::now() >= end) {
            std::filesystem::remove(commandFile, error);
            return std::unexpected("no reply to \"" + std::string(command) + "\" within " +
                                   std::to_string(limit.count()) + " ms");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The stand-in may still hold the file for a moment after renaming it: until it can be opened, it is not read.
    std::ifstream in;
    for (in.open(replyFile, std::ios::binary); !in; in.open(replyFile, std::ios::binary)) {
        if (std::chrono::steady_clock::now() >= end) return std::unexpected("cannot read " + replyFile.string());
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ostringstream reply;
    reply << in.rdbuf();
    in.close();
    std::filesystem::remove(replyFile, error);
    return reply.str();
}

}  // namespace kavora::standin
