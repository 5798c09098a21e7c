/*
 * Turns a target text into a verdict without acting on it; loading, cancelling and calling
 * onRefused are left to the caller.
 */
#include "shell/navigation_policy.hpp"

namespace kavora::shell {

NavigationVerdict judgeNavigation(const NavigationPolicy& policy, std::string_view targetText) {
    auto target = url::parse(targetText);
    if (!target) return {NavigationVerdict::Kind::Drop, std::nullopt};
    // The null test comes first, since calling an empty std::function throws.
    if (!policy.allows || policy.allows(*target)) return {NavigationVerdict::Kind::Allow, std::nullopt};
    return {NavigationVerdict::Kind::Refuse, std::move(*target)};
}

}  // namespace kavora::shell
