// The window-state file on Windows paths: the roaming application-data folder, a folder named after the
// identifier (here with letters outside ASCII), written whole and read back.

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fake_window.hpp"
#include "platform/atomic_file.hpp"
#include "platform/known_folders.hpp"
#include "platform/text_windows.hpp"
#include "window_state/state_file.hpp"
#include "window_state/window_state_store.hpp"

namespace kavora::window_state {
namespace {

class StateFileOnWindows : public testing::Test {
protected:
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    // "Jürgen's 名前" and the process id: UTF-8 in the program, UTF-16 in the file system.
    const std::string identifier =
        "kavora-test.J\xC3\xBCrgen's \xE5\x90\x8D\xE5\x89\x8D-" + std::to_string(GetCurrentProcessId());
    const std::filesystem::path folder = *platform::roamingConfigFolder() / platform::toUtf16(identifier);
};

TEST_F(StateFileOnWindows, RoundTripThroughTheRoamingFolder) {
    const auto file = stateFileFor(identifier);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(*file, folder / L".window-state.json");

    test::FakeWindow window;
    {
        WindowStateStore store(file);
        store.onWindowReady(window);
        window.outer = {-1200, 40};  // on a monitor left of the primary one
        store.onMoved(window, window.outer);
        store.onResized(window, {1024, 700});
        Window* open[] = {&window};
        ASSERT_TRUE(store.persist(open));
    }
    ASSERT_TRUE(std::filesystem::is_regular_file(folder / L".window-state.json"));

    WindowStateStore again(file);
    const WindowStateTable table = again.table();
    const SavedWindowState* saved = table.find("main");
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->x, -1200);
    EXPECT_EQ(saved->y, 40);
    EXPECT_EQ(saved->prev_x, 260);
    EXPECT_EQ(saved->width, 1400u) << "the live window's size, read when the state was saved";
    EXPECT_EQ(readStateFileAt(*file), table);
}

TEST_F(StateFileOnWindows, ReplacingAFileKeepsNoTemporaryFilesAndFailuresNameThePath) {
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    const auto file = folder / L"state.json";
    ASSERT_TRUE(platform::writeFileAtomically(file, "first"));
    ASSERT_TRUE(platform::writeFileAtomically(file, "second"));
    std::ifstream in(file, std::ios::binary);
    std::string content(16, '\0');
    content.resize(static_cast<std::size_t>(in.read(content.data(), 16).gcount()));
    EXPECT_EQ(content, "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "a temporary file remained";

    const auto missing = folder / L"no such folder" / L"state.json";
    const auto failed = platform::writeFileAtomically(missing, "x");
    ASSERT_FALSE(failed);
    EXPECT_TRUE(failed.error().starts_with("could not create " + platform::toUtf8(missing.parent_path().native())))
        << failed.error();
    EXPECT_TRUE(failed.error().ends_with(" (os error 3)")) << failed.error();  // ERROR_PATH_NOT_FOUND
}

}  // namespace
}  // namespace kavora::window_state
