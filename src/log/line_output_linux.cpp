#include "log/line_output.hpp"

namespace kavora {

// A Linux program's standard error reaches the terminal or the journal: there is no other channel to feed.
void writeLogLineToDebugger(const std::string&) {}

}  // namespace kavora
