#include "platform/terminal_password.hpp"

#include <windows.h>

#include <iostream>

namespace kavora::platform {
namespace {

// Turns console echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : input_(GetStdHandle(STD_INPUT_HANDLE)), active_(GetConsoleMode(input_, &saved_) != 0) {
        if (active_) SetConsoleMode(input_, saved_ & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    ~EchoOff() {
        if (active_) SetConsoleMode(input_, saved_);
        std::cerr << "\n";
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    HANDLE input_;
    DWORD saved_ = 0;
    bool active_;
};

}  // namespace

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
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
