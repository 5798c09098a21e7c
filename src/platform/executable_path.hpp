#pragma once
#include <expected>
#include <filesystem>
#include <string>

namespace kavora::platform {

// The absolute path of the running program's executable file. On Linux, where the file was replaced or removed
// while the program runs, it is the path the program was started from (where a new version is). The error is the
// system's description of why it cannot be found (for example "No such file or directory (os error 2)").
std::expected<std::filesystem::path, std::string> executablePath();

}  // namespace kavora::platform
