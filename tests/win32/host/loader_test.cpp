// The loader's own parts: versions and the minimum, the channel order, where overrides come from and which one
// wins, and the runtime folder it picks from the registry of the test's Wine prefix (keys written, then removed).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "registry_fixture.hpp"
#include "shell/win32/webview2_loader.hpp"
#include "shell/win32/webview2_runtime.hpp"

namespace kavora {
namespace {

namespace fs = std::filesystem;
using shell::win32::LoaderOverrides;
using shell::win32::ReleaseChannel;
using shell::win32::RuntimeKind;
using shell::win32::RuntimeVersion;
using test::ScopedKey;
using test::ScopedVariable;

constexpr wchar_t testExe[] = L"kavora-loader-test.exe";
// This prefix and clientState end in a backslash because a setting's name or a channel's id is
// appended directly. Each policy setting is a key of its own, and the program names are values
// inside it.
const std::wstring policyKey = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
const std::wstring clientState = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

TEST(RuntimeVersion, ReadsFourNumbersAndIgnoresTheChannel) {
    EXPECT_EQ(shell::win32::parseRuntimeVersion("86.0.616.0"), (RuntimeVersion{{86, 0, 616, 0}}));
    EXPECT_EQ(shell::win32::parseRuntimeVersion("120.0.2210.91 beta"), (RuntimeVersion{{120, 0, 2210, 91}}));
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "1..2.3", "a.b.c.d", " 1.2.3.4", "1.2.3.4x", "4294967296.0.0.0",
                            "-1.0.0.0", "1.2.3."})
        EXPECT_FALSE(shell::win32::parseRuntimeVersion(bad)) << bad;
}

TEST(RuntimeVersion, ComparesNumberByNumberAgainstTheMinimum) {
    // The result is dereferenced unchecked, so pass only well-formed versions to this helper.
    const auto version = [](const char* text) { return *shell::win32::parseRuntimeVersion(text); };
    // 100 against 99 decides at the first number; compared as text, "1" would sort before "9" and
    // turn the result round.
    EXPECT_GT(version("100.0.0.0"), version("99.999.9999.9"));  // not as text
    // The third number decides, 615 against 616, so the 99 after it no longer counts.
    EXPECT_LT(version("86.0.615.99"), shell::win32::minimumRuntimeVersion);
    EXPECT_EQ(version("86.0.616.0"), shell::win32::minimumRuntimeVersion);
    EXPECT_GT(version("86.0.616.1"), shell::win32::minimumRuntimeVersion);
}

TEST(ReleaseChannels, StableFirstUnlessReversed) {
    using enum ReleaseChannel;
    EXPECT_THAT(shell::win32::channelSearchOrder(false), testing::ElementsAre(Stable, Beta, Dev, Canary));
    EXPECT_THAT(shell::win32::channelSearchOrder(true), testing::ElementsAre(Canary, Dev, Beta, Stable));
    EXPECT_EQ(shell::win32::channelClientId(Stable), L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
    EXPECT_EQ(shell::win32::channelClientId(Canary), L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}");
}

TEST(LoaderPaths, PolicyNamesAndTheRuntimeLibrary) {
    // The order is the precedence: a value under the program's own name is looked up before the
    // star that stands for every program.
    EXPECT_THAT(shell::win32::policyValueNames(L"kavora.exe"), testing::ElementsAre(L"kavora.exe", L"*"));
    EXPECT_EQ(shell::win32::runtimeLibraryIn(L"C:\\rt\\120.0.2210.91").wstring(),
              L"C:\\rt\\120.0.2210.91\\EBWebView\\x64\\EmbeddedBrowserWebView.dll");
}

TEST(BrowserArguments, TheShellsDefaultsAndAutoplay) {
    EXPECT_EQ(shell::win32::browserArguments(false), L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection");
    // 19 for "--disable-features=", then 9 + 1 + 9 + 1 + 23 for the three names and two commas
    // make 62, so no separator trails when autoplay is off.
    EXPECT_EQ(shell::win32::browserArguments(false).size(), 62u);
    EXPECT_EQ(
        shell::win32::browserArguments(true),
        L"--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection --autoplay-policy=no-user-gesture-required");
}

// No override from anywhere unless a test sets one.
class Overrides : public testing::Test {
protected:
    // nullopt takes the variable away for the test; a value from the surrounding environment would
    // otherwise outrank the policy keys written below.
    ScopedVariable folder_{L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", std::nullopt};
    ScopedVariable data_{L"WEBVIEW2_USER_DATA_FOLDER", std::nullopt};
    ScopedVariable channel_{L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", std::nullopt};
};

TEST_F(Overrides, NoneByDefault) {
    const LoaderOverrides read = shell::win32::readLoaderOverrides(testExe);
    EXPECT_FALSE(read.browserExecutableFolder);
    EXPECT_FALSE(read.userDataFolder);
    EXPECT_FALSE(read.reverseChannels);
    EXPECT_EQ(read.additionalBrowserArguments, L"");
}

TEST_F(Overrides, MachinePolicyBeforeUserPolicyAndTheProgramsNameBeforeTheStar) {
    // The machine key exists from here on but holds no value until later, so the first two
    // expectations also show that an empty machine key does not hide the user's policy.
    const ScopedKey machine(HKEY_LOCAL_MACHINE, policyKey + L"UserDataFolder");
    const ScopedKey user(HKEY_CURRENT_USER, policyKey + L"UserDataFolder");
    // Writing under HKEY_LOCAL_MACHINE can be denied, so the test stops here if either key could
    // not be made.
    ASSERT_TRUE(machine.made() && user.made());
    user.set(testExe, L"C:\\user-named");
    user.set(L"*", L"C:\\user-star");
    EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).userDataFolder, L"C:\\user-named");
    EXPECT_EQ(shell::win32::readLoaderOverrides(L"other.exe").userDataFolder, L"C:\\user-star");
    // A machine-wide star beats even the user's value for this very program: the hive is decided
    // first, the name second. The full order is machine named, machine star, user named, user
    // star.
    machine.set(L"*", L"C:\\machine-star");
    EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).userDataFolder, L"C:\\machine-star");
    machine.set(testExe, L"C:\\machine-named");
    EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).userDataFolder, L"C:\\machine-named");
}

TEST_F(Overrides, EnvironmentBeforePolicyAndEmptyMeansUnset) {
    const ScopedKey folder(HKEY_CURRENT_USER, policyKey + L"BrowserExecutableFolder");
    folder.set(L"*", L"C:\\policy-runtime");
    {
        const ScopedVariable set(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"C:\\variable-runtime");
        EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).browserExecutableFolder, L"C:\\variable-runtime");
    }
    {
        // An empty variable does not blank the setting; the lookup goes on to the policy.
        const ScopedVariable empty(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", L"");
        EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).browserExecutableFolder, L"C:\\policy-runtime");
    }
    const ScopedVariable data(L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\variable-profile");
    EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).userDataFolder, L"C:\\variable-profile");
}

TEST_F(Overrides, ReleaseChannelPreferenceAsNumberOrText) {
    const ScopedKey preference(HKEY_CURRENT_USER, policyKey + L"ReleaseChannelPreference");
    preference.set(testExe, DWORD{1});
    EXPECT_TRUE(shell::win32::readLoaderOverrides(testExe).reverseChannels);
    preference.set(testExe, DWORD{0});
    EXPECT_FALSE(shell::win32::readLoaderOverrides(testExe).reverseChannels);
    // This replaces the number 0 under the same value name, so the true below can only come from
    // reading the text.
    preference.set(testExe, std::wstring(L"1"));
    EXPECT_TRUE(shell::win32::readLoaderOverrides(testExe).reverseChannels);
    {
        // "0" is a real answer, unlike an empty variable, and so overrides the policy's 1.
        const ScopedVariable variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"0");
        EXPECT_FALSE(shell::win32::readLoaderOverrides(testExe).reverseChannels);
    }
    // The policy now says the opposite of the variable, so only the variable can yield true.
    preference.set(testExe, DWORD{0});
    const ScopedVariable variable(L"WEBVIEW2_RELEASE_CHANNEL_PREFERENCE", L"1");
    EXPECT_TRUE(shell::win32::readLoaderOverrides(testExe).reverseChannels);
}

TEST_F(Overrides, AdditionalArgumentsFromPolicy) {
    const ScopedKey arguments(HKEY_LOCAL_MACHINE, policyKey + L"AdditionalBrowserArguments");
    arguments.set(L"*", L"--lang=de");
    EXPECT_EQ(shell::win32::readLoaderOverrides(testExe).additionalBrowserArguments, L"--lang=de");
}

// Runtime folders on disk, named after their versions, each with or without the runtime DLL.
class RuntimeFolders : public Overrides {
protected:
    void SetUp() override {
        // The process id keeps test runs at the same time apart; the removal clears what an
        // earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("kavora-loader-" + std::to_string(GetCurrentProcessId()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    // The folder's name is what the loader reads as the version. Calling this again with the same
    // version yields the same path, which the tests use to state their expectations, but it also
    // writes the library unless withLibrary is false again.
    std::wstring runtime(const std::wstring& version, bool withLibrary = true) const {
        const fs::path folder = root_ / L"EdgeWebView" / L"Application" / version;
        const fs::path library = shell::win32::runtimeLibraryIn(folder);
        fs::create_directories(library.parent_path());
        // A text file is enough because locating a runtime checks for the library without loading
        // it. The temporary stream closes at the end of the statement.
        if (withLibrary) std::ofstream(library) << "not a real runtime";
        return folder.wstring();
    }

    // The ClientState key of a channel, in the 32-bit registry view where the runtime's installer writes it.
    static std::unique_ptr<ScopedKey> registered(HKEY root, ReleaseChannel channel, const std::wstring& folder) {
        // The registration lasts as long as the returned pointer, so callers must keep it in a
        // named variable even if they never read it.
        auto key = std::make_unique<ScopedKey>(root, clientState + std::wstring(shell::win32::channelClientId(channel)),
                                               KEY_WOW64_32KEY);
        key->set(L"EBWebView", folder);
        return key;
    }

    std::expected<shell::win32::RuntimeLocation, shell::win32::LoaderError> locate(
        const LoaderOverrides& overrides = {}) const {
        // The second argument is the program's folder, against which a relative runtime folder is
        // resolved.
        return shell::win32::locateRuntime(overrides, root_ / L"app");
    }

    fs::path root_;
};

TEST_F(RuntimeFolders, MachineBeforeUserThenChannelOrder) {
    const auto user = registered(HKEY_CURRENT_USER, ReleaseChannel::Stable, runtime(L"120.0.2210.91"));
    auto found = locate();
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->library, shell::win32::runtimeLibraryIn(runtime(L"120.0.2210.91")));
    EXPECT_EQ(found->kind, RuntimeKind::Installed);

    // Canary is written before Beta so that the order of writing cannot explain the result. Beta
    // 121 must win over the user's Stable, as the machine comes first, and over the newer Canary
    // 122, as the channel order counts and not the highest version.
    const auto machineCanary = registered(HKEY_LOCAL_MACHINE, ReleaseChannel::Canary, runtime(L"122.0.1.0"));
    const auto machineBeta = registered(HKEY_LOCAL_MACHINE, ReleaseChannel::Beta, runtime(L"121.0.1.0"));
    EXPECT_EQ(locate()->library, shell::win32::runtimeLibraryIn(runtime(L"121.0.1.0")));
    LoaderOverrides reversed;
    reversed.reverseChannels = true;
    EXPECT_EQ(locate(reversed)->library, shell::win32::runtimeLibraryIn(runtime(L"122.0.1.0")));
}

TEST_F(RuntimeFolders, PassesOverOldUnreadableAndIncompleteRuntimes) {
    // These three machine entries are searched before the user's, and each fails for one reason:
    // 615 is below the minimum's 616, "latest" is no version, and the last folder lacks the DLL.
    // The search must go on past each of them to the user's entry, which is exactly the minimum.
    const auto tooOld = registered(HKEY_LOCAL_MACHINE, ReleaseChannel::Stable, runtime(L"86.0.615.9"));
    const auto unreadable = registered(HKEY_LOCAL_MACHINE, ReleaseChannel::Beta, runtime(L"latest"));
    const auto noLibrary = registered(HKEY_LOCAL_MACHINE, ReleaseChannel::Dev, runtime(L"120.0.0.0", false));
    const auto oldest = registered(HKEY_CURRENT_USER, ReleaseChannel::Stable, runtime(L"86.0.616.0"));
    auto found = locate();
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->library, shell::win32::runtimeLibraryIn(runtime(L"86.0.616.0")));
}

TEST_F(RuntimeFolders, MissingWhenNothingServes) {
    const auto tooOld = registered(HKEY_CURRENT_USER, ReleaseChannel::Stable, runtime(L"85.0.0.0"));
    const auto found = locate();
    ASSERT_FALSE(found);
    // missing tells "no usable runtime found" apart from a refusal such as the one in
    // EdgesOwnInstallationIsNoRuntime; a runtime that is too old counts as none.
    EXPECT_TRUE(found.error().missing);
}

TEST_F(RuntimeFolders, FixedVersionFolderAbsoluteOrBesideTheProgram) {
    // A fixed-version folder wins over an installed runtime.
    const auto installed = registered(HKEY_LOCAL_MACHINE, ReleaseChannel::Stable, runtime(L"120.0.0.0"));
    LoaderOverrides fixed;
    // 110 is older than the installed 120, so it can only be chosen because it was named
    // explicitly.
    fixed.browserExecutableFolder = runtime(L"110.0.0.0");
    auto found = locate(fixed);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->library, shell::win32::runtimeLibraryIn(runtime(L"110.0.0.0")));
    EXPECT_EQ(found->kind, RuntimeKind::FixedVersion);

    // This folder's name is no version, yet it is accepted; a registered folder named "latest" is
    // passed over.
    const fs::path beside = root_ / L"app" / L"runtime";
    fs::create_directories(shell::win32::runtimeLibraryIn(beside).parent_path());
    std::ofstream(shell::win32::runtimeLibraryIn(beside)) << "x";
    // A relative name is resolved against the program folder that locate() passes, giving
    // root_/app/runtime, and not against the current directory.
    fixed.browserExecutableFolder = L"runtime";
    found = locate(fixed);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(found->library, shell::win32::runtimeLibraryIn(beside));

    fixed.browserExecutableFolder = L"no-runtime-here";
    ASSERT_FALSE(locate(fixed));
    EXPECT_TRUE(locate(fixed).error().missing);
}

TEST_F(RuntimeFolders, EdgesOwnInstallationIsNoRuntime) {
    LoaderOverrides fixed;
    // The test does not create this folder; the path alone must lead to the refusal, which is why
    // missing is false below.
    fixed.browserExecutableFolder = L"C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\120.0.0.0";
    const auto found = locate(fixed);
    ASSERT_FALSE(found);
    EXPECT_FALSE(found.error().missing);
    EXPECT_THAT(found.error().message, testing::HasSubstr("Microsoft Edge's installation"));
}

TEST_F(RuntimeFolders, PlanAppliesTheOverrides) {
    // An installed runtime counts only when it is registered as installed ("pv").
    const auto installed = registered(HKEY_CURRENT_USER, ReleaseChannel::Stable, runtime(L"120.0.0.0"));
    // The ClientState entry alone satisfies locateRuntime in the tests above, but planEnvironment
    // also asks for the "pv" value under Clients and reports the runtime as missing without it.
    auto plan = shell::win32::planEnvironment(L"C:\\profile", L"--ours");
    ASSERT_FALSE(plan);
    EXPECT_TRUE(plan.error().missing);

    const ScopedKey client(HKEY_CURRENT_USER,
                           L"Software\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}");
    client.set(L"pv", std::wstring(L"120.0.0.0"));
    plan = shell::win32::planEnvironment(L"C:\\profile", L"--ours");
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->runtime.library, shell::win32::runtimeLibraryIn(runtime(L"120.0.0.0")));
    EXPECT_EQ(plan->userDataFolder, L"C:\\profile");
    EXPECT_EQ(plan->browserArguments, L"--ours");

    const ScopedKey arguments(HKEY_CURRENT_USER, policyKey + L"AdditionalBrowserArguments");
    // planEnvironment is given no program name, so the policy is set under the star and not under
    // testExe.
    arguments.set(L"*", L"--lang=de");
    const ScopedVariable data(L"WEBVIEW2_USER_DATA_FOLDER", L"C:\\elsewhere");
    // This folder replaces the registered runtime, which is still complete and newer.
    const ScopedVariable folder(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", runtime(L"110.0.0.0"));
    plan = shell::win32::planEnvironment(L"C:\\profile", L"--ours");
    ASSERT_TRUE(plan) << plan.error().message;
    EXPECT_EQ(plan->runtime.kind, RuntimeKind::FixedVersion);
    // The two overrides act differently: the data folder replaces the caller's, while the extra
    // arguments are appended to the caller's after one space.
    EXPECT_EQ(plan->userDataFolder, L"C:\\elsewhere");
    EXPECT_EQ(plan->browserArguments, L"--ours --lang=de");
}

}  // namespace
}  // namespace kavora
