#pragma once
// The stand-in's process-wide state: its UI thread (the thread that created the first environment) with a hidden
// message window for posted work, the event log, the failures, and what tests read back.

#include <windows.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavora::standin {

class WebView;

// The arguments of the last CreateWebViewEnvironmentWithOptionsInternal call and what its options object said.
struct CreationRecord {
    bool firstArgument = false;
    INT32 runtimeType = 0;
    std::optional<std::wstring> userDataFolder;
    bool hadOptions = false;
    std::optional<std::wstring> additionalBrowserArguments;
    std::optional<std::wstring> language;
    std::optional<std::wstring> targetCompatibleBrowserVersion;
    BOOL allowSingleSignOnUsingOSPrimaryAccount = FALSE;
};

class Runtime {
public:
    static Runtime& get();

    // Makes the calling thread the UI thread: the hidden window, and the control-folder timer when
    // KAVORA_STANDIN_CONTROL is set. Fails (RPC_E_WRONG_THREAD) on another thread once started.
    HRESULT start();
    bool onUiThread() const { return started_ && GetCurrentThreadId() == uiThread_; }
    // Runs `task` later on the UI thread, in posting order.
    void post(std::function<void()> task);
    int pendingTasks() const { return static_cast<int>(tasks_.size()); }
    // Handles the UI thread's messages until `done` holds or `timeoutMs` passed; says whether `done` holds.
    bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs);
    HWND messageWindow() const { return window_; }

    // The event log: every line is kept, and appended to KAVORA_STANDIN_LOG when that names a file.
    void log(std::string line);
    const std::vector<std::string>& logLines() const { return log_; }
    // A failure: "stand-in: <what>" on standard error and in the log, and kept for the failures command.
    void fail(const std::string& what);
    const std::vector<std::string>& failures() const { return failures_; }

    // While set, the host's actions (navigate, reload, posted messages, close...) are added here as lines.
    std::vector<std::string>* actions = nullptr;
    void action(const std::string& line) {
        if (actions != nullptr) actions->push_back(line);
    }
    // Everything the host posted to the page (posted-json / posted-string lines), for the posted command.
    std::vector<std::string> posted;

    CreationRecord creation;
    std::wstring scriptResult = L"null";
    // The most recently created webview that is not closed (the one commands act on), or nullptr.
    WebView* current = nullptr;

private:
    Runtime() = default;
    static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void pollControlFolder();

    bool started_ = false;
    DWORD uiThread_ = 0;
    HWND window_ = nullptr;
    std::deque<std::function<void()>> tasks_;
    std::wstring controlFolder_;
    bool polling_ = false;
    HANDLE logFile_ = INVALID_HANDLE_VALUE;
    bool logFileOpened_ = false;
    std::vector<std::string> log_;
    std::vector<std::string> failures_;
};

// Records the host's actions while it lives; the lines, or "none".
class ActionRecording {
public:
    ActionRecording() : previous_(Runtime::get().actions) { Runtime::get().actions = &lines_; }
    ~ActionRecording() { Runtime::get().actions = previous_; }
    ActionRecording(const ActionRecording&) = delete;
    ActionRecording& operator=(const ActionRecording&) = delete;
    std::string text() const;

private:
    std::vector<std::string>* previous_;
    std::vector<std::string> lines_;
};

}  // namespace kavora::standin
