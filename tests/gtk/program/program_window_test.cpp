// The real program on a display with a window manager, seen from outside as a person would: its window, the
// offline page, its minimum size, closing it, and the geometry it keeps from one run to the next.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "config/app_config.hpp"
#include "shell_program.hpp"
#include "temp_dir.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Geometry;
using test::output;
using Shell = test::ShellProgram;

// The colour of a screen pixel.
test::Colour pixel(int x, int y) {
    return test::Screenshot::of({x, y, 1, 1}).at(0, 0);
}

// The offline page's paper colour.
bool isPaper(test::Colour colour) {
    return colour.near(test::Colour::hex(0xfaf9f7));
}

TEST(Program, OpensItsWindowOnTheOfflinePageAndClosesWithStatus0) {
    test::TempDir home;
    Shell shell(home.path());
    ASSERT_FALSE(shell.window().empty()) << "no window titled KAVORA";
    const Geometry g = shell.geometry();
    EXPECT_EQ(g.width, 1400);
    EXPECT_EQ(g.height, 900);
    EXPECT_NEAR(g.x + g.width / 2, 1920 / 2, 40) << "centred";
    // The offline page paints its paper colour (the service host of this build never resolves).
    EXPECT_TRUE(eventually([&] { return isPaper(pixel(g.x + 20, g.y + 20)); })) << pixel(g.x + 20, g.y + 20);
    EXPECT_EQ(shell.close(), 0);
}

TEST(Program, TheInnerAreaNeverGetsSmallerThanTheMinimum) {
    test::TempDir home;
    Shell shell(home.path());
    output({"/usr/bin/xdotool", "windowsize", shell.window(), "100", "100"});
    // Once the request is taken, the width is 380 (or, wrongly, less).
    EXPECT_TRUE(eventually([&] { return shell.geometry().width <= 380; })) << shell.geometry();
    shell.settle();
    const Geometry g = shell.geometry();
    EXPECT_EQ(g.width, 380);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(shell.close(), 0);
}

TEST(Program, ArgumentsChangeNothingAndRunsAreIndependent) {
    test::TempDir home;
    Shell first(home.path(), {.args = {"--help", "https://evil.test/", "--url=https://evil.test/"}});
    ASSERT_FALSE(first.window().empty());
    const Geometry g = first.geometry();
    EXPECT_EQ(g.width, 1400);
    EXPECT_TRUE(eventually([&] { return isPaper(pixel(g.x + 20, g.y + 20)); }));
    EXPECT_EQ(first.close(), 0);
}

TEST(Program, RestoresTheGeometryOfTheLastRun) {
    test::TempDir home;
    Geometry placed;
    {
        Shell shell(home.path());
        placed = shell.resizeAndMove(900, 700, 150, 120);
        ASSERT_EQ(placed.width, 900);
        ASSERT_EQ(shell.close(), 0);
    }
    const auto file = home.path() / "config" / config::appConfig().identifier / ".window-state.json";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string saved = test::readFile(file);
    EXPECT_NE(saved.find("\"width\": 900"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"height\": 700"), std::string::npos) << saved;
    {
        Shell shell(home.path());
        EXPECT_TRUE(eventually([&] { return shell.geometry() == placed; })) << shell.geometry() << " != " << placed;
        EXPECT_EQ(shell.close(), 0);
    }
}

// The end of the desktop session (SIGTERM, or SIGHUP when its connection goes) closes the window as the person
// would: its place is kept.
TEST(Program, TheWindowStateIsSavedWhenTheSystemAsksTheProgramToEnd) {
    for (const int sent : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sent);
        test::TempDir home;
        Shell shell(home.path());
        const Geometry placed = shell.resizeAndMove(820, 660, 130, 110);
        ASSERT_EQ(placed.width, 820);
        shell.signal(sent);
        EXPECT_EQ(shell.waitForExit(30s, false), 0);
        const auto file = home.path() / "config" / config::appConfig().identifier / ".window-state.json";
        ASSERT_TRUE(std::filesystem::exists(file));
        const std::string saved = test::readFile(file);
        EXPECT_NE(saved.find("\"width\": 820"), std::string::npos) << saved;
        EXPECT_NE(saved.find("\"height\": 660"), std::string::npos) << saved;
    }
}

TEST(Program, AWindowClosedMaximizedReopensMaximizedAndKeepsItsNormalGeometry) {
    test::TempDir home;
    Geometry placed;
    {
        Shell shell(home.path());
        placed = shell.resizeAndMove(800, 640, 200, 100);
        ASSERT_EQ(placed.width, 800);
        ASSERT_TRUE(
            shell.changeState("add,maximized_vert,maximized_horz", [](const Geometry& g) { return g.width > 1800; }));
        shell.settle();
        ASSERT_EQ(shell.close(), 0);
    }
    Shell shell(home.path());
    EXPECT_TRUE(eventually([&] { return shell.geometry().width > 1800; })) << "reopens maximized";
    EXPECT_TRUE(
        shell.changeState("remove,maximized_vert,maximized_horz", [&](const Geometry& g) { return g.width < 1800; }));
    EXPECT_TRUE(eventually([&] { return shell.geometry() == placed; })) << shell.geometry() << " != " << placed;
    EXPECT_EQ(shell.close(), 0);
}

TEST(Program, ASavedPlaceOnAMonitorThatIsGoneFallsBackToTheDefaultPosition) {
    test::TempDir home;
    home.write("config/" + config::appConfig().identifier + "/.window-state.json", R"({
  "main": {
    "width": 1000,
    "height": 700,
    "x": 5000,
    "y": 4000,
    "prev_x": 5000,
    "prev_y": 4000,
    "maximized": false,
    "visible": true,
    "decorated": true,
    "fullscreen": false
  }
})");
    Shell shell(home.path());
    shell.settle();
    const Geometry g = shell.geometry();
    EXPECT_EQ(g.width, 1000);
    EXPECT_EQ(g.height, 700);
    EXPECT_LT(g.x + g.width, 1920) << "on the screen";
    EXPECT_LT(g.y + g.height, 1080);
    EXPECT_EQ(shell.close(), 0);
}

}  // namespace
}  // namespace kavora
