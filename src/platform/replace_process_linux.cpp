#include "platform/replace_process.hpp"

#include <linux/close_range.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/system_error.hpp"

extern char** environ;

namespace kavora::platform {

std::string replaceProcess(std::span<const std::string> command) {
    if (command.empty()) return systemErrorText(EINVAL);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // Descriptors of libraries that did not ask to be closed at exec (the display's connection among them) would
    // outlive the program that opened them; the new one opens its own.
    close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    execve(argv[0], argv.data(), environ);
    return systemErrorText(errno);
}

}  // namespace kavora::platform
