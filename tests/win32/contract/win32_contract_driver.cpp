// The page's part on Windows under Wine: the stand-in webview runtime, registered where a real runtime is found,
// raises the events a page would cause, through its in-process command hook.

#include <windows.h>
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "contract_driver.hpp"
#include "platform/text_windows.hpp"
#include "registered_standin.hpp"

namespace kavora::shell::test {
namespace {

using namespace std::chrono_literals;

using CommandHook = int(__cdecl*)(const wchar_t*, wchar_t*, int);

// A final newline adds no empty last element, and empty text gives an empty list: "a\nb\n" yields
// {"a", "b"}.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Page events go through command(), which runs on the test's own thread. The registration in
// standin_ lives as long as the driver.
class Win32ContractDriver final : public ContractDriver {
public:
    // A failed registration is recorded as a test failure, but construction goes on with standin_
    // empty.
    Win32ContractDriver() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        auto registered = standin::RegisteredStandin::install(std::filesystem::path(temp) / L"kavora-contract-runtime",
                                                              standin::RegistrationScope::user);
        if (!registered)
            ADD_FAILURE() << "the stand-in runtime could not be registered: " << registered.error();
        else
            standin_.emplace(std::move(*registered));
    }

    std::unique_ptr<Backend> makeBackend() override { return createPlatformBackend(); }

    std::string allowedUrl(const std::string& path) override { return "https://allowed.kavora.test" + path; }
    std::string refusedUrl(const std::string& path) override { return "https://refused.kavora.test" + path; }
    std::vector<std::string> driverScripts(const Backend&) override { return {}; }  // no script engine to run them

    // Both conditions are needed: an idle runtime may still show the page before this one. Until
    // the runtime is loaded, command() returns "", which counts as not idle.
    bool waitForPage(Window& window, const std::string& url) override {
        return spinUntil([&] { return command("wait-idle 200") == "idle" && window.currentUrl() == url; }, 15s);
    }

    // The condition is checked before the deadline, so one that already holds returns true without
    // dispatching a message. Messages are pumped between checks because this thread has to
    // dispatch what is queued for its own windows; merely sleeping would leave them waiting.
    bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) override {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            Sleep(2);
        }
        return true;
    }

    void serviceDown() override { EXPECT_EQ(command("unreachable " + allowedUrl("/*") + " cannot_connect"), "ok"); }
    void serviceUp() override { EXPECT_EQ(command("unreachable none"), "ok"); }

    // Either verdict is accepted, since this only proves that the event got an answer. An empty
    // reply, as when the runtime is not loaded, fails.
    void navigateFromPage(Window&, const std::string& url) override {
        const std::string reply = command("navigate-starting " + url + " user");
        EXPECT_TRUE(reply == "allowed" || reply == "cancelled") << reply;
    }

    // The expected count is ignored: whatever the one command reports is returned. The prefix
    // "posted-string " is 14 characters long, so "posted-string hi" yields "hi".
    std::vector<std::string> postFromPage(Window& window, const std::string& text, std::size_t) override {
        std::vector<std::string> replies;
        for (const std::string& line : lines(command("web-message " + window.currentUrl() + " " + text))) {
            if (line.starts_with("posted-string "))
                replies.push_back(line.substr(14));
            else if (line != "none")
                ADD_FAILURE() << "the host answered otherwise: " << line;
        }
        return replies;
    }

    void openWindowFromPage(Window&, const std::string& url) override {
        const std::string reply = command("new-window " + url + " user");
        // The stand-in answers once the backend's handler has returned from the request.
        if (reply.starts_with("handled=")) ++newWindowRequests_;
        EXPECT_TRUE(reply.starts_with("handled=1 new-window=null"))
            << "the request must be handled by opening nothing: " << reply;
    }

    int newWindowRequests() override { return newWindowRequests_; }

    // EnumWindows visits the top-level windows of all processes, so both the process id and the
    // class name are compared. The callback cannot capture, which is why the counter's address
    // travels through the LPARAM.
    int webviewWindowCount() override {
        int count = 0;
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                DWORD process = 0;
                GetWindowThreadProcessId(window, &process);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                if (process == GetCurrentProcessId() && std::wstring_view(name) == L"KavoraShellWindow")
                    ++*reinterpret_cast<int*>(data);
                // TRUE continues the enumeration; FALSE would end it at this window.
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&count));
        return count;
    }

    std::string requestNotifications(Window& window) override {
        std::string state = command("permission " + window.currentUrl() + " NOTIFICATIONS user");
        // The condition stores each poll in state, so the lines below see the final answer. After
        // a timeout it still reads "pending", and the result is "".
        if (state == "deferred") spinUntil([&] { return (state = command("permission-state")) != "pending"; }, 10s);
        if (state == "state allow") return "granted";
        if (state == "state deny") return "denied";
        return "";
    }

    std::vector<std::string> appliedMarkers(Window&) override {
        std::vector<std::string> markers;
        // Captures the quoted word: a script containing concat(['first']) yields the marker
        // "first".
        const std::regex marker(R"(concat\(\['(\w+)'\]\))");
        const std::string applied = command("state");
        for (const std::string& line : lines(command("scripts")))
            for (std::sregex_iterator it(line.begin(), line.end(), marker), end; it != end; ++it)
                markers.push_back((*it)[1]);
        // Only scripts the stand-in applied to the current document count.
        std::smatch count;
        // Keeps the leading markers: with three found and "scripts-applied 2", the third is
        // dropped. This relies on each script carrying one marker. Without a count in the reply,
        // the list stays whole.
        if (std::regex_search(applied, count, std::regex(R"(scripts-applied (\d+))")) &&
            static_cast<std::size_t>(std::stoul(count[1])) < markers.size())
            markers.resize(std::stoul(count[1]));
        return markers;
    }

    ~Win32ContractDriver() override {
        if (const std::string failures = command("failures");
            !failures.empty() && failures != "none" && !failures.starts_with("error"))
            ADD_FAILURE() << "the stand-in saw calls it did not expect:\n" << failures;
    }

private:
    // Runs a command of the stand-in in this (its UI) thread; "" before the runtime is loaded.
    std::string command(const std::string& text) {
        // Looks up a module that is already loaded without loading it or taking a reference.
        // Repeating this on each call lets commands start working as soon as the backend has
        // loaded the runtime.
        const HMODULE runtime = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
        const auto hook =
            runtime ? reinterpret_cast<CommandHook>(reinterpret_cast<void*>(GetProcAddress(runtime, "StandinCommand")))
                    : nullptr;
        if (!hook) return "";
        const std::wstring wide = platform::toUtf16(text);
        std::wstring reply(4096, L'\0');
        int length = hook(wide.c_str(), reply.data(), static_cast<int>(reply.size()));
        // A result that reaches the buffer's size is taken to mean the reply did not fit, so the
        // command runs again with a buffer of that length.
        if (length >= static_cast<int>(reply.size())) {
            reply.assign(static_cast<std::size_t>(length), L'\0');
            length = hook(wide.c_str(), reply.data(), static_cast<int>(reply.size()));
        }
        // Cuts off the unused zeros; a negative result becomes an empty reply.
        reply.resize(static_cast<std::size_t>(std::max(0, length)));
        return platform::toUtf8(reply);
    }

    std::optional<standin::RegisteredStandin> standin_;
    int newWindowRequests_ = 0;
};

}  // namespace

std::unique_ptr<ContractDriver> makeContractDriver() {
    return std::make_unique<Win32ContractDriver>();
}

}  // namespace kavora::shell::test
