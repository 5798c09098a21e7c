// kavora.exe under Wine with the stand-in webview runtime: where the service cannot be reached, the first
// navigation is the offline page, served from the program's own page store; a link the navigation policy refuses
// reaches the system's default handler; closing the window, or the end of the Windows session, writes the
// window-state file and ends with status 0.

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "control_client.hpp"
#include "pages/local_origin.hpp"
#include "pages/page_server.hpp"
#include "platform/text_windows.hpp"
#include "program.hpp"
#include "recording.hpp"
#include "registered_standin.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;

std::filesystem::path tempFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto folder = std::filesystem::path(temp) / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::filesystem::path windowStateFile() {
    wchar_t* roaming = nullptr;
    SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
    const auto file = std::filesystem::path(roaming) / L"rirero.vadidiviv.izaroro" / L".window-state.json";
    CoTaskMemFree(roaming);
    return file;
}

std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A URL scheme handled by the recorder, for this user and the machine (Wine's classes root shows the machine's),
// put back as it was at the end.
class SchemeHandledByRecorder {
public:
    explicit SchemeHandledByRecorder(const std::wstring& scheme) : key_(L"Software\\Classes\\" + scheme) {
        const std::wstring command = L"\"" + test::recorderProgram().native() + L"\" \"%1\"";
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            HKEY saved = nullptr;
            if (RegOpenKeyExW(root, key_.c_str(), 0, KEY_READ, &saved) == ERROR_SUCCESS) RegCloseKey(saved);
            existed_.push_back(saved != nullptr);
            set(root, L"", L"URL:KAVORA test");
            set(root, L"URL Protocol", L"");
            const std::wstring open = key_ + L"\\shell\\open\\command";
            RegSetKeyValueW(root, open.c_str(), L"", REG_SZ, command.c_str(),
                            static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
        }
    }
    ~SchemeHandledByRecorder() {
        const HKEY roots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE};
        for (std::size_t i = 0; i < 2; ++i)
            if (!existed_[i]) RegDeleteTreeW(roots[i], key_.c_str());
    }
    SchemeHandledByRecorder(const SchemeHandledByRecorder&) = delete;
    SchemeHandledByRecorder& operator=(const SchemeHandledByRecorder&) = delete;

private:
    void set(HKEY root, const wchar_t* name, const std::wstring& value) const {
        RegSetKeyValueW(root, key_.c_str(), name, REG_SZ, value.c_str(),
                        static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    std::wstring key_;
    std::vector<bool> existed_;
};

HWND shellWindowOf(DWORD process) {
    struct Search {
        DWORD process;
        HWND found;
    } search{process, nullptr};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s.process && std::wstring_view(name) == L"KavoraShellWindow") s.found = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class StandinProgram : public testing::Test {
protected:
    void SetUp() override {
        auto registered = standin::RegisteredStandin::install(tempFolder(L"kavora-program-runtime"),
                                                              standin::RegistrationScope::machine);
        ASSERT_TRUE(registered) << registered.error();
        standin_.emplace(std::move(*registered));
        control_ = tempFolder(L"kavora-program-control");
        log_ = control_.parent_path() / L"kavora-program-standin.log";
        stderr_ = control_.parent_path() / L"kavora-program-stderr.txt";
        std::filesystem::remove(log_);
        std::filesystem::remove(windowStateFile());
    }

    void TearDown() override {
        if (process_.hProcess != nullptr) {
            if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
            CloseHandle(process_.hProcess);
            CloseHandle(process_.hThread);
        }
    }

    // Starts kavora.exe with the stand-in's control folder and log, its standard error into a file.
    void start() {
        SetEnvironmentVariableW(L"KAVORA_STANDIN_CONTROL", control_.c_str());
        SetEnvironmentVariableW(L"KAVORA_STANDIN_LOG", log_.c_str());
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        const HANDLE errors = CreateFileW(stderr_.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(errors, INVALID_HANDLE_VALUE);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = errors;
        startup.hStdError = errors;
        std::wstring commandLine = L"\"" + test::kavoraProgram().native() + L"\"";
        const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process_);
        CloseHandle(errors);
        ASSERT_TRUE(started) << "cannot start " << test::kavoraProgram();
    }

    std::string command(std::string_view text, std::chrono::milliseconds limit = 30s) {
        const auto reply = control_client_.send(text, limit);
        EXPECT_TRUE(reply) << text << ": " << (reply ? "" : reply.error());
        return reply.value_or("");
    }

    std::optional<standin::RegisteredStandin> standin_;
    std::filesystem::path control_, log_, stderr_;
    standin::StandinControl control_client_{std::filesystem::path()};
    PROCESS_INFORMATION process_{};
};

TEST_F(StandinProgram, OfflinePageFirstRefusedLinksToTheSystemAndTheStateWrittenOnClose) {
    SchemeHandledByRecorder mail(L"mailto");
    test::Recording recording;
    control_client_ = standin::StandinControl(control_);
    start();

    // The probe cannot reach the service host here: the window opens on the offline page, whose bytes are the
    // program's own page.
    ASSERT_EQ(command("wait-idle 20000", 60s), "idle");
    const std::string offline = std::string(pages::shellPageHttpOrigin) + "/index.html";
    EXPECT_THAT(command("state"), testing::HasSubstr("source " + offline + "\n"));
    const auto page = pages::servePageRequest(offline, pages::shellPageHttpOrigin);
    EXPECT_EQ(command("document"), std::string(page.body.begin(), page.body.end()));
    const std::string log = readAll(log_);
    const auto first = log.find("event NavigationStarting");
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_THAT(log.substr(first, log.find('\n', first) - first), testing::HasSubstr("uri=" + offline + " "))
        << "the first navigation is the offline page";
    EXPECT_THAT(command("state"), testing::HasSubstr("parent-title KAVORA"));

    // A link the policy refuses: the navigation is cancelled and the address goes to the system.
    EXPECT_EQ(command("navigate-starting mailto:team@kavora.example user"), "cancelled");
    const auto opened = recording.wait();
    ASSERT_TRUE(opened) << "the default handler was not started";
    EXPECT_EQ(opened->back(), "mailto:team@kavora.example");
    EXPECT_THAT(command("state"), testing::HasSubstr("source " + offline + "\n")) << "the window stays";
    EXPECT_EQ(command("failures"), "none");

    // Closing as the close button does: the state is written, the program ends with 0.
    const HWND window = shellWindowOf(process_.dwProcessId);
    ASSERT_NE(window, nullptr);
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 30000), WAIT_OBJECT_0) << "the program did not end";
    DWORD status = 1;
    GetExitCodeProcess(process_.hProcess, &status);
    EXPECT_EQ(status, 0u) << readAll(stderr_);
    const std::string state = readAll(windowStateFile());
    EXPECT_THAT(state, testing::HasSubstr("\"main\"")) << state;
    EXPECT_THAT(state, testing::HasSubstr("\"width\"")) << state;
}

TEST_F(StandinProgram, TheWindowStateIsWrittenBeforeTheSessionEnds) {
    control_client_ = standin::StandinControl(control_);
    start();
    ASSERT_EQ(command("wait-idle 20000", 60s), "idle");
    const HWND window = shellWindowOf(process_.dwProcessId);
    ASSERT_NE(window, nullptr);

    // Log off as Windows does it: the session may end once every window has answered WM_ENDSESSION, and no
    // WM_CLOSE comes first, so the file must be there when the answer is.
    DWORD_PTR mayEnd = 0;
    ASSERT_NE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000, &mayEnd),
              0);
    EXPECT_EQ(mayEnd, TRUE) << "the program held the session up";
    ASSERT_FALSE(std::filesystem::exists(windowStateFile())) << "written before the session ended";
    ASSERT_NE(SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 30000, nullptr), 0);
    const std::string state = readAll(windowStateFile());
    EXPECT_THAT(state, testing::HasSubstr("\"main\"")) << "nothing written when the session ended";
    EXPECT_THAT(state, testing::HasSubstr("\"width\"")) << state;

    // Where the session goes on after all (the message was only a test's), the program ends as after a close.
    ASSERT_EQ(WaitForSingleObject(process_.hProcess, 30000), WAIT_OBJECT_0) << "the program did not end";
    DWORD status = 1;
    GetExitCodeProcess(process_.hProcess, &status);
    EXPECT_EQ(status, 0u) << readAll(stderr_);
}

}  // namespace
}  // namespace kavora
