#include <windows.h>

#include <iostream>

#include "platform/terminal_echo.hpp"
#include "platform/terminal_password.hpp"

namespace kavora::platform {

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::function<void()> turnStandardInputEchoOff() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    if (GetConsoleMode(input, &saved) == 0) return {};
    SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    return [input, saved] {
        SetConsoleMode(input, saved);
        std::cerr << "\n";  // the console does not echo the Enter that ended the password either
    };
}

}  // namespace kavora::platform
