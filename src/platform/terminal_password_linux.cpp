#include <termios.h>
#include <unistd.h>

#include "platform/terminal_echo.hpp"
#include "platform/terminal_password.hpp"

namespace kavora::platform {

bool standardInputIsTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

std::function<void()> turnStandardInputEchoOff() {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return {};
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;  // the Enter that ends the password still moves to a new line
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    return [saved] { tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved); };
}

}  // namespace kavora::platform
