#include "platform/terminal_password.hpp"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace kavora::platform {
namespace {

// Turns terminal echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : active_(tcgetattr(STDIN_FILENO, &saved_) == 0) {
        if (!active_) return;
        termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    ~EchoOff() {
        if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios saved_{};
    bool active_;
};

}  // namespace

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::expected<std::string, std::string> readPassword(std::string_view prompt) {
    std::string password;
    if (standardInputIsTerminal()) {
        std::cerr << prompt << std::flush;
        EchoOff echoOff;
        if (!std::getline(std::cin, password)) return std::unexpected(std::string("no password given"));
    } else if (!std::getline(std::cin, password)) {
        return std::unexpected(std::string("no password given"));
    }
    if (password.ends_with('\r')) password.pop_back();
    return password;
}

}  // namespace kavora::platform
