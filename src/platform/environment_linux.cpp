/*
 * Copies the value out of getenv's storage; a set but empty variable gives an empty string.
 */
#include "platform/environment.hpp"

#include <cstdlib>

namespace kavora::platform {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

}  // namespace kavora::platform
