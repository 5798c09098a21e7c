// kavora-tool state FILE: what the shell makes of a window-state file.

#include <iostream>

#include "command.hpp"
#include "window_state/state_file.hpp"

namespace kavora::tool {
namespace {

// Reads a window-state file into the shell's table and serialises it again, so the output shows
// what survives the shell's reading. A file that gives no table is a valid answer and not a
// failure.
Result run(Arguments& args) {
    const auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());
    const auto table = window_state::readStateFileAt(std::filesystem::path((*rest)[0]));
    if (!table) {
        std::cout << "absent\n";
        return {};
    }
    // Printed without a line feed, so the output can be compared byte for byte with a file the
    // shell wrote.
    std::cout << window_state::writeStateFile(*table);
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND("state", "read a window-state file as the shell does and print it as the shell writes it",
                    "usage: kavora-tool state FILE\n\n"
                    "Reads FILE as the shell reads its .window-state.json and prints the table exactly as the\n"
                    "shell would write it back (no line feed at the end), or the line \"absent\" when the shell\n"
                    "would ignore the file (missing, unreadable or invalid). The exit status is 0 either way.\n",
                    &kavora::tool::run)
