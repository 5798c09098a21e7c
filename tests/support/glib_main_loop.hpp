#pragma once
// Turning the GLib main loop of the thread from a test (header only: for tests that link GTK themselves).

#include <glib.h>

#include <chrono>
#include <functional>

namespace kavora::test {

// Turns the default main context until `condition` holds or `limit` has passed; returns the condition's last
// value. It sleeps 2 ms between turns so that a test waiting on another process leaves the machine to it.
inline bool spinMainLoopUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(2000);
    }
    return true;
}

}  // namespace kavora::test
