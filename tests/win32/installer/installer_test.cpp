/*
 * Supplies the installer tests with build outputs and launch arguments, and clears the product
 * from the system before each test. SetUp first uninstalls MSI products through msiexec, then
 * deletes the NSIS entry and finally the folders, so Windows Installer does its own bookkeeping
 * while the files are still there.
 */
#include "installer_test.hpp"

#include <fstream>

#include "platform/known_folders.hpp"
#include "platform/text_windows.hpp"
#include "window_state/window_state_store.hpp"

namespace kavora::test {
namespace {

// Paths that CMake gives in the form "Z:/folder/file": the same file with Windows separators.
std::filesystem::path buildPath(const char* path) {
    return std::filesystem::path(path).make_preferred();
}

}  // namespace

std::filesystem::path releaseInstaller() {
    return buildPath(KAVORA_RELEASE_NSIS);
}
std::filesystem::path releasePackage() {
    return buildPath(KAVORA_RELEASE_MSI);
}
std::filesystem::path updateInstaller() {
    return buildPath(KAVORA_UPDATE_NSIS);
}
std::filesystem::path updatePackage() {
    return buildPath(KAVORA_UPDATE_MSI);
}

// Looks beside the running test executable, so the programs must be in its folder.
std::filesystem::path buildProgram(const wchar_t* name) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / name;
}

const std::vector<std::string>& awkwardArguments() {
    // The MSI tests filter this list by character, so a new entry reaches them only if it passes
    // those filters.
    static const std::vector<std::string> arguments = {
        "plain",
        "two words",
        "",
        "tab\there",
        "quote\"inside",
        "\"quoted\"",
        "back\\slash",
        "C:\\folder with blanks\\",
        "trailing\\",
        "\\\\server\\share\\",
        "blank and quote\\\"",
        "-x=a b",
        "--name=\"a b\"",
        "/S",
        "/D=C:\\elsewhere",
        "/ARGS",
        "%PATH% & echo ^|",
        "J\xC3\xBCrgen \xE5\x90\x8D\xE5\x89\x8D",
    };
    return arguments;
}

void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the caller goes on.
    std::ofstream(file, std::ios::binary) << content;
}

void InstallerTest::SetUp() {
    for (const InstalledProduct& installed : installedProducts(product.productName))
        ASSERT_EQ(runAndWait(msiexec(), L"/x " + installed.code + L" /quiet"), 0u) << "cannot remove the MSI product";
    // The result is not checked, since a missing key is the normal case.
    RegDeleteTreeW(
        HKEY_CURRENT_USER,
        (L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + platform::toUtf16(product.identifier)).c_str());
    const auto state = window_state::stateFileFor(product.identifier);
    const auto local = platform::localDataFolder();
    ASSERT_TRUE(state && local);
    stateFile = *state;
    profileFolder = *local / platform::toUtf16(product.identifier);
    // remove_all reports no error for a path that does not exist, so a failed assertion means
    // something could not be deleted.
    for (const auto& path : {folder, shortcut, stateFile.parent_path(), profileFolder}) {
        std::error_code error;
        std::filesystem::remove_all(path, error);
        ASSERT_FALSE(error) << path << ": " << error.message();
    }
}

}  // namespace kavora::test
