#include "platform/temporary_file.hpp"

#include <atomic>
#include <chrono>
#include <string>
#include <system_error>

namespace kavora::platform {

TemporaryFile::~TemporaryFile() {
    std::error_code ignored;  // a file that cannot be removed stays behind under its hidden name
    if (!path_.empty()) std::filesystem::remove(path_, ignored);
}

std::filesystem::path temporaryName(const std::filesystem::path& file, unsigned long processId) {
    static std::atomic<unsigned> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    // Built by appending: g++ 12 warns falsely (-Wrestrict) about "." + std::string at -O3.
    std::string suffix(".tmp-");
    suffix.append(std::to_string(processId)).append("-").append(std::to_string(counter.fetch_add(1)));
    suffix.append("-").append(std::to_string(now % 1000000));
    std::filesystem::path name(".");
    name += file.filename();
    name += suffix;
    return file.parent_path() / name;
}

}  // namespace kavora::platform
