#include "log/log.hpp"

#include <cstdio>
#include <string>

namespace kavora {

void logLine(std::string_view message) {
    std::string line;
    line.reserve(message.size() + 10);
    line.append("[kavora] ").append(message).push_back('\n');
    // One fwrite takes the stream's lock once, so the line is written whole.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace kavora
