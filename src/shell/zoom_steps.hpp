#pragma once
// Page zoom by Ctrl with plus, minus and 0, and Ctrl with the mouse wheel, in the steps browsers offer, for
// webviews that have no zoom keys of their own.

namespace kavora::shell {

inline constexpr double defaultZoomLevel = 1.0;

// The next zoom level from `current` in `direction` (> 0: larger, < 0: smaller); `current` itself at either end.
double nextZoomLevel(double current, int direction);

}  // namespace kavora::shell
