#pragma once
// The one decision about a top-level navigation, whoever takes it: the main window's allow-lists
// (navigation_filter.hpp) or a window's own policy (shell/navigation_policy.hpp), and what every backend acts on.

#include <optional>

#include "url/url.hpp"

namespace kavora::navigation {

// Where a top-level navigation goes.
enum class NavigationOutcome {
    Window,    // it loads in the window
    External,  // refused, and handed to the system's default handler
    Refused,   // refused; with a target, handed to whoever handles refusals; without one, cancelled and nothing more
};

struct NavigationDecision {
    NavigationOutcome outcome;
    // The parsed target; none when the URL parser rejects the text (it cannot be checked, so it is Refused).
    std::optional<url::Url> target;
};

}  // namespace kavora::navigation
