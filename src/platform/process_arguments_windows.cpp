/*
 * Prefers the wide command line and turns to `argv` only when the split fails.
 */
#include "platform/process_arguments.hpp"

#include <windows.h>
#include <shellapi.h>

#include "platform/text_windows.hpp"
#include "support/windows.hpp"

namespace kavora::platform {

std::vector<std::string> processArguments(int argc, char** argv) {
    int count = 0;
    const support::LocalPtr<wchar_t*> wide(CommandLineToArgvW(GetCommandLineW(), &count));
    std::vector<std::string> arguments;
    if (!wide) {
        for (int i = 0; i < argc; ++i) arguments.emplace_back(argv[i]);
        return arguments;
    }
    // `count` comes from the split and need not equal `argc`, so each loop keeps its own bound.
    for (int i = 0; i < count; ++i) arguments.push_back(toUtf8(wide.get()[i]));
    return arguments;
}

}  // namespace kavora::platform
