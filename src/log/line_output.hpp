#pragma once
// Where the program's log lines go, on each system.

#include <string_view>

namespace kavora {

// Writes `line` (ended by its line feed) to standard error as one write; on Windows also to the debugger's
// channel. Never fails.
void writeLogLine(std::string_view line);

}  // namespace kavora
