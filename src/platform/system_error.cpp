/*
 * Words a std::error_code, leaving every category but the generic one to the system's own
 * numbering.
 */
#include "platform/system_error.hpp"

namespace kavora::platform {

std::string errorCodeText(const std::error_code& code) {
    if (code.category() == std::generic_category())
        return code.message() + " (os error " + std::to_string(code.value()) + ")";
    return systemErrorText(code.value());
}

}  // namespace kavora::platform
