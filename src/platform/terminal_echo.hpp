#pragma once
// Typing without echo on the terminal of standard input; used by readPassword.

#include <functional>

namespace kavora::platform {

// Turns the echo of standard input off and returns what turns it back on; an empty function when standard input
// is no terminal whose echo could be changed.
std::function<void()> turnStandardInputEchoOff();

}  // namespace kavora::platform
