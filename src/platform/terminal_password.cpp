#include "platform/terminal_password.hpp"

#include <iostream>

#include "platform/terminal_echo.hpp"

namespace kavora::platform {
namespace {

// Keeps the echo off for its lifetime.
class EchoOff {
public:
    EchoOff() : restore_(turnStandardInputEchoOff()) {}
    ~EchoOff() {
        if (restore_) restore_();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    std::function<void()> restore_;
};

}  // namespace

std::expected<std::string, std::string> readPassword(std::string_view prompt) {
    std::string password;
    if (standardInputIsTerminal()) {
        // Standard error carries the prompt, so redirected standard output stays free of it.
        std::cerr << prompt << std::flush;
        // Lives to the end of this block, so the echo also comes back when the read fails.
        EchoOff echoOff;
        if (!std::getline(std::cin, password)) return std::unexpected(std::string("no password given"));
    } else if (!std::getline(std::cin, password)) {
        return std::unexpected(std::string("no password given"));
    }
    // Input with CRLF endings leaves a '\r' after getline: "abc\r" becomes "abc".
    if (password.ends_with('\r')) password.pop_back();
    return password;
}

}  // namespace kavora::platform
