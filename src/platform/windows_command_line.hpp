#pragma once
// The Windows rules for splitting a parameter string into arguments (those of the C runtime's argv and of
// CommandLineToArgvW for everything after the program name), used where a Windows parameter string must be
// handed to a program on another system.

#include <string>
#include <string_view>
#include <vector>

namespace kavora::platform {

// Splits `parameters` into arguments:
//   - blanks and tabs outside double quotes separate arguments; a double quote starts or ends a quoted part;
//   - 2n backslashes before a double quote give n backslashes, and the quote starts or ends a quoted part;
//   - 2n+1 backslashes before a double quote give n backslashes and a literal double quote;
//   - backslashes before anything else stay as they are;
//   - inside a quoted part, two double quotes in a row give one literal double quote.
// A quoted part may be empty ("" gives an empty argument).
std::vector<std::string> splitWindowsCommandLine(std::string_view parameters);

}  // namespace kavora::platform
