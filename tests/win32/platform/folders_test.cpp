// The per-user folders, the temporary folder and the program's own path, as Windows names them.

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/executable_path.hpp"
#include "platform/known_folders.hpp"

namespace kavora::platform {
namespace {

std::filesystem::path fromEnvironment(const wchar_t* name) {
    wchar_t value[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(name, value, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::filesystem::path(value) : std::filesystem::path();
}

// Windows keeps the same folders in the environment of every process.
TEST(KnownFolders, AreTheRoamingAndLocalApplicationDataFolders) {
    const auto roaming = roamingConfigFolder();
    const auto local = localDataFolder();
    const auto cache = cacheFolder();
    ASSERT_TRUE(roaming) << roaming.error();
    ASSERT_TRUE(local) << local.error();
    ASSERT_TRUE(cache) << cache.error();
    EXPECT_EQ(*roaming, fromEnvironment(L"APPDATA"));
    EXPECT_EQ(*local, fromEnvironment(L"LOCALAPPDATA"));
    EXPECT_EQ(*cache, *local);
    EXPECT_NE(*roaming, *local);
    for (const auto& folder : {*roaming, *local}) {
        EXPECT_TRUE(folder.is_absolute()) << folder;
        EXPECT_TRUE(folder.has_root_name()) << folder << " has no drive";
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
}

TEST(TemporaryFolder, IsTheUsersTempFolder) {
    const auto temporary = std::filesystem::temp_directory_path();
    EXPECT_TRUE(temporary.is_absolute()) << temporary;
    EXPECT_TRUE(std::filesystem::is_directory(temporary)) << temporary;
    const auto fromTemp = fromEnvironment(L"TEMP");
    // Compared as names: the mingw runtime's filesystem::equivalent has no file identity to compare.
    EXPECT_EQ((temporary / "").lexically_normal(), (fromTemp / "").lexically_normal());
}

TEST(ExecutablePath, IsThisProgramsFile) {
    const auto path = executablePath();
    ASSERT_TRUE(path) << path.error();
    EXPECT_TRUE(path->is_absolute()) << *path;
    EXPECT_EQ(path->filename(), std::filesystem::path(L"windows_platform_test.exe"));
    EXPECT_TRUE(std::filesystem::is_regular_file(*path)) << *path;
}

}  // namespace
}  // namespace kavora::platform
