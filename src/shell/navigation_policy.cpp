/*
 * Turns address text into a navigation verdict, parsing first so that the policy's callback only
 * ever sees a parsed URL.
 */
#include "shell/navigation_policy.hpp"

namespace kavora::shell {

NavigationDecision judgeNavigation(const NavigationPolicy& policy, std::string_view targetText) {
    auto target = url::parse(targetText);
    if (!target) return {NavigationOutcome::Refused, std::nullopt};
    const bool allowed = !policy.allows || policy.allows(*target);
    // Moved only now, after the policy has read it; a refusal keeps its target too.
    return {allowed ? NavigationOutcome::Window : NavigationOutcome::Refused, std::move(*target)};
}

}  // namespace kavora::shell
