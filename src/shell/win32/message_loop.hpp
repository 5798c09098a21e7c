#pragma once
// Waiting on the main thread for an answer that arrives through the message loop (the webview's completion
// handlers), while the loop keeps running.

#include <chrono>
#include <functional>

namespace kavora::shell::win32 {

enum class WaitResult { Done, Quit, TimedOut };

// Runs the thread's messages until `done()` is true. A quit request met on the way ends the wait and is posted
// again for the outer loop (Quit); so does the end of `limit` (TimedOut).
WaitResult runMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace kavora::shell::win32
