#include "platform/process_arguments.hpp"

#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "platform/text_windows.hpp"

namespace kavora::platform {

std::vector<std::string> processArguments(int argc, char** argv) {
    int count = 0;
    const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
    std::vector<std::string> arguments;
    if (!wide) {
        for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    for (int i = 0; i < count; ++i) arguments.push_back(toUtf8(wide.get()[i]));
    return arguments;
}

}  // namespace kavora::platform
