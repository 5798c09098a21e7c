#pragma once
#include <optional>
#include <string>

namespace kavora::platform {

// The value of the environment variable `name` as UTF-8 bytes, or none when it is unset. On Windows a value
// that is not valid UTF-16 is none as well; on Linux the bytes are returned as they are.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace kavora::platform
