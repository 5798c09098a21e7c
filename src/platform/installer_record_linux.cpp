/*
 * Ignores the identifier and answers nullopt without looking anything up.
 */
#include "platform/installer_record.hpp"

namespace kavora::platform {

std::optional<std::string> recordedInstallerKind(std::string_view) {
    return std::nullopt;
}

}  // namespace kavora::platform
