// The Win32 window: creation from a definition, geometry in physical pixels, window events.

#include "shell/win32/win32_window.hpp"

#include <cstring>

#include "platform/system_error.hpp"
#include "platform/text_windows.hpp"
#include "shell/win32/dpi.hpp"
#include "support/unique_handle.hpp"

namespace kavora::shell::win32 {
namespace {

constexpr WORD applicationIcon = 32512;

WindowError destroyedError() {
    return WindowError{"the window has been destroyed"};
}

// Call it straight after the failing Win32 function: another API call in between may replace the
// thread's last error.
WindowError lastWindowError(const char* what) {
    return WindowError{std::string(what) + ": " + platform::systemErrorText(static_cast<int>(GetLastError()))};
}

using Bitmap = support::UniquePtr<HBITMAP__, DeleteObject>;

// An icon from 8-bit RGBA pixels, row by row from the top; null when the image is empty.
HICON iconFromRgba(const config::Image& image) {
    // The width is widened to size_t before multiplying, so the byte count is not computed in 32
    // bits on a 64-bit build. Surplus bytes are accepted and ignored; too few would make the copy
    // loop read past the end.
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // top-down
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // Read as a little-endian 32-bit value, these masks put blue in byte 0, green in 1, red in 2
    // and alpha in 3, which is the order the copy loop writes.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const Bitmap color(
        CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0));
    ReleaseDC(nullptr, screen);
    if (!color) return nullptr;
    // The bitmap owns this memory, so it is valid only while color lives. Rows of 32-bit pixels
    // need no padding, which is why one running index covers the whole image.
    auto* pixels = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i) {  // RGBA to BGRA
        // A pixel stored as 10, 20, 30, 255 is written as 30, 20, 10, 255.
        pixels[i * 4 + 0] = image.rgba[i * 4 + 2];
        pixels[i * 4 + 1] = image.rgba[i * 4 + 1];
        pixels[i * 4 + 2] = image.rgba[i * 4 + 0];
        pixels[i * 4 + 3] = image.rgba[i * 4 + 3];
    }
    const Bitmap mask(CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr));
    // TRUE asks for an icon rather than a cursor, so the two hotspot zeros have no effect. The
    // caller owns the returned icon and must destroy it.
    ICONINFO info{TRUE, 0, 0, mask.get(), color.get()};
    return CreateIconIndirect(&info);  // copies both bitmaps
}

// A client rectangle starts at 0,0, so right and bottom are the width and height. The clamp comes
// before the unsigned cast, where a negative value would turn into a huge size. If the query
// fails, the zeroed rectangle yields 0 by 0.
PhysicalSize clientSize(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    return {static_cast<std::uint32_t>(std::max<LONG>(0, client.right)),
            static_cast<std::uint32_t>(std::max<LONG>(0, client.bottom))};
}

// Screen coordinates of the outer frame, not of the client area. They can be negative on a monitor
// left of or above the primary one.
PhysicalPosition framePosition(HWND window) {
    RECT frame{};
    GetWindowRect(window, &frame);
    return {frame.left, frame.top};
}

}  // namespace

// --- the window class --------------------------------------------------------------------------------------

std::expected<std::unique_ptr<WindowClass>, ShellError> WindowClass::create(const config::Image& smallIcon) {
    std::unique_ptr<WindowClass> owner(new WindowClass());
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    owner->smallIcon_ = iconFromRgba(smallIcon);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = Win32BackendWindow::windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512) /* IDC_ARROW */);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    // Programs without the icon resource (the tests) get the system's default icon.
    windowClass.hIcon =
        static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(applicationIcon), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    windowClass.hIconSm = owner->smallIcon_;
    if (RegisterClassExW(&windowClass) == 0)
        return std::unexpected(ShellError{"failed to register the window class", systemCause(GetLastError())});
    return owner;
}

WindowClass::~WindowClass() {
    UnregisterClassW(className, GetModuleHandleW(nullptr));
    if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

// --- creation ----------------------------------------------------------------------------------------------

Win32BackendWindow::Win32BackendWindow(WebviewHost& host, BackendWindowSpec windowSpec)
    : host_(host),
      spec_(std::move(windowSpec)),
      decorated_(spec_.config.decorations),
      pageController_(std::make_unique<PageController>(
          WebviewAdapters{static_cast<NativeWebview&>(*this)}, webView2Capabilities,
          PageControllerSettings{.localOrigin = host.localOrigin(),
                                 .zoomHotkeysEnabled = spec_.config.zoomHotkeysEnabled},
          spec_.navigation, spec_.onRendererGone)),
      self_(std::make_shared<Win32BackendWindow*>(this)) {}

std::expected<std::unique_ptr<Window>, ShellError> Win32BackendWindow::create(WebviewHost& host,
                                                                              BackendWindowSpec windowSpec) {
    auto environment = host.environment();
    if (!environment) return std::unexpected(environment.error());
    std::unique_ptr<Win32BackendWindow> window(new Win32BackendWindow(host, std::move(windowSpec)));
    if (auto created = window->createNativeWindow(); !created) return std::unexpected(created.error());
    if (auto attached = window->attachWebview(std::move(*environment)); !attached)
        return std::unexpected(attached.error());
    // A window made before its start page is known navigates once it is given (loadStartPage).
    if (!window->spec_.startUrl.empty()) window->navigate(window->spec_.startUrl);
    return std::unique_ptr<Window>(std::move(window));
}

void Win32BackendWindow::loadStartPage(const std::string& definitionUrl, const std::string& startUrl) {
    spec_.config.url = definitionUrl;
    spec_.startUrl = startUrl;
    navigate(spec_.startUrl);
}

DWORD Win32BackendWindow::styleFor(bool decorated) const {
    const config::WindowConfig& c = spec_.config;
    DWORD style =
        WS_CLIPCHILDREN | (decorated ? WS_OVERLAPPEDWINDOW : WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    if (!c.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    if (!c.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
    if (!c.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
    return style;
}

std::expected<void, ShellError> Win32BackendWindow::createNativeWindow() {
    const config::WindowConfig& c = spec_.config;
    DWORD extended = 0;
    if (c.alwaysOnTop) extended |= WS_EX_TOPMOST;
    if (c.skipTaskbar) extended |= WS_EX_TOOLWINDOW;
    if (!c.focusable) extended |= WS_EX_NOACTIVATE;
    const DWORD style = styleFor(decorated_);
    // Created hidden on the primary monitor, then sized for the scale of the monitor it is on.
    window_ =
        CreateWindowExW(extended, WindowClass::className, platform::toUtf16(c.title).c_str(), style, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (window_ == nullptr)
        return std::unexpected(ShellError{"failed to create the window", systemCause(GetLastError())});
    if (!c.closable)
        if (HMENU menu = GetSystemMenu(window_, FALSE)) EnableMenuItem(menu, SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

    const UINT dpi = dpiOfWindow(window_);
    const SIZE outer = outerSizeFor({scaled(c.width, dpi), scaled(c.height, dpi)}, style, extended, dpi);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    POINT position{area.left, area.top};
    if (c.x && c.y) {
        position = {scaled(*c.x, dpi), scaled(*c.y, dpi)};
    } else if (c.center) {
        position = {area.left + (area.right - area.left - outer.cx) / 2,
                    area.top + (area.bottom - area.top - outer.cy) / 2};
    }
    SetWindowPos(window_, nullptr, position.x, position.y, outer.cx, outer.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    lastPosition_ = framePosition(window_);
    lastSize_ = clientSize(window_);
    theme_ = windowThemeFor(c, systemAppsUseDarkTheme());
    applyTheme();
    auto progress = LoadProgress::create(window_);
    if (!progress) return std::unexpected(progress.error());
    loadProgress_ = std::move(*progress);
    if (c.maximized) maximizeOnShow_ = true;
    if (c.fullscreen) (void)setFullscreen(true);
    return {};
}

void Win32BackendWindow::applyTheme() {
    if (window_ != nullptr) applyFrameTheme(window_, theme_);
    const config::Rgba& colour = theme_.background;
    if (background_ != nullptr) DeleteObject(background_);
    background_ = CreateSolidBrush(RGB(colour.red, colour.green, colour.blue));
    if (controller_)
        if (const auto withBackground = controller_.query<webview2::ICoreWebView2Controller2>())
            withBackground->put_DefaultBackgroundColor({colour.alpha, colour.red, colour.green, colour.blue});
    if (window_ != nullptr) InvalidateRect(window_, nullptr, TRUE);
}

Win32BackendWindow::~Win32BackendWindow() {
    self_.reset();
    if (controller_) controller_->Close();
    if (window_ != nullptr) {
        // Going away without a word: the owner is the one that asked.
        spec_.onEvent = nullptr;
        DestroyWindow(window_);
    }
    if (background_ != nullptr) DeleteObject(background_);
}

std::expected<HWND, WindowError> Win32BackendWindow::alive() const {
    if (window_ == nullptr) return std::unexpected(destroyedError());
    return window_;
}

void Win32BackendWindow::emit(const WindowEvent& event) const {
    if (spec_.onEvent) spec_.onEvent(event);
}

// --- geometry ----------------------------------------------------------------------------------------------

std::expected<double, WindowError> Win32BackendWindow::scaleFactor() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return static_cast<double>(dpiOfWindow(*w)) / baseDpi;
}

std::expected<PhysicalSize, WindowError> Win32BackendWindow::innerSize() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return clientSize(*w);
}

std::expected<PhysicalPosition, WindowError> Win32BackendWindow::outerPosition() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return framePosition(*w);
}

std::expected<bool, WindowError> Win32BackendWindow::isMaximized() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return IsZoomed(*w) != FALSE || (maximizeOnShow_ && !IsWindowVisible(*w));
}

std::expected<bool, WindowError> Win32BackendWindow::isMinimized() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return IsIconic(*w) != FALSE;
}

std::expected<bool, WindowError> Win32BackendWindow::isVisible() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return IsWindowVisible(*w) != FALSE;
}

std::expected<bool, WindowError> Win32BackendWindow::isDecorated() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return decorated_;
}

std::expected<bool, WindowError> Win32BackendWindow::isFullscreen() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return fullscreen_.has_value();
}

std::expected<std::vector<Monitor>, WindowError> Win32BackendWindow::monitors() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    std::vector<Monitor> found;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            if (!GetMonitorInfoW(monitor, &info)) return TRUE;
            const RECT& r = info.rcMonitor;
            reinterpret_cast<std::vector<Monitor>*>(data)->push_back(Monitor{
                .position = {r.left, r.top},
                .size = {static_cast<std::uint32_t>(r.right - r.left), static_cast<std::uint32_t>(r.bottom - r.top)},
                .name = platform::toUtf8(info.szDevice),
                .scaleFactor = static_cast<double>(dpiOfMonitor(monitor)) / baseDpi});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::expected<void, WindowError> Win32BackendWindow::setDecorations(bool decorated) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    decorated_ = decorated;
    if (fullscreen_) {
        fullscreen_->style = styleFor(decorated) | (fullscreen_->style & WS_VISIBLE);
        return {};
    }
    const DWORD visible =
        static_cast<DWORD>(GetWindowLongPtrW(*w, GWL_STYLE)) & (WS_VISIBLE | WS_MINIMIZE | WS_MAXIMIZE);
    SetWindowLongPtrW(*w, GWL_STYLE, static_cast<LONG_PTR>(styleFor(decorated) | visible));
    SetWindowPos(*w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::setOuterPosition(PhysicalPosition position) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    if (!SetWindowPos(*w, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
        return std::unexpected(lastWindowError("failed to move the window"));
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::setInnerSize(PhysicalSize size) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    const SIZE outer = outerSizeFor({static_cast<LONG>(size.width), static_cast<LONG>(size.height)},
                                    static_cast<DWORD>(GetWindowLongPtrW(*w, GWL_STYLE)),
                                    static_cast<DWORD>(GetWindowLongPtrW(*w, GWL_EXSTYLE)), dpiOfWindow(*w));
    if (!SetWindowPos(*w, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
        return std::unexpected(lastWindowError("failed to resize the window"));
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::maximize() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    if (IsWindowVisible(*w))
        ShowWindow(*w, SW_MAXIMIZE);
    else
        maximizeOnShow_ = true;
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::setFullscreen(bool fullscreen) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    if (fullscreen == fullscreen_.has_value()) return {};
    const DWORD visible = IsWindowVisible(*w) ? WS_VISIBLE : 0;
    if (fullscreen) {
        Fullscreen saved;
        saved.style = static_cast<DWORD>(GetWindowLongPtrW(*w, GWL_STYLE));
        saved.placement.length = sizeof saved.placement;
        GetWindowPlacement(*w, &saved.placement);
        fullscreen_ = saved;
        // Borderless over the whole monitor, taskbar included.
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(*w, MONITOR_DEFAULTTONEAREST), &monitor);
        const RECT& r = monitor.rcMonitor;
        SetWindowLongPtrW(*w, GWL_STYLE, static_cast<LONG_PTR>(WS_POPUP | WS_CLIPCHILDREN | visible));
        SetWindowPos(*w, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_FRAMECHANGED | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
        return {};
    }
    Fullscreen saved = *fullscreen_;
    fullscreen_.reset();
    SetWindowLongPtrW(*w, GWL_STYLE, static_cast<LONG_PTR>((saved.style & ~static_cast<DWORD>(WS_VISIBLE)) | visible));
    if (!visible) saved.placement.showCmd = SW_HIDE;  // restoring must not show a hidden window
    SetWindowPlacement(*w, &saved.placement);
    SetWindowPos(*w, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::show() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    if (maximizeOnShow_) {
        maximizeOnShow_ = false;
        ShowWindow(*w, SW_SHOWMAXIMIZED);
    } else {
        ShowWindow(*w, spec_.config.focus ? SW_SHOW : SW_SHOWNA);
    }
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::hide() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    ShowWindow(*w, SW_HIDE);
    return {};
}

std::expected<void, WindowError> Win32BackendWindow::setFocus() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    SetForegroundWindow(*w);
    SetFocus(*w);
    return {};
}

void Win32BackendWindow::close() {
    if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
}

// --- window events -----------------------------------------------------------------------------------------

LRESULT CALLBACK Win32BackendWindow::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<Win32BackendWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
    }
    auto* self = reinterpret_cast<Win32BackendWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

LRESULT Win32BackendWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const HWND window = window_;
    switch (message) {
        case WM_GETMINMAXINFO: {
            // The definition's limits are logical pixels of the client area, at the window's current scale.
            const config::WindowConfig& c = spec_.config;
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            const UINT dpi = dpiOfWindow(window);
            const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
            const auto extended = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
            if (c.minWidth || c.minHeight) {
                const SIZE outer = outerSizeFor(
                    {scaled(c.minWidth.value_or(0), dpi), scaled(c.minHeight.value_or(0), dpi)}, style, extended, dpi);
                if (c.minWidth) info->ptMinTrackSize.x = outer.cx;
                if (c.minHeight) info->ptMinTrackSize.y = outer.cy;
            }
            if (c.maxWidth || c.maxHeight) {
                const SIZE outer = outerSizeFor(
                    {scaled(c.maxWidth.value_or(0), dpi), scaled(c.maxHeight.value_or(0), dpi)}, style, extended, dpi);
                if (c.maxWidth) info->ptMaxTrackSize.x = outer.cx;
                if (c.maxHeight) info->ptMaxTrackSize.y = outer.cy;
            }
            return 0;
        }
        case WM_DPICHANGED: {
            // The system suggests the rectangle that keeps the window's logical size on the new monitor.
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_MOVE: {
            if (controller_) controller_->NotifyParentWindowPositionChanged();
            const PhysicalPosition position = framePosition(window);
            if (position != lastPosition_) {
                lastPosition_ = position;
                emit({WindowEvent::Kind::Moved, position, {}});
            }
            break;
        }
        case WM_SIZE: {
            fitWebview();
            if (loadProgress_) loadProgress_->fit();
            const PhysicalSize size{LOWORD(lParam), HIWORD(lParam)};
            if (size != lastSize_) {
                lastSize_ = size;
                emit({WindowEvent::Kind::Resized, {}, size});
            }
            break;
        }
        case WM_ERASEBKGND: {
            // The theme's colour, not the class's white, until the webview covers the window.
            RECT area;
            GetClientRect(window, &area);
            FillRect(reinterpret_cast<HDC>(wParam), &area, background_);
            return 1;
        }
        case WM_SETTINGCHANGE:
            if (!spec_.config.theme && themeSettingChanged(lParam)) {
                theme_ = windowThemeFor(spec_.config, systemAppsUseDarkTheme());
                applyTheme();
            }
            break;
        case WM_SETFOCUS:
            if (controller_) controller_->MoveFocus(webview2::COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            break;
        case WM_ENDSESSION:
            // Everything that must outlive the session is kept before returning: no WM_CLOSE follows.
            if (wParam) host_.sessionEnding();
            return 0;
        case WM_CLOSE:
            emit({WindowEvent::Kind::CloseRequested, {}, {}});
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (controller_) controller_->Close();
            controller_.reset();
            webview_.reset();
            if (!destroyedReported_) {
                destroyedReported_ = true;
                emit({WindowEvent::Kind::Destroyed, {}, {}});
            }
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            window_ = nullptr;
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kavora::shell::win32
