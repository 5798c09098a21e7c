#include <windows.h>

#include "log/line_output.hpp"

namespace kavora {

// A program of the windows subsystem that an installer or the Start menu started has no standard error: the
// debugger's channel is where its lines can still be read (a debugger, DebugView). The bytes are UTF-8.
void writeLogLineToDebugger(const std::string& line) {
    OutputDebugStringA(line.c_str());
}

}  // namespace kavora
