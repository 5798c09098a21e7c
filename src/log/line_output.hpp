#pragma once
// Where the program's log lines go besides standard error, on each system.

#include <string>

namespace kavora {

// On Windows, writes `line` (ended by its line feed) to the debugger's channel; nothing elsewhere. Never fails.
void writeLogLineToDebugger(const std::string& line);

}  // namespace kavora
