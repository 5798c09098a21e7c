#include "shell/win32/win32_backend.hpp"

#include <fcntl.h>
#include <io.h>
#include <objbase.h>

#include <cstdio>

#include "pages/local_origin.hpp"
#include "platform/known_folders.hpp"
#include "platform/text_windows.hpp"
#include "shell/webview2_scripts.hpp"
#include "shell/win32/environment_options.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/webview2_runtime.hpp"

namespace kavora::shell::win32 {
namespace {

constexpr wchar_t messageWindowClass[] = L"KavoraShellMessages";
constexpr UINT runWork = WM_APP + 1;  // lParam: a std::function<void()>* to run and delete
constexpr UINT quitMessage = WM_APP + 2;

ShellError lastError(const std::string& what) {
    return ShellError{what, systemCause(GetLastError())};
}

// Physical pixels everywhere, as the window-state file keeps them: the process is per-monitor aware (v2).
void becomeDpiAware() {
    using SetContext = BOOL(WINAPI*)(DPI_AWARENESS_CONTEXT);
    const HMODULE user = GetModuleHandleW(L"user32.dll");
    if (user == nullptr) return;
    if (const auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext"))))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

}  // namespace

Win32Backend::~Win32Backend() {
    if (messageWindow_ != nullptr) {
        DestroyWindow(messageWindow_);
        // Work still queued for the window is dropped with it; free what it carries (windows among it).
        MSG message;
        while (PeekMessageW(&message, nullptr, runWork, runWork, PM_REMOVE))
            delete reinterpret_cast<std::function<void()>*>(message.lParam);
    }
    environment_.reset();
    runtime_.reset();
    windowClass_.reset();
}

std::expected<void, ShellError> Win32Backend::initialize(const BackendSettings& settings) {
    settings_ = settings;
    becomeDpiAware();
    // The webview's COM objects live in a single-threaded apartment on the main thread.
    auto apartment = support::ComApartment::enter(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (!apartment) return std::unexpected(ShellError{"failed to initialize COM", systemCause(apartment.error())});
    apartment_ = std::move(*apartment);

    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = messageWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = messageWindowClass;
    if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(lastError("failed to register the message window class"));
    // A message-only window, not the thread's queue: messages posted to a window are still delivered while a
    // modal loop (a message box, a dialog) runs.
    messageWindow_ =
        CreateWindowExW(0, messageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (messageWindow_ == nullptr) return std::unexpected(lastError("failed to create the message window"));
    auto shellWindows = WindowClass::create(settings_.windowIcon);
    if (!shellWindows) return std::unexpected(shellWindows.error());
    windowClass_ = std::move(*shellWindows);
    return {};
}

LRESULT CALLBACK Win32Backend::messageWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == runWork) {
        const std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lParam));
        (*work)();
        return 0;
    }
    if (message == quitMessage) {
        PostQuitMessage(static_cast<int>(wParam));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

std::string Win32Backend::localOrigin() const {
    return std::string(pages::shellPageHttpOrigin);
}

std::string Win32Backend::bridgeTransport() const {
    return webview2BridgeTransport();
}

void Win32Backend::postToMainThread(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    // PostMessageW is safe from any thread; when it fails (no window yet, or a full queue) the work is dropped.
    if (messageWindow_ == nullptr || !PostMessageW(messageWindow_, runWork, 0, reinterpret_cast<LPARAM>(heap)))
        delete heap;
}

int Win32Backend::run(std::function<void()> ready) {
    if (quitRequested_) return exitStatus_;
    postToMainThread(std::move(ready));
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return exitStatus_;
}

void Win32Backend::quit(int exitStatus) {
    exitStatus_ = exitStatus;
    quitRequested_ = true;
    // Through the message window, so that the loop ends even when quit is asked for inside a nested loop.
    if (messageWindow_ != nullptr) PostMessageW(messageWindow_, quitMessage, static_cast<WPARAM>(exitStatus), 0);
}

std::expected<std::unique_ptr<Window>, ShellError> Win32Backend::createWindow(BackendWindowSpec windowSpec) {
    return Win32BackendWindow::create(*this, std::move(windowSpec));
}

std::expected<ComPtr<webview2::ICoreWebView2Environment>, ShellError> Win32Backend::environment() {
    if (environment_) return environment_;
    auto created = createEnvironment();
    if (created) {
        environment_ = std::move(*created);
        return environment_;
    }
    if (!created.error().missing) return std::unexpected(ShellError{created.error().message});
    showMissingRuntimeDialog();
    return std::unexpected(ShellError{std::string(missingRuntimeError)});
}

void Win32Backend::environmentLost(webview2::ICoreWebView2Environment* lost) {
    if (environment_.get() == lost) environment_.reset();
}

std::expected<ComPtr<webview2::ICoreWebView2Environment>, LoaderError> Win32Backend::createEnvironment() {
    // The profile lives in the per-user local application-data folder, named after the identifier.
    const auto dataFolder = platform::localDataFolder();
    if (!dataFolder)
        return std::unexpected(
            LoaderError{false, "cannot find the local application-data folder: " + dataFolder.error()});
    // No window definition lets media play by itself: it waits for a gesture of the person.
    auto plan =
        planEnvironment((*dataFolder / platform::toUtf16(settings_.identifier)).wstring(), browserArguments(false));
    if (!plan) return std::unexpected(plan.error());
    if (!runtime_) {
        auto library = RuntimeLibrary::load(plan->runtime.library);
        if (!library) return std::unexpected(library.error());
        runtime_ = std::move(*library);
    }
    const auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions());
    options->put_AdditionalBrowserArguments(plan->browserArguments.c_str());

    struct Outcome {
        bool finished = false;
        HRESULT result = E_PENDING;
        ComPtr<webview2::ICoreWebView2Environment> environment;
    };
    auto outcome = std::make_shared<Outcome>();
    const auto completed = makeCallback<webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
        [outcome](HRESULT result, webview2::ICoreWebView2Environment* environment) -> HRESULT {
            outcome->finished = true;
            outcome->result = result;
            // Through QueryInterface: the runtime's object may be of a later version of the interface.
            outcome->environment = ComPtr<webview2::ICoreWebView2Environment>::share(environment)
                                       .query<webview2::ICoreWebView2Environment>();
            return S_OK;
        });
    if (auto started =
            runtime_->createEnvironment(plan->runtime.kind, plan->userDataFolder, options.get(), completed.get());
        !started)
        return std::unexpected(LoaderError{false, started.error()});
    if (auto waited = awaitCompletion("CreateWebViewEnvironmentWithOptionsInternal", [&] { return outcome->finished; });
        !waited)
        return std::unexpected(LoaderError{false, waited.error()});
    if (FAILED(outcome->result) || !outcome->environment)
        return std::unexpected(
            LoaderError{false, "CreateWebViewEnvironmentWithOptionsInternal failed: " +
                                   hresultText(FAILED(outcome->result) ? outcome->result : E_NOINTERFACE)});
    return std::move(outcome->environment);
}

void Win32Backend::showMessage(const std::string& title, const std::string& text, MessageLevel level) {
    const UINT icon = level == MessageLevel::Error     ? MB_ICONERROR
                      : level == MessageLevel::Warning ? MB_ICONWARNING
                                                       : MB_ICONINFORMATION;
    MessageBoxW(nullptr, platform::toUtf16(text).c_str(), platform::toUtf16(title).c_str(), MB_OK | icon);
}

}  // namespace kavora::shell::win32

namespace kavora::shell {

std::unique_ptr<Backend> createPlatformBackend() {
    // Log lines and the fatal report end with a line feed alone, as on every system: standard error is written
    // in binary mode, not translated to CR LF. Without a standard error (a program started from the desktop) the
    // writes fail quietly.
    _setmode(_fileno(stderr), _O_BINARY);
    return std::make_unique<win32::Win32Backend>();
}

}  // namespace kavora::shell
