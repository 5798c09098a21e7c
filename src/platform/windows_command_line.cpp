/*
 * Scans the string once, left to right, carrying the quote state and the argument under
 * construction; every pass of the loop consumes at least one character, so it ends.
 */
#include "platform/windows_command_line.hpp"

namespace kavora::platform {

std::vector<std::string> splitWindowsCommandLine(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::string current;
    bool inArgument = false;  // an argument has begun, even if it is still empty ("")
    bool quoted = false;
    for (std::size_t i = 0; i < parameters.size();) {
        const char c = parameters[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inArgument) arguments.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is emptied before reuse.
            current.clear();
            inArgument = false;
            ++i;
            continue;
        }
        inArgument = true;
        if (c == '\\') {
            std::size_t run = 0;
            while (i < parameters.size() && parameters[i] == '\\') ++run, ++i;
            if (i < parameters.size() && parameters[i] == '"') {
                // Three backslashes and a quote give one backslash and a literal quote; after
                // four, two are kept and the quote is left for the next pass to toggle `quoted`.
                current.append(run / 2, '\\');
                if (run % 2 == 1) {
                    current.push_back('"');
                    ++i;
                }
            } else {
                current.append(run, '\\');
            }
            continue;
        }
        if (c == '"') {
            // The quoted part stays open here: "a""b" gives a"b.
            if (quoted && i + 1 < parameters.size() && parameters[i + 1] == '"') {
                current.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        current.push_back(c);
        ++i;
    }
    // An unclosed quote is no error: the rest becomes the last argument.
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

}  // namespace kavora::platform
