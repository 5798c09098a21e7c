// The NSIS installer: a per-user installation (program, Start-menu shortcut, uninstall entry), the update that
// the shell starts (/P /R /UPDATE /ARGS: the running program closed, the person's data and choices kept, the
// new program started with exactly the arguments of the old one) and the uninstaller.

#include <windows.h>
#include <gtest/gtest.h>

#include "installer_test.hpp"
#include "platform/installer_launch.hpp"
#include "platform/text_windows.hpp"
#include "recording.hpp"
#include "update/install/installer_command_line.hpp"

namespace kavora::test {
namespace {

std::wstring uninstallKey(const config::AppConfig& product) {
    return L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + platform::toUtf16(product.identifier);
}

// A process started from here, ended and released at the end of the test.
class StartedProgram {
public:
    explicit StartedProgram(std::wstring commandLine) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &process_))
            process_ = {};
        else
            CloseHandle(process_.hThread);
    }
    ~StartedProgram() {
        if (process_.hProcess == nullptr) return;
        TerminateProcess(process_.hProcess, 9);
        CloseHandle(process_.hProcess);
    }
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool started() const { return process_.hProcess != nullptr; }
    // The exit status once the process has ended within `limit`.
    std::optional<DWORD> exitStatus(std::chrono::milliseconds limit) const {
        if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0)
            return std::nullopt;
        DWORD status = 0;
        GetExitCodeProcess(process_.hProcess, &status);
        return status;
    }

private:
    PROCESS_INFORMATION process_{};
};

class NsisInstaller : public InstallerTest {};

class NsisFirstInstall : public NsisInstaller, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(NsisFirstInstall, PutsProgramShortcutAndUninstallEntryForThisUserOnly) {
    ASSERT_EQ(runAndWait(releaseInstaller(), GetParam()), 0u);

    EXPECT_EQ(fileVersion(program), product.version);
    EXPECT_EQ(fileContent(program), fileContent(buildProgram(L"kavora.exe")));
    EXPECT_TRUE(std::filesystem::exists(folder / L"uninstall.exe"));
    EXPECT_EQ(shortcutTarget(shortcut), program);

    const std::wstring key = uninstallKey(product);
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, key, L"DisplayName"), product.productName);
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, key, L"DisplayVersion"), product.version);
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, key, L"Publisher"), product.company);
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, key, L"DisplayIcon"), platform::toUtf8(program.native() + L",0"));
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, key, L"InstallLocation"), platform::toUtf8(folder.native()));
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, key, L"UninstallString"),
              platform::toUtf8(L"\"" + (folder / L"uninstall.exe").native() + L"\""));
    const auto size = registryNumber(HKEY_CURRENT_USER, key, L"EstimatedSize");
    ASSERT_TRUE(size);
    EXPECT_GE(*size, std::filesystem::file_size(program) / 1024) << "kilobytes of the installed files";
    EXPECT_FALSE(registryKeyExists(HKEY_LOCAL_MACHINE, key)) << "nothing for the whole machine";
}

INSTANTIATE_TEST_SUITE_P(SilentAndPassive, NsisFirstInstall, testing::Values(L"/S", L"/P"));

// The update as the shell starts it: passive, /R, /UPDATE and the old program's arguments after /ARGS.
TEST_F(NsisInstaller, UpdateKeepsDataAndRemovedShortcutAndStartsTheNewProgramWithExactArguments) {
    ASSERT_EQ(installQuietly(releaseInstaller()), 0u);
    writeFile(stateFile, "{\"main\":{}}");
    writeFile(profileFolder / L"EBWebView" / L"Local State", "profile");
    std::filesystem::remove(shortcut);  // the person does not want it

    Recording recording;
    const auto command = update::nsisCommand(updateInstaller(), config::InstallMode::Passive, awkwardArguments(), {});
    // The two arguments with a double quote inside a quoted argument are left out: the installer would end the
    // quoted argument there. Every other one arrives as it was.
    std::vector<std::string> carried = awkwardArguments();
    std::erase_if(carried, [](const std::string& argument) {
        return argument == "blank and quote\\\"" || argument == "--name=\"a b\"";
    });
    ASSERT_EQ(carried.size(), awkwardArguments().size() - 2);
    EXPECT_EQ(command.leftOut.size(), 2u);
    ASSERT_TRUE(platform::launchInstaller(command.file, command.parameters));
    const auto lines = recording.wait(120s);
    ASSERT_TRUE(lines) << "the installer did not start the program; parameters: " << command.parameters;

    // The recorded lines: the command line, the program, then each argument.
    ASSERT_GE(lines->size(), 2u);
    EXPECT_EQ(std::filesystem::path(platform::toUtf16((*lines)[1])), program);
    EXPECT_EQ(std::vector(lines->begin() + 2, lines->end()), carried)
        << "parameters: " << command.parameters << "\nprogram's command line: " << (*lines)[0];
    EXPECT_EQ(fileContent(program), fileContent(buildProgram(L"kavora_test_recorder.exe")));
    EXPECT_EQ(registryText(HKEY_CURRENT_USER, uninstallKey(product), L"DisplayVersion"), updateVersion);
    EXPECT_EQ(fileContent(stateFile), "{\"main\":{}}");
    EXPECT_EQ(fileContent(profileFolder / L"EBWebView" / L"Local State"), "profile");
    EXPECT_FALSE(std::filesystem::exists(shortcut)) << "a removed shortcut stays removed";
}

// How the update finds the running program: its window class (here a program elsewhere), or the installed
// program's process whatever its windows; one that ignores the request is ended after the wait.
struct RunningProgram {
    const char* name;
    bool fromInstallFolder;
    const wchar_t* windowClass;
    bool ignoresClose;
};

void PrintTo(const RunningProgram& running, std::ostream* out) {
    *out << running.name;
}

class NsisUpdateOverRunningProgram : public NsisInstaller, public testing::WithParamInterface<RunningProgram> {};

TEST_P(NsisUpdateOverRunningProgram, AsksItToCloseAndWaitsForIt) {
    const RunningProgram& running = GetParam();
    ASSERT_EQ(installQuietly(releaseInstaller()), 0u);
    std::filesystem::path standIn = buildProgram(L"kavora_test_window_stand_in.exe");
    if (running.fromInstallFolder) {
        std::filesystem::copy_file(standIn, program, std::filesystem::copy_options::overwrite_existing);
        standIn = program;
    }
    const std::filesystem::path closeRecord = folder.parent_path() / L"kavora-close-record.txt";
    std::filesystem::remove(closeRecord);
    StartedProgram stand(L"\"" + standIn.native() + L"\" " + running.windowClass + L" \"" + closeRecord.native() +
                         L"\"" + (running.ignoresClose ? L" --ignore-close" : L""));
    ASSERT_TRUE(stand.started());
    ASSERT_TRUE(waitUntil([&] { return fileContent(closeRecord) == "ready\n"; }, 30s)) << "the stand-in did not start";

    // The quiet mode's command line, with no program arguments.
    Recording recording;
    const auto command = update::nsisCommand(updateInstaller(), config::InstallMode::Quiet, {}, {});
    EXPECT_EQ(command.parameters, "/S /R /UPDATE /ARGS");
    ASSERT_EQ(runAndWait(updateInstaller(), platform::toUtf16(command.parameters)), 0u);

    const auto status = stand.exitStatus(0s);
    ASSERT_TRUE(status) << "the installer finished while the program still ran";
    EXPECT_EQ(*status, running.ignoresClose ? 1u : 0u) << "1: ended by the installer";
    EXPECT_EQ(fileContent(closeRecord), running.ignoresClose ? "ready\n" : "closed\n");
    EXPECT_EQ(fileContent(program), fileContent(buildProgram(L"kavora_test_recorder.exe")));
    const auto lines = recording.wait(60s);
    ASSERT_TRUE(lines) << "the new program was not started";
    EXPECT_EQ(lines->size(), 2u) << "no arguments: " << (*lines)[0];
    std::filesystem::remove(closeRecord);
}

INSTANTIATE_TEST_SUITE_P(Lookups, NsisUpdateOverRunningProgram,
                         testing::Values(RunningProgram{"ByWindowClass", false, L"KavoraShellWindow", false},
                                         RunningProgram{"ByProcess", true, L"SomeOtherWindowClass", false},
                                         RunningProgram{"IgnoringTheRequest", true, L"KavoraShellWindow", true}),
                         [](const auto& instance) { return std::string(instance.param.name); });

class NsisUninstall : public NsisInstaller, public testing::WithParamInterface<bool> {};

TEST_P(NsisUninstall, RemovesWhatWasInstalledAndNothingElse) {
    const bool deleteData = GetParam();
    ASSERT_EQ(installQuietly(releaseInstaller()), 0u);
    writeFile(stateFile, "{}");
    writeFile(profileFolder / L"EBWebView" / L"Local State", "profile");
    writeFile(folder / L"notes.txt", "the person's own file");
    const std::filesystem::path otherShortcut = shortcut.parent_path() / L"Another program.lnk";
    writeFile(otherShortcut, "not ours");

    // What a person's system runs to uninstall quietly.
    const auto quiet = registryText(HKEY_CURRENT_USER, uninstallKey(product), L"QuietUninstallString");
    ASSERT_EQ(quiet, platform::toUtf8(L"\"" + (folder / L"uninstall.exe").native() + L"\" /S"));
    ASSERT_EQ(runAndWait(folder / L"uninstall.exe", deleteData ? L"/S /DELETEDATA" : L"/S"), 0u);
    // The uninstaller goes on from a copy of itself in the temporary folder; the entry is the last thing it removes.
    ASSERT_TRUE(waitUntil([&] { return !registryKeyExists(HKEY_CURRENT_USER, uninstallKey(product)); }, 60s));

    EXPECT_FALSE(std::filesystem::exists(program));
    EXPECT_FALSE(std::filesystem::exists(folder / L"uninstall.exe"));
    EXPECT_FALSE(std::filesystem::exists(shortcut));
    EXPECT_EQ(fileContent(folder / L"notes.txt"), "the person's own file");
    EXPECT_EQ(fileContent(otherShortcut), "not ours");
    EXPECT_EQ(std::filesystem::exists(stateFile), !deleteData);
    EXPECT_EQ(std::filesystem::exists(profileFolder / L"EBWebView" / L"Local State"), !deleteData);
    std::filesystem::remove(otherShortcut);
}

INSTANTIATE_TEST_SUITE_P(KeepingOrDeletingData, NsisUninstall, testing::Bool(),
                         [](const auto& instance) { return std::string(instance.param ? "DeleteData" : "KeepData"); });

}  // namespace
}  // namespace kavora::test
