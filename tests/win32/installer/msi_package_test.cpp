// The Windows Installer package through msiexec: a per-user installation (program, Start-menu shortcut,
// uninstall entry), the update that the shell starts (AUTOLAUNCHAPP=True with the old program's arguments in
// LAUNCHAPPARGS) and the uninstallation.

#include <windows.h>
#include <gtest/gtest.h>
#include <msi.h>

#include <algorithm>

#include "installer_test.hpp"
#include "platform/environment.hpp"
#include "platform/installer_launch.hpp"
#include "platform/text_windows.hpp"
#include "recording.hpp"
#include "update/install/installer_command_line.hpp"

namespace kavora::test {
namespace {

class MsiPackage : public InstallerTest {
protected:
    // The uninstall entry of the installed product. Windows keeps a per-user product's entry with the user's
    // keys; Wine keeps it with the machine's.
    std::optional<std::string> entry(const InstalledProduct& installed, const wchar_t* name) const {
        const std::wstring key = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + installed.code;
        if (auto value = registryText(HKEY_CURRENT_USER, key, name)) return value;
        return registryText(HKEY_LOCAL_MACHINE, key, name);
    }
};

class MsiFirstInstall : public MsiPackage, public testing::WithParamInterface<const wchar_t*> {};

TEST_P(MsiFirstInstall, PutsProgramShortcutAndUninstallEntryForThisUser) {
    ASSERT_EQ(runAndWait(msiexec(), L"/i \"" + releasePackage().native() + L"\" " + GetParam()), 0u);

    EXPECT_EQ(fileVersion(program), product.version);
    EXPECT_EQ(fileContent(program), fileContent(buildProgram(L"kavora.exe")));
    EXPECT_EQ(shortcutTarget(shortcut), program);
    const auto installed = installedProducts(product.productName);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_EQ(installed[0].context, MSIINSTALLCONTEXT_USERUNMANAGED) << "installed for this user only";
    EXPECT_EQ(installed[0].version, product.version);
    EXPECT_EQ(entry(installed[0], L"DisplayName"), product.productName);
    EXPECT_EQ(entry(installed[0], L"DisplayVersion"), product.version);
    EXPECT_EQ(entry(installed[0], L"Publisher"), product.company);
    EXPECT_EQ(entry(installed[0], L"UninstallString"), platform::toUtf8(L"MsiExec.exe /X" + installed[0].code));
}

INSTANTIATE_TEST_SUITE_P(QuietAndPassive, MsiFirstInstall, testing::Values(L"/quiet", L"/passive"));

// The update as the shell starts it: msiexec with the package, /passive, AUTOLAUNCHAPP=True and LAUNCHAPPARGS.
// Wine's msiexec drops every double quote of its command line (Windows' reads two inside quotes as one), so
// through it only the arguments without blanks, tabs and quotes come back whole; the next test hands the
// package the property text as Windows' msiexec does.
TEST_F(MsiPackage, UpdateReplacesTheProductKeepsDataAndStartsTheNewProgramWithItsArguments) {
    ASSERT_EQ(installQuietly(releasePackage()), 0u);
    writeFile(stateFile, "{\"main\":{}}");
    std::vector<std::string> arguments;
    std::ranges::copy_if(awkwardArguments(), std::back_inserter(arguments), [](const std::string& argument) {
        return !argument.empty() && argument.find_first_of(" \t\"") == std::string::npos;
    });

    Recording recording;
    const auto command = update::msiCommand(updatePackage(), config::InstallMode::Passive, arguments, {},
                                            platform::environmentVariable("SYSTEMROOT"));
    ASSERT_TRUE(platform::launchInstaller(command.file, command.parameters));
    const auto lines = recording.wait(120s);
    ASSERT_TRUE(lines) << "msiexec did not start the program; parameters: " << command.parameters;

    ASSERT_GE(lines->size(), 2u);
    EXPECT_EQ(std::filesystem::path(platform::toUtf16((*lines)[1])), program);
    EXPECT_EQ(std::vector(lines->begin() + 2, lines->end()), arguments)
        << "parameters: " << command.parameters << "\nprogram's command line: " << (*lines)[0];
    EXPECT_EQ(fileContent(program), fileContent(buildProgram(L"kavora_test_recorder.exe")));
    EXPECT_EQ(fileContent(stateFile), "{\"main\":{}}");
    // Wine's msiexec removes the release before it in a process of its own once the new one is in place, and
    // the uninstall entries pass through other counts meanwhile, the new entry alone among them for a moment
    // (seen once on a fresh machine): wait until the one entry of the new release has held for 2 s.
    int heldFor = 0;
    (void)waitUntil(
        [&] {
            const auto products = installedProducts(product.productName);
            heldFor = products.size() == 1 && products[0].version == updateVersion ? heldFor + 1 : 0;
            return heldFor >= 20;  // polls 100 ms apart
        },
        60s);
    const auto installed = installedProducts(product.productName);
    ASSERT_EQ(installed.size(), 1u) << "the update replaces the release before it";
    EXPECT_EQ(installed[0].version, updateVersion);
}

// The properties of the shell's msiexec command, given to the Windows Installer as msiexec hands them on: the
// program gets exactly the arguments in LAUNCHAPPARGS. Left out are those that the shell's MSI escaping does
// not bring through the Windows command-line rules (CommandLineToArgvW's, and msvcrt's): a tab, which it
// leaves unquoted; a double quote, which it doubles where the rules read two quotes in a quoted part as one
// quote that ends the part; and backslashes at the end of an argument that it quotes.
TEST_F(MsiPackage, ProgramGetsExactlyTheArgumentsInLaunchAppArgs) {
    std::vector<std::string> arguments;
    std::ranges::copy_if(awkwardArguments(), std::back_inserter(arguments), [](const std::string& argument) {
        return argument.find_first_of("\t\"") == std::string::npos &&
               !(argument.find(' ') != std::string::npos && argument.ends_with('\\'));
    });
    const auto command = update::msiCommand(updatePackage(), config::InstallMode::Quiet, arguments, {}, std::nullopt);
    const std::string properties = command.parameters.substr(command.parameters.find("AUTOLAUNCHAPP="));

    Recording recording;
    MsiSetInternalUI(INSTALLUILEVEL_NONE, nullptr);
    ASSERT_EQ(MsiInstallProductW(updatePackage().c_str(), platform::toUtf16(properties).c_str()), 0u);
    const auto lines = recording.wait(60s);
    ASSERT_TRUE(lines) << "the package did not start the program; properties: " << properties;
    EXPECT_EQ(std::vector(lines->begin() + 2, lines->end()), arguments)
        << "properties: " << properties << "\nprogram's command line: " << (*lines)[0];
}

TEST_F(MsiPackage, UninstallRemovesWhatWasInstalledAndNothingElse) {
    ASSERT_EQ(installQuietly(releasePackage()), 0u);
    writeFile(stateFile, "{}");
    writeFile(profileFolder / L"EBWebView" / L"Local State", "profile");
    writeFile(folder / L"notes.txt", "the person's own file");
    const auto installed = installedProducts(product.productName);
    ASSERT_EQ(installed.size(), 1u);

    ASSERT_EQ(runAndWait(msiexec(), L"/x " + installed[0].code + L" /quiet"), 0u);

    EXPECT_TRUE(installedProducts(product.productName).empty());
    EXPECT_FALSE(std::filesystem::exists(program));
    EXPECT_FALSE(std::filesystem::exists(shortcut));
    EXPECT_EQ(fileContent(folder / L"notes.txt"), "the person's own file");
    EXPECT_EQ(fileContent(stateFile), "{}");
    EXPECT_EQ(fileContent(profileFolder / L"EBWebView" / L"Local State"), "profile");
}

}  // namespace
}  // namespace kavora::test
