#pragma once
// What the NSIS and the MSI tests share: the installers under test, the product they install, the arguments
// of the round trips, and a system without any trace of the product at the start of each test.

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "installation.hpp"

namespace kavora::test {

// The installers of the build (kavora.exe 5.7.0), and those of the update: version KAVORA_UPDATE_VERSION, made
// from the same scripts, with the recorder as the program.
std::filesystem::path releaseInstaller();
std::filesystem::path releasePackage();
std::filesystem::path updateInstaller();
std::filesystem::path updatePackage();
inline const std::string updateVersion = KAVORA_UPDATE_VERSION;

// Programs of the build that the tests install or start.
std::filesystem::path buildProgram(const wchar_t* name);

// Launch arguments that a command line can get wrong: blanks, tabs, quotes, backslashes before quotes and at
// the end, an empty one, the installers' own options, the text of environment variables and of shell
// operators, and letters outside ASCII.
const std::vector<std::string>& awkwardArguments();

// Writes `content` to `file`, making its folder first.
void writeFile(const std::filesystem::path& file, const std::string& content);

class InstallerTest : public testing::Test {
protected:
    // Removes every trace of the product: installed MSI products of its name, the installation folder, the
    // shortcut, the NSIS uninstall entry and the person's data folders.
    void SetUp() override;

    const config::AppConfig& product = config::appConfig();
    const std::filesystem::path folder = installFolder(product.productName);
    const std::filesystem::path program = folder / L"kavora.exe";
    const std::filesystem::path shortcut = startMenuShortcut(product.productName);
    // The window-state file and the webview profile, as the program names them.
    std::filesystem::path stateFile;
    std::filesystem::path profileFolder;
};

}  // namespace kavora::test
