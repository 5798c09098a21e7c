#pragma once
// The process's command line as text, program path first.

#include <string>
#include <vector>

namespace kavora::platform {

// Windows: the wide command line, split by the system's rules (CommandLineToArgvW), each argument turned into
// UTF-8 with unpaired surrogates replaced by U+FFFD — the narrow `argv` would have turned every character outside
// the ANSI code page into '?'. Linux: `argv`, each argument as UTF-8 with ill-formed bytes replaced by U+FFFD.
// Never fails; a command line that cannot be read gives `argv` as it is.
std::vector<std::string> processArguments(int argc, char** argv);

}  // namespace kavora::platform
