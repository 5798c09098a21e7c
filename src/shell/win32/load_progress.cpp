#include "shell/win32/load_progress.hpp"

#include "shell/win32/com.hpp"
#include "shell/win32/dpi.hpp"

namespace kavora::shell::win32 {
namespace {

constexpr UINT_PTR showTimer = 1;
constexpr UINT_PTR frameTimer = 2;
constexpr UINT showAfterMs = 500;      // a load quicker than this shows nothing
constexpr UINT frameMs = 16;           // about 60 frames a second
constexpr unsigned framesAcross = 90;  // one run of the segment, about 1.5 s
constexpr double height = 3;           // logical pixels
constexpr COLORREF track = RGB(0xcc, 0xe9, 0xe6);
constexpr COLORREF segmentColor = RGB(0x0d, 0x94, 0x88);

}  // namespace

std::expected<std::unique_ptr<LoadProgress>, ShellError> LoadProgress::create(HWND parent) {
    // Registered once for the process; the class lives as long as it does.
    static const bool registered = [] {
        WNDCLASSEXW c{};
        c.cbSize = sizeof c;
        c.lpfnWndProc = &LoadProgress::procedure;
        c.hInstance = GetModuleHandleW(nullptr);
        c.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
        c.lpszClassName = className;
        return RegisterClassExW(&c) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    (void)registered;  // a failed registration fails the creation below, which says why
    const HWND strip = CreateWindowExW(0, className, nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (strip == nullptr)
        return std::unexpected(ShellError{"failed to create the load progress strip", systemCause(GetLastError())});
    std::unique_ptr<LoadProgress> progress(new LoadProgress(strip));
    SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(progress.get()));
    progress->fit();
    return progress;
}

LoadProgress::~LoadProgress() {
    // The strip goes with its parent: it may be gone already.
    if (IsWindow(strip_)) {
        SetWindowLongPtrW(strip_, GWLP_USERDATA, 0);
        DestroyWindow(strip_);
    }
}

void LoadProgress::started() {
    if (loading_) return;
    loading_ = true;
    SetTimer(strip_, showTimer, showAfterMs, nullptr);
}

void LoadProgress::ended() {
    loading_ = false;
    KillTimer(strip_, showTimer);
    KillTimer(strip_, frameTimer);
    ShowWindow(strip_, SW_HIDE);
}

void LoadProgress::fit() const {
    RECT client{};
    GetClientRect(GetParent(strip_), &client);
    SetWindowPos(strip_, nullptr, 0, 0, client.right, scaled(height, dpiOfWindow(strip_)),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void LoadProgress::paint() const {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(strip_, &ps);
    RECT area{};
    GetClientRect(strip_, &area);
    const auto fill = [dc](RECT part, COLORREF colour) {
        SetBkColor(dc, colour);
        ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &part, nullptr, 0, nullptr);
    };
    fill(area, track);
    // A third of the width runs from beyond the left edge to beyond the right one.
    const LONG width = area.right / 3;
    const auto step = static_cast<LONG>(frame_ % framesAcross);
    const LONG left = -width + (area.right + width) * step / static_cast<LONG>(framesAcross);
    fill({left, 0, left + width, area.bottom}, segmentColor);
    EndPaint(strip_, &ps);
}

LRESULT CALLBACK LoadProgress::procedure(HWND strip, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<LoadProgress*>(GetWindowLongPtrW(strip, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(strip, message, wParam, lParam);
    switch (message) {
        case WM_TIMER:
            if (wParam == showTimer) {
                KillTimer(strip, showTimer);
                self->frame_ = 0;
                // Above the webview, which the runtime may have put on top of its siblings since.
                SetWindowPos(strip, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
                SetTimer(strip, frameTimer, frameMs, nullptr);
            } else if (wParam == frameTimer) {
                ++self->frame_;
                InvalidateRect(strip, nullptr, FALSE);
            }
            return 0;
        case WM_PAINT:
            self->paint();
            return 0;
        case WM_ERASEBKGND:
            return 1;  // painted whole in WM_PAINT
        case WM_NCHITTEST:
            return HTTRANSPARENT;  // clicks reach the page below
        default:
            return DefWindowProcW(strip, message, wParam, lParam);
    }
}

}  // namespace kavora::shell::win32
