// The window-state file is read before the window appears: whatever stands in its place, start-up goes on.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "platform/regular_file.hpp"
#include "temp_dir.hpp"
#include "window_state/state_file.hpp"

namespace kavora::window_state {
namespace {

using namespace std::chrono_literals;

// These tests put different things where the state file belongs and check what readStateFileAt
// makes of them: a FIFO, links, a device, a folder, and files around the size limit. Input that is
// refused gives nullopt. The record text below is wrapped in braces, padded or relabelled to build
// valid tables, so that a refusal comes from the kind or size of the file and not from its
// content.
constexpr const char* mainRecord =
    R"("main":{"width":1400,"height":900,"x":0,"y":0,"prev_x":0,"prev_y":0,"maximized":false,"visible":true,)"
    R"("decorated":true,"fullscreen":false})";

TEST(StateFileReading, AFifoInItsPlaceIsNotWaitedFor) {
    test::TempDir dir;
    const auto fifo = dir / ".window-state.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Shared with the thread, which may still be running when the test has ended.
    const auto done = std::make_shared<std::promise<std::optional<WindowStateTable>>>();
    auto result = done->get_future();
    // Detached, because joining a reader that hangs would hang the test as well.
    std::thread([done, fifo] { done->set_value(readStateFileAt(fifo)); }).detach();
    // A plain open of a FIFO for reading blocks until a writer appears, so the wait has a time
    // limit.
    if (result.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "start-up waits for a writer of the FIFO";
        ::close(::open(fifo.c_str(), O_WRONLY));  // lets the reader go
    }
    EXPECT_EQ(result.get(), std::nullopt);
}

TEST(StateFileReading, OnlyARegularFileOfAtMostOneMebibyte) {
    test::TempDir dir;
    const auto file = dir.write("state.json", std::string("{") + mainRecord + "}");
    ASSERT_TRUE(readStateFileAt(file));
    std::filesystem::create_symlink(file, dir / "link.json");
    EXPECT_TRUE(readStateFileAt(dir / "link.json")) << "a link to a regular file is read";

    std::filesystem::create_symlink("/dev/zero", dir / "zero.json");
    EXPECT_EQ(readStateFileAt(dir / "zero.json"), std::nullopt);
    EXPECT_EQ(platform::readRegularFile(dir / "zero.json", maxStateFileBytes).error(), "not a regular file");
    EXPECT_EQ(readStateFileAt(dir.path()), std::nullopt);

    // A valid table padded with blanks: read up to the limit, refused beyond it.
    const std::string table = std::string("{") + mainRecord + "}";
    // The file is exactly maxStateFileBytes long. Blanks after the object are valid JSON, so one
    // more of them changes only the size.
    const auto atLimit = dir.write("full.json", table + std::string(maxStateFileBytes - table.size(), ' '));
    EXPECT_TRUE(readStateFileAt(atLimit));
    const auto over = dir.write("over.json", table + std::string(maxStateFileBytes - table.size() + 1, ' '));
    EXPECT_EQ(readStateFileAt(over), std::nullopt);
    EXPECT_EQ(platform::readRegularFile(over, maxStateFileBytes).error(), "larger than 1048576 bytes");
}

TEST(StateFileReading, AsManyLabelsAsFitAreAllKept) {
    // Some thousands of labels fill the limit; each is looked up as it is read.
    std::string text = "{";
    for (int i = 0; i < 7000; ++i) {
        std::string record = mainRecord;
        // Index 0 is the quote, so the four letters of main give way to w0, w1 and so on up to
        // w6999.
        record.replace(1, 4, "w" + std::to_string(i));
        text += (i ? "," : "") + record;
    }
    text += "}";
    // A longer text would be refused for its size, and the test would say nothing about labels.
    ASSERT_LE(text.size(), maxStateFileBytes);
    test::TempDir dir;
    const auto table = readStateFileAt(dir.write("many.json", text));
    ASSERT_TRUE(table);
    EXPECT_EQ(table->size(), 7000u);
    EXPECT_NE(table->find("w6999"), nullptr);
    EXPECT_EQ(table->begin()->first, "w0");
}

}  // namespace
}  // namespace kavora::window_state
