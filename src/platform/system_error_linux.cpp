#include "platform/system_error.hpp"

#include <cstring>

namespace kavora::platform {

std::string systemErrorText(int code) {
    char buffer[256];
    // The GNU strerror_r returns the message, which may or may not be in `buffer`.
    const char* message = strerror_r(code, buffer, sizeof buffer);
    return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace kavora::platform
