/*
 * Pumps the calling thread's messages until a condition holds, a quit request arrives or the time
 * runs out, and words the last two as errors for webview calls. The condition is tested again
 * after each dispatched message and each wait, so a handler run from here can end the loop.
 */
#include "shell/win32/message_loop.hpp"

#include <windows.h>

namespace kavora::shell::win32 {

WaitResult runMessagesUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(message.wParam));
                return WaitResult::Quit;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        // Less than a millisecond truncates to 0 and counts as timed out. A negative rest must not
        // reach the DWORD cast below, where it would become a huge wait.
        if (left.count() <= 0) return WaitResult::TimedOut;
        // MWMO_INPUTAVAILABLE also returns for input already seen but still queued, which would
        // otherwise not end the wait.
        MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(left.count()), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
    return WaitResult::Done;
}

std::expected<void, std::string> awaitCompletion(const std::string& call, const std::function<bool()>& done) {
    switch (runMessagesUntil(done, std::chrono::minutes(2))) {
        case WaitResult::Done:
            return {};
        case WaitResult::Quit:
            return std::unexpected(call + " did not complete: the program is ending");
        case WaitResult::TimedOut:
            return std::unexpected(call + " did not complete within two minutes");
    }
    return {};
}

}  // namespace kavora::shell::win32
