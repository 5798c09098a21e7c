#pragma once
// Linux only: the process becomes another program, keeping its process id.

#include <span>
#include <string>

namespace kavora::platform {

// Runs `command` (an absolute program path, then its arguments) in place of this process, with its environment
// and standard streams; every other descriptor is closed on the way. Returns only when that failed, with the
// system's text of why.
std::string replaceProcess(std::span<const std::string> command);

}  // namespace kavora::platform
