#include <cstdio>

#include "log/line_output.hpp"

namespace kavora {

void writeLogLine(std::string_view line) {
    // One fwrite takes the stream's lock once, so the line is written whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace kavora
