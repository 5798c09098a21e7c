#include "runtime.hpp"

#include <cstdio>

#include "commands.hpp"
#include "text.hpp"

namespace kavora::standin {
namespace {

constexpr UINT runTask = WM_APP + 1;
constexpr UINT_PTR controlTimer = 1;
constexpr UINT controlPeriodMs = 50;
constexpr wchar_t windowClassName[] = L"KavoraStandinMessages";

std::optional<std::wstring> environmentVariable(const wchar_t* name) {
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::nullopt;
    std::wstring value(size, L'\0');
    value.resize(GetEnvironmentVariableW(name, value.data(), size));
    if (value.empty()) return std::nullopt;
    return value;
}

std::string readFile(const std::wstring& path) {
    std::string content;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return content;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) content.append(buffer, read);
    CloseHandle(file);
    return content;
}

bool writeFile(const std::wstring& path, std::string_view content) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr) &&
                    written == content.size();
    CloseHandle(file);
    return ok;
}

}  // namespace

Runtime& Runtime::get() {
    static Runtime runtime;
    return runtime;
}

HRESULT Runtime::start() {
    if (started_) return GetCurrentThreadId() == uiThread_ ? S_OK : RPC_E_WRONG_THREAD;
    // The window procedure lives in this DLL: once a window of ours exists, the DLL stays loaded.
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&Runtime::windowProcedure), &module);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &Runtime::windowProcedure;
    windowClass.hInstance = module;
    windowClass.lpszClassName = windowClassName;
    RegisterClassW(&windowClass);
    window_ = CreateWindowExW(0, windowClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    if (window_ == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    started_ = true;
    uiThread_ = GetCurrentThreadId();
    if (auto folder = environmentVariable(L"KAVORA_STANDIN_CONTROL")) {
        controlFolder_ = *folder;
        SetTimer(window_, controlTimer, controlPeriodMs, nullptr);
        log("control-folder " + utf8(controlFolder_));
    }
    return S_OK;
}

void Runtime::post(std::function<void()> task) {
    tasks_.push_back(std::move(task));
    PostMessageW(window_, runTask, 0, 0);
}

bool Runtime::pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The host's own loop must still see it: ask again and stop waiting.
                PostQuitMessage(static_cast<int>(message.wParam));
                return done();
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

LRESULT CALLBACK Runtime::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Runtime& self = get();
    if (message == runTask) {
        if (self.tasks_.empty()) return 0;
        auto task = std::move(self.tasks_.front());
        self.tasks_.pop_front();
        task();
        return 0;
    }
    if (message == WM_TIMER && wParam == controlTimer) {
        self.pollControlFolder();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

void Runtime::pollControlFolder() {
    // A command that waits (for a deferral) handles messages, timer ones included: no second poll inside it.
    if (polling_) return;
    polling_ = true;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((controlFolder_ + L"\\*.cmd").c_str(), &found);
    std::vector<std::wstring> names;
    if (search != INVALID_HANDLE_VALUE) {
        do names.emplace_back(found.cFileName);
        while (FindNextFileW(search, &found));
        FindClose(search);
    }
    for (const auto& name : names) {
        const std::wstring path = controlFolder_ + L"\\" + name;
        const std::wstring base = path.substr(0, path.size() - 4);
        std::string command = readFile(path);
        while (!command.empty() && (command.back() == '\n' || command.back() == '\r')) command.pop_back();
        const std::string reply = runCommand(command);
        const std::wstring partial = base + L".reply.partial";
        if (!writeFile(partial, reply) ||
            !MoveFileExW(partial.c_str(), (base + L".reply").c_str(), MOVEFILE_REPLACE_EXISTING))
            fail("cannot write the reply " + utf8(base) + ".reply");
        DeleteFileW(path.c_str());
    }
    polling_ = false;
}

void Runtime::log(std::string line) {
    if (!logFileOpened_) {
        logFileOpened_ = true;
        if (auto path = environmentVariable(L"KAVORA_STANDIN_LOG"))
            logFile_ = CreateFileW(path->c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_ALWAYS, 0, nullptr);
    }
    if (logFile_ != INVALID_HANDLE_VALUE) {
        const std::string text = line + "\n";
        DWORD written = 0;
        WriteFile(logFile_, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        FlushFileBuffers(logFile_);
    }
    log_.push_back(std::move(line));
}

void Runtime::fail(const std::string& what) {
    const std::string line = "stand-in: " + what;
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    failures_.push_back(what);
    log(line);
}

std::string ActionRecording::text() const {
    if (lines_.empty()) return "none";
    std::string text;
    for (const auto& line : lines_) text += (text.empty() ? "" : "\n") + line;
    return text;
}

}  // namespace kavora::standin
