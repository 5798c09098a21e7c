#pragma once
// A slim strip along the top of a window that shows that a load is under way once it takes more than a moment. The
// runtime reports no progress of its own, so a segment runs across the strip until the load ends.

#include <windows.h>

#include <expected>
#include <memory>

#include "shell/types.hpp"

namespace kavora::shell::win32 {

class LoadProgress {
public:
    // The strip, hidden, as a child of `parent`. Error: the system's text.
    static std::expected<std::unique_ptr<LoadProgress>, ShellError> create(HWND parent);
    ~LoadProgress();
    LoadProgress(const LoadProgress&) = delete;
    LoadProgress& operator=(const LoadProgress&) = delete;

    // A load began: the strip shows if it has not ended half a second later. Again while loading: no change.
    void started();
    // The load ended (or failed, or was replaced by none): the strip goes.
    void ended();
    // Follows the parent's width and scale.
    void fit() const;

    // The child window's class, for tests.
    static constexpr wchar_t className[] = L"KavoraLoadProgress";

private:
    explicit LoadProgress(HWND strip) : strip_(strip) {}
    static LRESULT CALLBACK procedure(HWND strip, UINT message, WPARAM wParam, LPARAM lParam);
    void paint() const;

    HWND strip_;
    bool loading_ = false;
    unsigned frame_ = 0;  // where the running segment is
};

}  // namespace kavora::shell::win32
