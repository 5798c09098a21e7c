/*
 * Converts the `argc` entries one by one; an ill-formed argument keeps its place in the list.
 */
#include "platform/process_arguments.hpp"

#include "encoding/utf8.hpp"

namespace kavora::platform {

std::vector<std::string> processArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(encoding::toUtf8Lossy(argv[i]));
    return arguments;
}

}  // namespace kavora::platform
