// kavora_test_installation_tool: installation.hpp as a command, for tests that drive Wine from the build
// machine (with-wine PREFIX kavora_test_installation_tool.exe ...):
//   install INSTALLER  installs INSTALLER quietly for this user (an NSIS installer with /S, an .msi through
//                      msiexec /quiet), waits for it, and prints the installed program's path and version
//                      (its FileVersion), separated by a tab
//   version [FILE]     prints the FileVersion of FILE, by default of the installed program
//   entries            prints the product's uninstall entries for this user, one a line: the installer kind
//                      ("nsis", or "msi" for each Windows Installer product of that name) and the version
//                      the entry shows, separated by a tab
//   kind               prints the installer kind that the installation recorded for the program (an empty
//                      line when there is none)
// The product is the one of this build's app.config.json. Exit status 0; otherwise 1 and a line on standard
// error.

#include <windows.h>
#include <shellapi.h>

#include <iostream>

#include "config/app_config.hpp"
#include "installation.hpp"
#include "platform/installer_record.hpp"
#include "platform/text_windows.hpp"

namespace {

int fail(const std::string& message) {
    std::cerr << "kavora_test_installation_tool: " << message << "\n";
    return 1;
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> args(arguments + 1, arguments + count);
    LocalFree(arguments);
    const auto& product = kavora::config::appConfig();
    const std::filesystem::path program = kavora::test::installFolder(product.productName) / L"kavora.exe";
    if (args.size() == 1 && args[0] == L"entries") {
        const std::wstring nsisKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
                                     kavora::platform::toUtf16(product.identifier);
        if (kavora::test::registryKeyExists(HKEY_CURRENT_USER, nsisKey))
            std::cout << "nsis\t"
                      << kavora::test::registryText(HKEY_CURRENT_USER, nsisKey, L"DisplayVersion").value_or("") << "\n";
        for (const auto& installed : kavora::test::installedProducts(product.productName))
            std::cout << "msi\t" << installed.version << "\n";
        return 0;
    }
    if (args.size() == 1 && args[0] == L"kind") {
        std::cout << kavora::platform::recordedInstallerKind(product.identifier).value_or("") << "\n";
        return 0;
    }

    if (args.size() == 2 && args[0] == L"install") {
        const auto status = kavora::test::installQuietly(args[1]);
        if (status != 0u)
            return fail(status ? "the installer ended with status " + std::to_string(*status)
                               : "the installer did not start or did not end");
    } else if (!(args.size() <= 2 && !args.empty() && args[0] == L"version")) {
        return fail("usage: kavora_test_installation_tool install INSTALLER | version [FILE] | entries | kind");
    }
    const std::filesystem::path file =
        args[0] == L"version" && args.size() == 2 ? std::filesystem::path(args[1]) : program;
    const auto version = kavora::test::fileVersion(file);
    if (!version) return fail(kavora::platform::toUtf8(file.native()) + " has no version block");
    if (args[0] == L"install") std::cout << kavora::platform::toUtf8(file.native()) << "\t";
    std::cout << *version << "\n";
    return 0;
}
