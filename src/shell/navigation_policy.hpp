#pragma once
#include <functional>

#include "url/url.hpp"

namespace kavora::shell {

// The navigation callback of a window, split in the decision and its consequence so that a backend that
// learns only late whether a navigation is top-level (WebKitGTK reports frame navigations alike) can still
// refuse exactly the top-level ones.
struct NavigationPolicy {
    // May the target load in the window? Pure: no side effects.
    std::function<bool(const url::Url&)> allows;
    // A top-level navigation to the target was refused (hand it to the system, log, ...).
    std::function<void(const url::Url&)> onRefused;
};

}  // namespace kavora::shell
