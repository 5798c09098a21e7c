// A new file on Windows, as the updater writes the installer it starts: the bytes land whole under a wide
// path, and nothing already in the file's place is ever replaced.

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/new_file.hpp"

namespace kavora::platform {
namespace {

class NewFileOnWindows : public testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(folder); }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    static std::vector<std::uint8_t> read(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Letters outside ASCII: the path reaches the system as UTF-16.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         (L"kavora-new-file-J\u00fcrgen-" + std::to_wstring(GetCurrentProcessId()));
};

TEST_F(NewFileOnWindows, WritesEveryByteOfAnInstallerSizedFile) {
    std::vector<std::uint8_t> bytes(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i % 251);
    const auto file = folder / L"KAVORA-5.8.0-installer.exe";
    ASSERT_TRUE(writeNewFile(file, bytes));
    EXPECT_EQ(read(file), bytes);
}

TEST_F(NewFileOnWindows, NothingInItsPlaceIsTouched) {
    const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
    ASSERT_TRUE(writeNewFile(folder / L"taken.exe", old));
    std::filesystem::create_directory(folder / L"folder.exe");
    struct Case {
        const wchar_t* name;
        DWORD error;
    };
    for (const Case c : {Case{L"taken.exe", ERROR_FILE_EXISTS}, Case{L"folder.exe", ERROR_FILE_EXISTS},
                         Case{L"missing\\setup.exe", ERROR_PATH_NOT_FOUND}}) {
        const auto written = writeNewFile(folder / c.name, std::vector<std::uint8_t>{'n', 'e', 'w'});
        ASSERT_FALSE(written) << c.name;
        EXPECT_FALSE(written.error().created) << c.name;
        EXPECT_EQ(written.error().error.value(), static_cast<int>(c.error)) << c.name;
    }
    EXPECT_EQ(read(folder / L"taken.exe"), old);
    EXPECT_TRUE(std::filesystem::is_directory(folder / L"folder.exe"));
}

}  // namespace
}  // namespace kavora::platform
