// kavora.exe where no WebView2 runtime is installed (as under Wine): the task dialog with its texts and link,
// and after OK the fatal report on standard error and exit status 101.

#include <windows.h>
#include <commctrl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_windows.hpp"
#include "program.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;

class Handle {
public:
    explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void reset() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
        handle_ = nullptr;
    }

private:
    HANDLE handle_;
};

std::string windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return platform::toUtf8(text);
}

// The visible top-level windows of process `id`.
std::vector<HWND> windowsOf(DWORD id) {
    struct Search {
        DWORD id;
        std::vector<HWND> found;
    } search{id, {}};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == s.id && IsWindowVisible(window)) s.found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The texts of the window's controls, in order.
std::string controlTexts(HWND window) {
    std::string texts;
    EnumChildWindows(
        window,
        [](HWND child, LPARAM data) -> BOOL {
            *reinterpret_cast<std::string*>(data) += windowText(child) + "\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

TEST(MissingRuntime, DialogThenFatalReportAndStatus101) {
    // Standard error of the program goes into a pipe of ours; its standard output too, which must stay empty.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle errorRead, errorWrite, outputRead, outputWrite;
    ASSERT_TRUE(CreatePipe(errorRead.out(), errorWrite.out(), &inherit, 1 << 16));
    ASSERT_TRUE(CreatePipe(outputRead.out(), outputWrite.out(), &inherit, 1 << 16));
    SetHandleInformation(errorRead.get(), HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outputRead.get(), HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outputWrite.get();
    startup.hStdError = errorWrite.get();
    std::wstring commandLine = L"\"" + test::kavoraProgram().native() + L"\" --an-argument-that-changes-nothing";
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        << "cannot start " << test::kavoraProgram();
    Handle processHandle(process.hProcess), thread(process.hThread);
    errorWrite.reset();
    outputWrite.reset();

    HWND dialog = nullptr;
    for (const auto end = std::chrono::steady_clock::now() + 60s; dialog == nullptr;) {
        for (HWND window : windowsOf(process.dwProcessId))
            if (windowText(window) == "Error") dialog = window;
        if (dialog == nullptr) {
            ASSERT_EQ(WaitForSingleObject(processHandle.get(), 0), WAIT_TIMEOUT)
                << "the program ended without a dialog";
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "no dialog titled \"Error\" appeared";
            std::this_thread::sleep_for(100ms);
        }
    }
    const std::string texts = controlTexts(dialog);
    EXPECT_THAT(texts, testing::HasSubstr("Could not find the WebView2 Runtime.")) << texts;
    EXPECT_THAT(texts,
                testing::HasSubstr("Make sure it is installed or download it from "
                                   "<A href=\"https://developer.microsoft.com/en-us/microsoft-edge/webview2/\">"));
    EXPECT_THAT(texts, testing::HasSubstr("You may have it installed on another user account, but it is not available "
                                          "for this one."));
    EXPECT_THAT(texts, testing::HasSubstr("OK"));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(WaitForSingleObject(processHandle.get(), 0), WAIT_TIMEOUT) << "the program must wait for the person";

    SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
    ASSERT_EQ(WaitForSingleObject(processHandle.get(), 30000), WAIT_OBJECT_0) << "the program did not end after OK";
    DWORD status = 0;
    GetExitCodeProcess(processHandle.get(), &status);
    EXPECT_EQ(status, 101u);

    // The program has ended, so all it wrote is in the pipe. Only that is read: waiting for the pipe's end would
    // also wait for any process that inherited its other end (Wine starts services of its own beside the first
    // program of a prefix), which can be forever.
    const auto readAll = [](HANDLE pipe) {
        std::string text;
        char buffer[4096];
        DWORD available = 0, read = 0;
        while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0 &&
               ReadFile(pipe, buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr) && read > 0)
            text.append(buffer, read);
        return text;
    };
    EXPECT_EQ(readAll(errorRead.get()),
              "Failed to setup app: error encountered during setup hook: Could not find the WebView2 Runtime.\n");
    EXPECT_EQ(readAll(outputRead.get()), "");
}

}  // namespace
}  // namespace kavora
