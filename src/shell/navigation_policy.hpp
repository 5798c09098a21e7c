#pragma once
#include <functional>
#include <optional>
#include <string_view>

#include "navigation/allow_list.hpp"
#include "navigation/navigation_decision.hpp"
#include "url/url.hpp"

namespace kavora::shell {

// The navigation callback of a window, split in the decision and its consequence so that a backend that
// learns only late whether a navigation is top-level (WebKitGTK reports frame navigations alike) can still
// refuse exactly the top-level ones.
struct NavigationPolicy {
    // May the target load in the window? Pure: no side effects.
    std::function<bool(const url::Url&)> allows;
    // A top-level navigation to the target was refused (hand it to the system, log, ...). Never called for a
    // frame's own navigation.
    std::function<void(const url::Url&)> onRefused;
    // `allows` as data, when it can be said as an allow-list. A backend that learns only after a load has begun
    // whether it is the top-level document's (WebKitGTK) needs it to stop refused top-level loads before they
    // reach the network while frames load what they like; without it, such a backend refuses a refused target
    // wherever it is asked for, in frames too.
    std::optional<navigation::AllowList> allowList;
};

using navigation::NavigationDecision;
using navigation::NavigationOutcome;

// Parses `targetText` and asks the policy, for what a backend does with a top-level navigation to it, as every
// backend must do it: Window, let it load; Refused with the parsed target, cancel it, then call the policy's
// onRefused with the target; Refused without one (the URL parser rejects the text, so it cannot be checked),
// cancel it and do nothing else. Never External: handing a refused target to the system is onRefused's part.
// A policy without `allows` allows every parsable target.
NavigationDecision judgeNavigation(const NavigationPolicy& policy, std::string_view targetText);

}  // namespace kavora::shell
