#include <windows.h>

#include <cstdio>
#include <string>

#include "log/line_output.hpp"

namespace kavora {

void writeLogLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    // A program of the windows subsystem that an installer or the Start menu started has no standard error: the
    // debugger's channel is where its lines can still be read (a debugger, DebugView). The bytes are UTF-8.
    OutputDebugStringA(std::string(line).c_str());
}

}  // namespace kavora
