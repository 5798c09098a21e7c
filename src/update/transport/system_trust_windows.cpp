#include "update/transport/system_trust.hpp"

namespace kavora::update {

// libcurl is built with Schannel here, which verifies against the Windows certificate store, as the webview does.
std::optional<std::string> systemTrustBundle() {
    return std::nullopt;
}

}  // namespace kavora::update
