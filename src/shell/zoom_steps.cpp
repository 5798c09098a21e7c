/*
 * Finds the neighbouring zoom step by scanning an ascending table, forwards to enlarge and
 * backwards to shrink.
 */
#include "shell/zoom_steps.hpp"

#include <array>

namespace kavora::shell {
namespace {

constexpr std::array zoomSteps = {0.25, 0.33, 0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                  1.25, 1.5,  1.75, 2.0,  2.5,  3.0, 4.0, 5.0};
// Keeps a rounded level from matching its own step: 1.0999 going up gives 1.25, not 1.1.
constexpr double tolerance = 1e-3;

}  // namespace

double nextZoomLevel(double current, int direction) {
    if (direction > 0) {
        for (const double step : zoomSteps)
            if (step > current + tolerance) return step;
    } else if (direction < 0) {
        for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
            if (*it < current - tolerance) return *it;
    }
    return current;
}

}  // namespace kavora::shell
