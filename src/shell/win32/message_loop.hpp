#pragma once
// Waiting on the main thread for an answer that arrives through the message loop (the webview's completion
// handlers), while the loop keeps running.

#include <chrono>
#include <expected>
#include <functional>
#include <string>

namespace kavora::shell::win32 {

enum class WaitResult { Done, Quit, TimedOut };

// Runs the thread's messages until `done()` is true. A quit request met on the way ends the wait and is posted
// again for the outer loop (Quit); so does the end of `limit` (TimedOut).
WaitResult runMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

// Waits as runMessagesUntil for the completion of the webview's `call`, at most two minutes. The error says why
// it did not complete: "<call> did not complete: the program is ending" or "... within two minutes".
std::expected<void, std::string> awaitCompletion(const std::string& call, const std::function<bool()>& done);

}  // namespace kavora::shell::win32
