#include "main/fatal.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "log/log.hpp"
#include "shell/application.hpp"

namespace kavora {

void fatalExit(std::string_view message) {
    const std::string line = escapeControlCharacters(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::fflush(stdout);
    // Threads of the shell are never joined; end now instead of running destructors under them.
    std::_Exit(shell::fatalExitStatus);
}

}  // namespace kavora
