// RegisteredStandin puts the DLL and the registry values where a loader looks for an installed runtime (per
// machine and per user), as the loader reads them, and takes them away again.

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "registered_standin.hpp"

namespace kavora::standin {
namespace {

// Yields nullopt when the key or value is missing, the value is not a REG_SZ, or it does not fit
// in 512 characters. A view of 0 uses the process's default registry view.
std::optional<std::wstring> readValue(HKEY root, const std::wstring& key, const wchar_t* name, REGSAM view) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, &opened) != ERROR_SUCCESS) return std::nullopt;
    wchar_t value[512];
    DWORD size = sizeof value;
    // The null subkey means the opened key itself. RegGetValueW guarantees a terminator, which the
    // conversion to wstring below relies on.
    const LSTATUS status = RegGetValueW(opened, nullptr, name, RRF_RT_REG_SZ, nullptr, value, &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return std::nullopt;
    return std::wstring(value);
}

struct Case {
    RegistrationScope scope;
    HKEY root;
    const wchar_t* clientsKey;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// output.
void PrintTo(const Case& c, std::ostream* out) {
    *out << (c.scope == RegistrationScope::machine ? "machine" : "user");
}

class Registration : public testing::TestWithParam<Case> {};

TEST_P(Registration, WhereTheLoaderLooksAndGoneAfterwards) {
    const Case& c = GetParam();
    const std::wstring clients = std::wstring(c.clientsKey) + L"\\Microsoft\\EdgeUpdate\\Clients\\" + stableChannel;
    // This path names no WOW6432Node; the reads pass KEY_WOW64_32KEY instead, which redirects
    // HKEY_LOCAL_MACHINE\Software there. The clients path spells the node out for the machine
    // scope, so it is read with view 0.
    const std::wstring clientState = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + stableChannel;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("standin-registration-" + std::to_string(GetCurrentProcessId()));
    {
        // The registration lives only as long as the inner block, so its destructor has run before
        // the checks that everything is gone.
        auto registered = RegisteredStandin::install(folder, c.scope);
        ASSERT_TRUE(registered.has_value()) << registered.error();
        EXPECT_EQ(readValue(c.root, clients, L"pv", 0), L"120.0.2210.91");
        const auto home = readValue(c.root, clientState, L"EBWebView", KEY_WOW64_32KEY);
        ASSERT_TRUE(home.has_value());
        EXPECT_EQ(std::filesystem::path(*home).filename(), L"120.0.2210.91");
        const auto dll = std::filesystem::path(*home) / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
        ASSERT_TRUE(std::filesystem::exists(dll)) << dll;
        HMODULE module = LoadLibraryW(dll.c_str());
        ASSERT_NE(module, nullptr);
        EXPECT_NE(GetProcAddress(module, "CreateWebViewEnvironmentWithOptionsInternal"), nullptr);
        // Windows does not delete a DLL file while it is loaded, so the module must be freed
        // before the block ends and the files are removed.
        FreeLibrary(module);
    }
    EXPECT_EQ(readValue(c.root, clients, L"pv", 0), std::nullopt);
    EXPECT_EQ(readValue(c.root, clientState, L"EBWebView", KEY_WOW64_32KEY), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(folder / L"EdgeWebView"));
}

INSTANTIATE_TEST_SUITE_P(Scopes, Registration,
                         testing::Values(Case{RegistrationScope::machine, HKEY_LOCAL_MACHINE, L"SOFTWARE\\WOW6432Node"},
                                         Case{RegistrationScope::user, HKEY_CURRENT_USER, L"Software"}),
                         [](const auto& parameter) {
                             // Becomes the last part of the test's name, as in
                             // Scopes/Registration.WhereTheLoaderLooksAndGoneAfterwards/Machine.
                             return parameter.param.scope == RegistrationScope::machine ? "Machine" : "User";
                         });

}  // namespace
}  // namespace kavora::standin
