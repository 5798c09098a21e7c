#pragma once
// One Win32 window ("KavoraShellWindow") hosting a WebView2 controller.

#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "shell/download_policy.hpp"
#include "shell/page_controller.hpp"
#include "shell/win32/com.hpp"
#include "shell/win32/load_progress.hpp"
#include "shell/win32/webview2_api.hpp"
#include "shell/win32/window_theme.hpp"

namespace kavora::shell::win32 {

// The window class of the shell's windows, with the program's icons; registered while the owner lives.
class WindowClass {
public:
    // The class name the installers look for.
    static constexpr wchar_t className[] = L"KavoraShellWindow";

    // Registers the class: the large icon from the executable's icon resource 32512, the small one from
    // `smallIcon` (32 by 32 RGBA). Error: the system's text.
    static std::expected<std::unique_ptr<WindowClass>, ShellError> create(const config::Image& smallIcon);
    ~WindowClass();
    WindowClass(const WindowClass&) = delete;
    WindowClass& operator=(const WindowClass&) = delete;

private:
    WindowClass() = default;
    HICON smallIcon_ = nullptr;
};

// What a window needs of its backend.
class WebviewHost {
public:
    virtual ~WebviewHost() = default;
    // The webview environment, created on first use. Error: the runtime cannot be found or started.
    virtual std::expected<ComPtr<webview2::ICoreWebView2Environment>, ShellError> environment() = 0;
    // The browser process of `lost` has ended: unless that environment has been replaced already, the next
    // environment() starts a new one.
    virtual void environmentLost(webview2::ICoreWebView2Environment* lost) = 0;
    virtual const BackendSettings& settings() const = 0;
    virtual std::string localOrigin() const = 0;
    virtual void postToMainThread(std::function<void()> work) = 0;
    // The Windows session ends (WM_ENDSESSION): the process is ended soon after the window procedure returns.
    virtual void sessionEnding() = 0;
};

// What the Edge webview runtime does by itself: the browser keys (reload, history, its own find bar, print, zoom);
// it reports a top-level load's failure only once it has ended (no response stage), and an unresponsive renderer
// once, after its own wait.
inline constexpr EngineCapabilities webView2Capabilities{
    .browserKeys = true, .responseInspection = false, .responsivenessEvents = false};

// The runtime's report of a failed top-level load in the shell's words; nothing for an end that is no want of an
// answer (a navigation stopped or replaced, one that needs credentials).
std::optional<LoadFailure> loadFailureOf(webview2::COREWEBVIEW2_WEB_ERROR_STATUS status);

// A Win32 window and its webview: it maps the runtime's events to its PageController, which decides, and carries
// out the controller's commands (NativeWebview).
class Win32BackendWindow final : public Window, private NativeWebview {
public:
    // Creates the window, hidden, and its webview, and starts loading the start URL once every initialization
    // script is in place. Returns when the webview exists. Errors name the failed call and the system's text.
    static std::expected<std::unique_ptr<Window>, ShellError> create(WebviewHost& host, BackendWindowSpec windowSpec);
    ~Win32BackendWindow() override;
    Win32BackendWindow(const Win32BackendWindow&) = delete;
    Win32BackendWindow& operator=(const Win32BackendWindow&) = delete;

    const std::string& label() const override { return spec_.config.label; }
    const config::WindowConfig& config() const override { return spec_.config; }

    std::expected<PhysicalSize, WindowError> innerSize() const override;
    std::expected<PhysicalPosition, WindowError> outerPosition() const override;
    std::expected<bool, WindowError> isMaximized() const override;
    std::expected<bool, WindowError> isMinimized() const override;
    std::expected<bool, WindowError> isVisible() const override;
    std::expected<bool, WindowError> isDecorated() const override;
    std::expected<bool, WindowError> isFullscreen() const override;
    std::expected<double, WindowError> scaleFactor() const override;
    std::expected<std::vector<Monitor>, WindowError> monitors() const override;

    std::expected<void, WindowError> setDecorations(bool decorated) override;
    std::expected<void, WindowError> setOuterPosition(PhysicalPosition position) override;
    std::expected<void, WindowError> setInnerSize(PhysicalSize size) override;
    std::expected<void, WindowError> maximize() override;
    std::expected<void, WindowError> setFullscreen(bool fullscreen) override;
    std::expected<void, WindowError> show() override;
    std::expected<void, WindowError> hide() override;
    std::expected<void, WindowError> setFocus() override;
    void close() override;
    void ask(const Question& question, std::function<void(bool)> answer) override;

    void loadStartPage(const std::string& definitionUrl, const std::string& startUrl) override;
    std::string currentUrl() const override;
    void reload() override;
    std::string documentTitle() const override;
    void evaluateScript(const std::string& script,
                        std::function<void(std::expected<std::string, std::string>)> done) override;

private:
    friend class WindowClass;
    Win32BackendWindow(WebviewHost& host, BackendWindowSpec windowSpec);
    std::expected<void, ShellError> createNativeWindow();
    // Creates the controller in `environment`, sets it up and adds the scripts; waits for all of it.
    std::expected<void, ShellError> attachWebview(ComPtr<webview2::ICoreWebView2Environment> environment);
    std::expected<void, ShellError> subscribe();
    std::expected<void, ShellError> addScripts();
    void navigate(const std::string& url);
    void load(const std::string& url) override { navigate(url); }
    void restartBrowser();
    std::expected<HWND, WindowError> alive() const;
    void emit(const WindowEvent& event) const;
    // Keeps a navigation the runtime reported (allowed, for the top level), newest last, for admitsDownload.
    // A download that is starting: false (to be cancelled, logged) when the download policy refuses it.
    bool admitsDownload(const std::string& address) const;
    // Follows a download that goes on: one that fills the disk is stopped, so that no partial file stays.
    void followDownload(webview2::ICoreWebView2DownloadOperation* download);
    // Shows `text` in a message box owned by the window, from a task of its own.
    void tell(const std::string& text);
    void fitWebview() const;
    // Follows the theme: the frame's tone and the colour shown before the page paints.
    void applyTheme();
    DWORD styleFor(bool decorated) const;

    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // A callback object for the webview that runs `handler` with this window while it exists.
    template <class Interface, class Handler>
    ComPtr<Interface> callback(Handler handler);

    WebviewHost& host_;
    BackendWindowSpec spec_;
    HWND window_ = nullptr;  // null once destroyed
    bool decorated_ = true;
    WindowTheme theme_;
    HBRUSH background_ = nullptr;  // the theme's background, owned
    bool maximizeOnShow_ = false;  // maximize() of a hidden window takes effect when it is shown
    struct Fullscreen {
        DWORD style = 0;
        WINDOWPLACEMENT placement{};
    };
    std::optional<Fullscreen> fullscreen_;  // what to restore
    PhysicalPosition lastPosition_;
    PhysicalSize lastSize_;
    bool destroyedReported_ = false;

    ComPtr<webview2::ICoreWebView2Environment> environment_;
    ComPtr<webview2::ICoreWebView2Controller> controller_;
    ComPtr<webview2::ICoreWebView2> webview_;
    std::unique_ptr<PageController> pageController_;
    std::unique_ptr<LoadProgress> loadProgress_;
    // The top-level navigation in flight (its id and, after redirects, its latest address): a failure is reported
    // only by id once the navigation has ended.
    std::optional<std::pair<std::uint64_t, std::string>> topNavigation_;
    // The latest navigations, newest last: the runtime tells a navigation's gesture only when it starts, and
    // says neither which frame started a download nor whether a person clicked there.
    RecentNavigations recentNavigations_;
    // Navigate() was called and its NavigationStarting has not come yet: the next navigation is the host's own.
    bool hostNavigationPending_ = false;
    // Handed to the webview's callbacks, which may run after the window has gone: they check it first.
    std::shared_ptr<Win32BackendWindow*> self_;
};

}  // namespace kavora::shell::win32
