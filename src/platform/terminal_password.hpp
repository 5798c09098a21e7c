#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace kavora::platform {

// Reads a password. When standard input is a terminal, `prompt` is written to the terminal and the password is
// typed without echo; otherwise one line is read from standard input (so that scripts can pipe it in). The line
// ending is not part of the password. Error: "no password given" at the end of the input.
std::expected<std::string, std::string> readPassword(std::string_view prompt);

// Whether standard input is a terminal (where a new password is asked twice).
bool standardInputIsTerminal();

}  // namespace kavora::platform
