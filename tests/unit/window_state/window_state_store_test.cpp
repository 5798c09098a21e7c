// The window-state store against a fake window: restore, tracking, and saving.

#include "window_state/window_state_store.hpp"

#include <gtest/gtest.h>

#include "fake_window.hpp"
#include "temp_dir.hpp"
#include "window_state/state_file.hpp"

namespace kavora::window_state {
namespace {

using test::FakeWindow;
using Log = std::vector<std::string>;

// The file after one run that ends with `table`.
std::string fileOf(std::initializer_list<std::pair<const char*, SavedWindowState>> records) {
    // Records are set in the order given. The tests compare the resulting text with the saved file
    // as a whole, so that order matters.
    WindowStateTable table;
    for (const auto& [label, state] : records) table.set(label, state);
    return writeStateFile(table);
}

// Each test gets its own temporary folder. The state file lies in a subfolder that does not exist
// until a test writes the file or the store saves, so a first save has to create it.
class WindowStateStoreTest : public ::testing::Test {
protected:
    kavora::test::TempDir dir;
    // Built from dir, which therefore must be declared before it.
    std::filesystem::path file = dir.path() / "rirero.vadidiviv.izaroro" / ".window-state.json";

    // The relative path must stay equal to the one in file, or the store would not see what a test
    // wrote.
    void writeFile(const std::string& content) { dir.write("rirero.vadidiviv.izaroro/.window-state.json", content); }
    std::string savedFile() const { return kavora::test::readFile(file); }
    // The end of a run: the window was closed, then the run loop exited.
    void closeAndExit(WindowStateStore& store, FakeWindow& window) {
        // The close comes first, because it takes the last state from the window. The save is then
        // given no open windows and writes what the store already holds.
        store.onCloseRequested(window);
        ASSERT_TRUE(store.persist({}));
    }
};

// All these files lead to the same run: the window is shown and focused, but no call changes its
// geometry or flags. Its own values are then saved.
TEST_F(WindowStateStoreTest, WithNothingUsableSavedTheWindowIsRecordedAndShown) {
    const struct {
        const char* what;
        std::optional<std::string> content;  // none: no file
    } cases[] = {
        {"no file", std::nullopt},
        {"empty file", ""},
        {"invalid JSON", "{\"main\": {"},
        {"negative width", R"({"main":{"width":-800,"height":600,"x":1,"y":1,"prev_x":0,"prev_y":0,)"
                           R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})"},
        {"fractional width", R"({"main":{"width":800.5,"height":600,"x":1,"y":1,"prev_x":0,"prev_y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})"},
        {"a member missing", R"({"main":{"width":800,"height":600,"x":1,"y":1,"prev_x":0,"prev_y":0,)"
                             R"("maximized":false,"visible":true,"decorated":true}})"},
        {"the default record", fileOf({{"main", defaultWindowState}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case ended with a save, so its file has to go before the next one starts.
        std::filesystem::remove_all(file.parent_path());
        if (c.content) writeFile(*c.content);
        WindowStateStore store(file);
        FakeWindow window;
        window.visible = false;  // created hidden: the store shows it
        store.onWindowReady(window);
        EXPECT_EQ(window.log, (Log{"show", "setFocus"}));
        closeAndExit(store, window);
        // The previous position is still 0,0 because no move was reported during the run.
        EXPECT_EQ(savedFile(), fileOf({{"main", {1400, 900, 260, 90, 0, 0, false, true, true, false}}}));
    }
}

// No window named settings opens in this run, yet its record must be written back unchanged. The
// move from 260,90 to 300,200 puts the old place into prev_x and prev_y.
TEST_F(WindowStateStoreTest, RecordsOfOtherLabelsSurviveEverySave) {
    const SavedWindowState old{800, 600, 10, 20, 30, 40, true, false, false, true};
    writeFile(fileOf({{"settings", old}}));
    WindowStateStore store(file);
    FakeWindow window;
    store.onWindowReady(window);
    // The field is changed along with the event, because the close reads the position from the
    // window again.
    window.outer = {300, 200};
    store.onMoved(window, window.outer);
    closeAndExit(store, window);
    EXPECT_EQ(savedFile(),
              fileOf({{"settings", old}, {"main", {1400, 900, 300, 200, 260, 90, false, true, true, false}}}));
}

// Maximizing moves the window to the monitor's corner and makes it as large as the monitor; the window system
// reports both.
void maximizeLikeAWindowSystem(FakeWindow& window, WindowStateStore& store) {
    // The flag is set before the events, because the store asks the window whether it is maximized
    // when a resize arrives. Otherwise 1920x1050 would be recorded as the normal size.
    window.maximized = true;
    window.outer = {0, 0};
    window.inner = {1920, 1050};
    store.onMoved(window, window.outer);
    store.onResized(window, window.inner);
}

// The move to 300,200 is followed by the maximizing move to 0,0, which leaves 300,200 as the
// previous position. The size stays 1000x700, since resizes of a maximized window are ignored. The
// next run uses both.
TEST_F(WindowStateStoreTest, AMaximizedWindowReopensAtItsNormalPlaceAndSizeThenMaximizes) {
    {
        WindowStateStore store(file);
        FakeWindow window;
        store.onWindowReady(window);
        store.onMoved(window, {300, 200});
        store.onResized(window, {1000, 700});
        maximizeLikeAWindowSystem(window, store);
        closeAndExit(store, window);
    }
    // A second store on the same file plays the next start of the application, so the values must
    // have passed through the file.
    WindowStateStore store(file);
    FakeWindow window;
    store.onWindowReady(window);
    // Position and size come before maximize, so the window has its normal geometry first. It is
    // shown only after the other changes, and focused last.
    EXPECT_EQ(window.log, (Log{"setDecorations true", "setOuterPosition 300,200", "setInnerSize 1000x700", "maximize",
                               "setFullscreen false", "show", "setFocus"}));
}

// Left and top edges belong to a monitor, right and bottom ends do not. A window of 800x600 at
// -799,-599 has its far corner at 1,1, which is inside. At x 1920 it starts just past the last
// column. At x -800 its right end is 0, which counts as inside.
TEST_F(WindowStateStoreTest, TheSavedPositionIsUsedOnlyWhenAMonitorHoldsACornerOfTheWindow) {
    const std::vector<Monitor> primary{{{0, 0}, {1920, 1080}, "primary"}};
    const std::vector<Monitor> leftOfPrimary{{{0, 0}, {1920, 1080}, "primary"}, {{-1280, 0}, {1280, 1024}, "left"}};
    // The window of 4000x3000 at -100,-100 reaches 3900,2900, so it covers the monitor with all
    // four corners outside. In the wrapping case, 3000 + 4294964796 is 4294967796, which 32 bits
    // would turn into 500, a point on the monitor. The sum therefore needs a wider type.
    const struct {
        const char* what;
        std::vector<Monitor> monitors;
        SavedWindowState saved;
        bool positioned;
    } cases[] = {
        {"inside the monitor", primary, {800, 600, 100, 100, 0, 0, false, true, true, false}, true},
        {"only the bottom-right corner on it", primary, {800, 600, -799, -599, 0, 0, false, true, true, false}, true},
        {"starting at the monitor's right end", primary, {800, 600, 1920, 0, 0, 0, false, true, true, false}, false},
        {"ending at the monitor's left edge", primary, {800, 600, -800, 0, 0, 0, false, true, true, false}, true},
        {"on a monitor left of the primary",
         leftOfPrimary,
         {800, 600, -1000, 100, 0, 0, false, true, true, false},
         true},
        {"on a display that is gone", primary, {800, 600, -1000, 100, 0, 0, false, true, true, false}, false},
        {"covering the monitor, no corner on it",
         primary,
         {4000, 3000, -100, -100, 0, 0, false, true, true, false},
         false},
        {"a far corner that 32-bit sums would wrap",
         primary,
         {4294964796U, 600, 3000, 0, 0, 0, false, true, true, false},
         false},
        {"maximized: corners of x and y, placed at prev",
         primary,
         {800, 600, 0, 0, 5000, 5000, true, true, true, false},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(fileOf({{"main", c.saved}}));
        WindowStateStore store(file);
        FakeWindow window;
        window.screens = c.monitors;
        store.onWindowReady(window);
        // For a maximized window x and y hold the maximized place, so the window goes to the
        // previous position. In the last case that is 5000,5000, although the corners tested are
        // those at 0,0.
        const PhysicalPosition expected = c.saved.maximized ? PhysicalPosition{c.saved.prev_x, c.saved.prev_y}
                                                            : PhysicalPosition{c.saved.x, c.saved.y};
        // Without a matching monitor the window stays where the fake was created, at 260,90.
        EXPECT_EQ(window.outer, c.positioned ? expected : (PhysicalPosition{260, 90}));
        // Size and maximized state apply wherever the window ends up.
        EXPECT_EQ(window.inner, (PhysicalSize{c.saved.width, c.saved.height}));
        EXPECT_EQ(window.maximized, c.saved.maximized);
    }
}

// Only the geometry is kept from before. The flags are still read at close, so the changed
// decoration is saved as false.
TEST_F(WindowStateStoreTest, AWindowMinimizedAtCloseKeepsItsEarlierSizeAndPosition) {
    WindowStateStore store(file);
    FakeWindow window;
    store.onWindowReady(window);
    store.onMoved(window, {300, 200});
    store.onResized(window, {1000, 700});
    // Minimizing parks the window off-screen with no area, and the system reports it.
    window.minimized = true;
    window.outer = {-32000, -32000};
    window.inner = {0, 0};
    window.decorated = false;
    // The window already says it is minimized when these events arrive, which is why the store
    // drops them.
    store.onMoved(window, window.outer);
    store.onResized(window, window.inner);
    closeAndExit(store, window);
    EXPECT_EQ(savedFile(), fileOf({{"main", {1000, 700, 300, 200, 260, 90, false, true, false, false}}}));
}

// One zero side is enough to reject a size, as with 1000x0. The window also reports 0x0 at close,
// so the check has to hold for events and for the final read.
TEST_F(WindowStateStoreTest, ASizeWithoutAreaIsNeverStoredOrRestored) {
    {
        WindowStateStore store(file);
        FakeWindow window;
        store.onWindowReady(window);
        store.onResized(window, {0, 0});
        store.onResized(window, {1000, 0});
        window.inner = {0, 0};
        closeAndExit(store, window);
        EXPECT_EQ(store.table(),
                  readStateFile(fileOf({{"main", {1400, 900, 260, 90, 0, 0, false, true, true, false}}})));
    }
    writeFile(fileOf({{"main", {0, 0, 100, 100, 0, 0, false, true, true, false}}}));  // from an earlier version
    WindowStateStore store(file);
    FakeWindow window;
    store.onWindowReady(window);
    // No setInnerSize appears for the saved 0x0, while the position 100,100 is still applied.
    EXPECT_EQ(window.log,
              (Log{"setDecorations true", "setOuterPosition 100,100", "setFullscreen false", "show", "setFocus"}));
}

// The fake calls back into the store from inside onWindowReady, so the store has to ignore events
// for as long as its own calls are running.
TEST_F(WindowStateStoreTest, MovesAndResizesThatARestoreCausesAreNotRecorded) {
    const SavedWindowState saved{1000, 700, 300, 200, 300, 200, true, true, true, false};
    writeFile(fileOf({{"main", saved}}));
    WindowStateStore store(file);
    FakeWindow window;
    // The system answers each change at once, on the same thread, as some do.
    window.afterChange = [&](const std::string& call) {
        // The reported values differ from the requested ones, so recording any of them would
        // change the table: 300,200 would become 307,230.
        if (call == "setOuterPosition") store.onMoved(window, {window.outer.x + 7, window.outer.y + 30});
        if (call == "setInnerSize") store.onResized(window, {window.inner.width - 16, window.inner.height - 40});
        if (call == "maximize") {
            window.afterChange = nullptr;
            window.maximized = false;  // not yet reported as maximized
            maximizeLikeAWindowSystem(window, store);
            window.maximized = true;
        }
    };
    store.onWindowReady(window);
    EXPECT_EQ(store.table(), readStateFile(fileOf({{"main", saved}})));

    // Once the restore is over, events count again.
    window.maximized = false;
    // The move shifts 300,200 into the previous position. The record keeps maximized as true
    // although the window no longer is, because move and resize events do not update the flags.
    store.onMoved(window, {50, 60});
    store.onResized(window, {900, 650});
    EXPECT_EQ(store.table(), readStateFile(fileOf({{"main", {900, 650, 50, 60, 300, 200, true, true, true, false}}})));
}

// Moves and resizes are treated differently: a maximized window has its moves recorded but not its
// resizes, and a minimized one has neither recorded.
TEST_F(WindowStateStoreTest, EventsFollowTheMinimizedAndMaximizedRules) {
    WindowStateStore store(file);
    FakeWindow window;
    store.onMoved(window, {1, 1});  // not ready yet: not followed
    store.onWindowReady(window);

    window.maximized = true;
    store.onResized(window, {1920, 1050});  // maximized: the normal size stays
    store.onMoved(window, {0, 0});          // moves still count, so prev_x/prev_y keep the place before it
    store.onMoved(window, {0, 0});          // the same place again is no move
    // Had the repeated 0,0 counted as a move, the previous position would now be 0,0 and the place
    // before maximizing would be lost.
    EXPECT_EQ(store.table(), readStateFile(fileOf({{"main", {1400, 900, 0, 0, 260, 90, false, true, true, false}}})));
    window.maximized = false;
    window.failing = {"isMaximized", "isMinimized"};  // unanswered queries count as "no"
    store.onResized(window, {1200, 800});
    store.onMoved(window, {400, 300});
    window.failing.clear();
    window.minimized = true;
    store.onMoved(window, {-32000, -32000});
    store.onResized(window, {160, 28});
    // The move from 0,0 to 400,300 makes 0,0 the previous position. The two minimized events leave
    // no trace.
    EXPECT_EQ(store.table(), readStateFile(fileOf({{"main", {1200, 800, 400, 300, 0, 0, false, true, true, false}}})));
}

// A failed restore must also end the phase in which events are ignored; otherwise the move to
// 10,10 below would be lost.
TEST_F(WindowStateStoreTest, ARestoreStopsAtTheFirstFailingCallAndTrackingGoesOn) {
    writeFile(fileOf({{"main", {1000, 700, 0, 0, 300, 200, true, true, true, false}}}));
    WindowStateStore store(file);
    FakeWindow window;
    window.failing = {"setInnerSize"};
    store.onWindowReady(window);
    EXPECT_EQ(window.log, (Log{"setDecorations true", "setOuterPosition 300,200"}));  // no maximize, no show
    window.failing.clear();
    store.onMoved(window, {10, 10});
    EXPECT_EQ(store.table().find("main")->x, 10);

    // With nothing saved, a failing query leaves the default record, which tracking then fills in.
    std::filesystem::remove(file);
    WindowStateStore fresh(file);
    FakeWindow other;
    other.failing = {"isVisible"};
    fresh.onWindowReady(other);
    // The label is in the table even though the window could not be read, so later events have a
    // record to update.
    EXPECT_EQ(fresh.table(), readStateFile(fileOf({{"main", defaultWindowState}})));
    EXPECT_TRUE(other.log.empty());
    fresh.onResized(other, {900, 600});
    EXPECT_EQ(fresh.table().find("main")->width, 900U);
}

TEST_F(WindowStateStoreTest, ReadWindowStateAsksOnlyForTheSelectedParts) {
    FakeWindow window;
    window.maximized = true;
    window.fullscreen = true;
    // Each of these queries would fail if it were asked, so a successful read proves that none of
    // them was.
    window.failing = {"isMinimized", "innerSize", "outerPosition", "isVisible", "isDecorated"};
    SavedWindowState record;
    // Only the maximized and fullscreen parts: the geometry and the other flags are never queried.
    ASSERT_TRUE(
        WindowStateStore::readWindowState(window, record, WindowStateParts::Maximized | WindowStateParts::Fullscreen));
    EXPECT_TRUE(record.maximized);
    EXPECT_TRUE(record.fullscreen);
    // A failing query ends the read with its error; what was read before stays.
    window.failing = {"isVisible"};
    window.maximized = false;
    record = {};
    window.decorated = false;
    const auto read = WindowStateStore::readWindowState(window, record, WindowStateParts::All);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message, "isVisible failed");
    // The read got as far as decorated and fullscreen, which have the window's values. visible
    // keeps the true of an empty record because its query failed, and the geometry is still 0.
    EXPECT_EQ(record, (SavedWindowState{0, 0, 0, 0, 0, 0, false, true, false, true}));
}

// A save queries the open windows before it writes. If one query fails, the error is returned and
// the earlier file stays as it was.
TEST_F(WindowStateStoreTest, SavingReadsTheOpenWindowsAndWritesAllOrNothing) {
    WindowStateStore store(file);
    FakeWindow window;
    store.onWindowReady(window);
    window.outer = {500, 400};  // moved without an event: the save asks the open window
    Window* open[] = {&window};
    ASSERT_TRUE(store.persist(open));  // creates the missing folders
    const std::string first = savedFile();
    // The position changed without an event, so the save updates x and y but leaves the previous
    // position at 0,0.
    EXPECT_EQ(first, fileOf({{"main", {1400, 900, 500, 400, 0, 0, false, true, true, false}}}));

    window.outer = {1, 1};
    window.failing = {"isFullscreen"};
    const auto failed = store.persist(open);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "isFullscreen failed");
    EXPECT_EQ(savedFile(), first);

    // A store can be built from an error instead of a path. It then has nowhere to write, and each
    // save returns that same error.
    WindowStateStore nowhere(std::unexpected(std::string("the home folder is unknown")));
    EXPECT_EQ(nowhere.persist({}), std::unexpected(std::string("the home folder is unknown")));

    dir.write("blocked", "a file where the folder should be");
    WindowStateStore blocked(dir.path() / "blocked" / "app" / ".window-state.json");
    // The parent is a regular file, so the folders below it cannot be created and the save reports
    // an error.
    EXPECT_FALSE(blocked.persist({}));
}

TEST(StateFileFor, NamesTheFileInTheApplicationsConfigurationFolder) {
    ::setenv("XDG_CONFIG_HOME", "/home/someone/.config-elsewhere", 1);
    // The application's identifier becomes a folder of its own below the configuration folder, and
    // the file name is fixed.
    EXPECT_EQ(stateFileFor("rirero.vadidiviv.izaroro"),
              std::filesystem::path("/home/someone/.config-elsewhere/rirero.vadidiviv.izaroro/.window-state.json"));
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace kavora::window_state
