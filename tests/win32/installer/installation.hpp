#pragma once
// Running our Windows installers and reading what they left behind: the installer tests use these, and so can
// any test that needs the program installed the way a person gets it (an update from one version to the next).
// Windows code; under Wine, every path and registry value is the Wine prefix's.

#include <windows.h>
#include <msi.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::test {

using namespace std::chrono_literals;

// Starts `file` with the parameter string `parameters` through ShellExecuteExW, as the shell starts installers,
// and waits for that process to end, at most `limit`. Returns its exit status; nullopt when it did not start or
// was still running after `limit` (it is left running).
std::optional<DWORD> runAndWait(const std::filesystem::path& file, const std::wstring& parameters,
                                std::chrono::milliseconds limit = 180s);

// msiexec.exe of this system (%SYSTEMROOT%\System32).
std::filesystem::path msiexec();

// Installs `installer` for this user without any question and waits for it: an NSIS installer with /S, a
// Windows Installer package (a name ending in ".msi") through msiexec /quiet. Returns the exit status as
// runAndWait does (0: installed).
std::optional<DWORD> installQuietly(const std::filesystem::path& installer);

struct InstalledProduct {
    std::wstring code;  // the product code, in braces
    std::string version;
    MSIINSTALLCONTEXT context;  // per user (MSIINSTALLCONTEXT_USERUNMANAGED) or for the machine
};

// The Windows Installer products named `productName` that are installed for this user or for the machine.
std::vector<InstalledProduct> installedProducts(std::string_view productName);

// The FileVersion text of the version block of `program` ("5.7.0" for kavora.exe 5.7.0); nullopt when the file
// has no version block or no such text.
std::optional<std::string> fileVersion(const std::filesystem::path& program);

// Where both installers put the program of product `productName`: the local application-data folder, then
// "Programs", then the product name.
std::filesystem::path installFolder(std::string_view productName);

// The Start-menu shortcut both installers make: the user's Start-menu programs folder, the product name, ".lnk".
std::filesystem::path startMenuShortcut(std::string_view productName);

// The file a shortcut starts; nullopt when the shortcut cannot be read.
std::optional<std::filesystem::path> shortcutTarget(const std::filesystem::path& shortcut);

// A registry value of type REG_SZ (as UTF-8) or REG_DWORD; nullopt when it is missing or of another type.
std::optional<std::string> registryText(HKEY root, const std::wstring& key, const std::wstring& name);
std::optional<DWORD> registryNumber(HKEY root, const std::wstring& key, const std::wstring& name);
bool registryKeyExists(HKEY root, const std::wstring& key);

// The whole content of a file; nullopt when it cannot be read.
std::optional<std::string> fileContent(const std::filesystem::path& file);

// Asks `done` every 100 ms until it answers true or `limit` has passed; returns its last answer.
bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

}  // namespace kavora::test
