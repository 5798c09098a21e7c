#pragma once
// The Windows backend of the window shell: the Win32 message loop, posting to it from any thread, message
// boxes, and windows hosting the Microsoft Edge WebView2 runtime.

#include <windows.h>

#include <memory>

#include "shell/backend.hpp"
#include "shell/win32/com.hpp"
#include "shell/win32/webview2_loader.hpp"
#include "shell/win32/win32_window.hpp"
#include "support/windows.hpp"

namespace kavora::shell::win32 {

class Win32Backend final : public Backend, private WebviewHost {
public:
    Win32Backend() = default;
    ~Win32Backend() override;
    Win32Backend(const Win32Backend&) = delete;
    Win32Backend& operator=(const Win32Backend&) = delete;

    std::expected<void, ShellError> initialize(const BackendSettings& settings) override;
    // "http://kavora.localhost": WebView2 shows the page scheme under a plain http host.
    std::string localOrigin() const override;
    // The webview's own message channel, window.chrome.webview.
    std::string bridgeTransport() const override;
    void postToMainThread(std::function<void()> work) override;
    int run(std::function<void()> ready) override;
    void quit(int exitStatus) override;
    // Fails, after the missing-runtime dialog, when no usable WebView2 runtime is installed.
    std::expected<std::unique_ptr<Window>, ShellError> createWindow(BackendWindowSpec windowSpec) override;
    void showMessage(const std::string& title, const std::string& text, MessageLevel level) override;
    // At the end of the Windows session (log off, shut down); a console's Ctrl+C never reaches a GUI program.
    void onEndRequested(std::function<void()> handler) override { endRequested_ = std::move(handler); }

private:
    static LRESULT CALLBACK messageWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    // WebviewHost
    std::expected<ComPtr<webview2::ICoreWebView2Environment>, ShellError> environment() override;
    void environmentLost(webview2::ICoreWebView2Environment* lost) override;
    const BackendSettings& settings() const override { return settings_; }
    void sessionEnding() override {
        if (endRequested_) endRequested_();
    }

    // Creates the environment: finds and loads the runtime, then waits for its answer.
    std::expected<ComPtr<webview2::ICoreWebView2Environment>, LoaderError> createEnvironment();

    // First, so that it is left last: every COM object below is released while the apartment still exists.
    support::ComApartment apartment_;
    BackendSettings settings_;
    HWND messageWindow_ = nullptr;  // receives the work posted to the main thread
    int exitStatus_ = 0;
    bool quitRequested_ = false;
    std::function<void()> endRequested_;
    std::unique_ptr<WindowClass> windowClass_;
    // Declared before the environment, so that the runtime's objects are released before its DLL.
    std::shared_ptr<RuntimeLibrary> runtime_;
    ComPtr<webview2::ICoreWebView2Environment> environment_;
};

}  // namespace kavora::shell::win32
