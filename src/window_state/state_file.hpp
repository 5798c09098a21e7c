#pragma once
// The window-state file: a JSON object from window label to a record of exactly ten members.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "window_state/saved_window_state.hpp"

namespace kavora::window_state {

// The file's name inside the application's configuration folder.
inline constexpr std::string_view stateFileName = ".window-state.json";

// Reads the file's content. Every label must map to an object holding each of "width", "height", "x", "y",
// "prev_x", "prev_y", "maximized", "visible", "decorated" and "fullscreen" exactly once, the sizes as
// unsigned and the positions as signed 32-bit decimal integers, the flags as true or false; other members
// are ignored whatever their value. A label given more than once takes its last value, as a JSON reader that
// keeps the last duplicate would (earlier values need only be JSON), and keeps its first place in the table.
// White space may follow the object. Anything else (empty or invalid JSON, a wrong type, a fraction, a number
// out of range, a missing or repeated member) gives nothing: the whole file counts as absent.
std::optional<WindowStateTable> readStateFile(std::string_view bytes);

// The largest file read: a table of some thousands of windows, where the shell has one.
inline constexpr std::size_t maxStateFileBytes = 1 << 20;

// readStateFile of the file at `path`. A file that cannot be read counts as absent too, as does anything that
// is not a regular file of at most maxStateFileBytes (platform::readRegularFile): it is never waited for.
std::optional<WindowStateTable> readStateFileAt(const std::filesystem::path& path);

// The file's content for `table`: labels in table order, members in the order above, pretty-printed with
// two-space indentation and no line feed at the end; an empty table gives "{}".
std::string writeStateFile(const WindowStateTable& table);

}  // namespace kavora::window_state
