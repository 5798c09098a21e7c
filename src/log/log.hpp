#pragma once
#include <string_view>

namespace kavora {

// Writes "[kavora] " + message + "\n" to standard error as one write, so that lines from several threads
// never interleave. Never fails: a closed or missing standard error loses the line silently.
void logLine(std::string_view message);

}  // namespace kavora
