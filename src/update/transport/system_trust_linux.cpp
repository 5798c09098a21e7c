#include "update/transport/system_trust.hpp"

namespace kavora::update {

// GnuTLS takes its system trust from one bundle fixed when it is built, and reads no folder and no environment
// variable for it; Debian's reads /etc/ssl/certs/ca-certificates.crt. The build names the same file.
std::optional<std::string> systemTrustBundle() {
    return KAVORA_SYSTEM_CA_BUNDLE;
}

}  // namespace kavora::update
