#pragma once
// The window's allow-list as a WebKit content rule list, which WebKit applies before a load reaches the network
// and, unlike its navigation policy signal, applies to the top-level document apart from frames.

#include <string>

#include "navigation/allow_list.hpp"

namespace kavora::shell::webkit {

// JSON text of a rule list that blocks every load of a top-level document, whatever its scheme, except those
// `allowList` allows: its schemes, http and https URLs of its hosts and host suffixes (with any user
// information and port), and blob URLs whose origin is such a URL. Loads in frames and subresources are left
// alone. Hosts are DNS names (letters, digits, "-" and dots).
std::string topLevelNavigationRules(const navigation::AllowList& allowList);

}  // namespace kavora::shell::webkit
