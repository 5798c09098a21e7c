#pragma once
#include <string>

namespace kavora::platform {

// The text of a failure reported by the system: its message for the code, then " (os error <code>)".
std::string systemErrorText(int code);

}  // namespace kavora::platform
