#pragma once
#include <string_view>

namespace kavora {

// Ends the process with a fatal report on standard error ("<message>", control characters escaped as in
// logLine) and exit status 101 (shell::fatalExitStatus).
[[noreturn]] void fatalExit(std::string_view message);

}  // namespace kavora
