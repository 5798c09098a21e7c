#pragma once
#include <string_view>

namespace kavora::navigation {

// Injected into every top-level document before the page's scripts: window.open(url) and clicks on links
// with target "_blank" become navigations of the current window, so that the navigation filter decides where
// they are shown. ASCII, a single function expression called at once, no global names of its own.
inline constexpr std::string_view linkTargetScript = R"js(
(function () {
  window.open = function (url) {
    if (url) window.location.href = String(url);
    return null;
  };
  document.addEventListener("click", function (event) {
    var target = event.target;
    if (!target || typeof target.closest !== "function") return;
    var anchor = target.closest('a[target="_blank"]');
    if (!anchor || !anchor.href) return;
    event.preventDefault();
    window.location.href = anchor.href;
  }, true);
})();
)js";

}  // namespace kavora::navigation
