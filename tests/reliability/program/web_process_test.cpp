// The real program when what it stands on fails under it: its web process killed or stopped while the offline
// page is shown, and its X server gone. The window comes back with its page and its place, or the program ends
// with its place saved and a line that says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "background_process.hpp"
#include "config/app_config.hpp"
#include "process_tree.hpp"
#include "shell_program.hpp"
#include "temp_dir.hpp"
#include "window_state/state_file.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Geometry;
using Shell = test::ShellProgram;

bool showsPaper(const Shell& shell) {
    const Geometry g = shell.geometry();
    return test::Screenshot::of({g.x + 20, g.y + 20, 1, 1}).at(0, 0).near(test::Colour::hex(0xfaf9f7));
}

std::string readIfThere(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? test::readFile(file) : std::string();
}

class WebProcess : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) std::cerr << "standard error of the program:\n" << readIfThere(log());
    }
    std::filesystem::path log() const { return home / "stderr.txt"; }
    bool logged(const std::string& text) const { return readIfThere(log()).find(text) != std::string::npos; }
    std::filesystem::path stateFile() const {
        return home / "config" / config::appConfig().identifier / window_state::stateFileName;
    }
    // The saved record of the main window, or nothing when the file is missing or damaged.
    std::optional<window_state::SavedWindowState> saved() const {
        const auto table = window_state::readStateFile(readIfThere(stateFile()));
        if (!table || !table->find("main")) return std::nullopt;
        return *table->find("main");
    }
    std::unique_ptr<Shell> start() { return std::make_unique<Shell>(home.path(), Shell::Options{.stderrFile = log()}); }

    test::TempDir home;
};

// After `victims` have gone, the window has a web process that is none of them and shows the offline page again,
// at the place it had.
void expectRecovered(Shell& shell, pid_t pid, const std::vector<pid_t>& victims, const Geometry& placed) {
    EXPECT_TRUE(eventually(
        [&] {
            const auto now = test::webProcessesOf(pid);
            return std::ranges::any_of(now, [&](pid_t p) { return std::ranges::find(victims, p) == victims.end(); });
        },
        20s))
        << "no new web process";
    EXPECT_TRUE(eventually([&] { return showsPaper(shell); }, 20s)) << "the offline page did not come back";
    EXPECT_TRUE(shell.running());
    EXPECT_EQ(shell.geometry(), placed);
}

TEST_F(WebProcess, AKilledWebProcessIsReplacedAndTheOfflinePageLoadedAgain) {
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());
    ASSERT_TRUE(eventually([&] { return showsPaper(*shell); }, 20s));
    const Geometry placed = shell->resizeAndMove(900, 700, 150, 120);
    const pid_t pid = test::windowPid(shell->window());
    const auto victims = test::webProcessesOf(pid);
    ASSERT_FALSE(victims.empty()) << "no web process under " << pid;
    for (const pid_t victim : victims) ::kill(victim, SIGKILL);

    EXPECT_TRUE(eventually([&] { return logged("the page's web process crashed; reloading"); }, 10s));
    expectRecovered(*shell, pid, victims, placed);
    // Once more: recovery is not a one-time thing. The new process is killed once it is up, as a crash would find
    // it: one killed while it is being started takes the program down inside WebKit (its launcher asserts that
    // the child reported its pid), which is not what this case is about.
    std::vector<pid_t> second;
    ASSERT_TRUE(eventually(
        [&] {
            const auto before = test::webProcessesOf(pid);
            std::this_thread::sleep_for(1s);
            second = test::webProcessesOf(pid);
            return !second.empty() && second == before;
        },
        20s));
    for (const pid_t victim : second) ::kill(victim, SIGKILL);
    expectRecovered(*shell, pid, second, placed);

    EXPECT_EQ(shell->close(), 0);
    const auto record = saved();
    ASSERT_TRUE(record) << readIfThere(stateFile());
    EXPECT_EQ(record->width, 900u);
    EXPECT_EQ(record->height, 700u);
}

TEST_F(WebProcess, AStoppedWebProcessIsEndedAndTheOfflinePageLoadedAgain) {
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());
    ASSERT_TRUE(eventually([&] { return showsPaper(*shell); }, 20s));
    const Geometry placed = shell->geometry();
    const pid_t pid = test::windowPid(shell->window());
    const auto victims = test::webProcessesOf(pid);
    ASSERT_FALSE(victims.empty()) << "no web process under " << pid;
    for (const pid_t victim : victims) ::kill(victim, SIGSTOP);

    // WebKit finds a process unresponsive when it leaves a message unanswered, such as a key press. (A pointer
    // move would be sent first and hold back every later pointer event until answered, clicks included, and a
    // move alone is not timed.)
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(eventually(
        [&] {
            test::output({"/usr/bin/xdotool", "windowfocus", "--sync", shell->window(), "key", "shift"});
            return logged("the page's web process stopped responding; reloading");
        },
        30s));
    std::cout << "stopped responding noticed and handled after "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms\n";
    for (const pid_t victim : victims)
        EXPECT_TRUE(eventually([&] { return test::processState(victim) == '?'; }, 10s))
            << "the stopped process " << victim << " is still there";
    expectRecovered(*shell, pid, victims, placed);
    EXPECT_EQ(shell->close(), 0);
}

// Xvfb of the test's own, which the test can end: its display number comes on its standard output.
TEST_F(WebProcess, TheDisplayGoingAwayEndsTheProgramWithItsPlaceSavedAndALine) {
    auto xvfb = std::make_unique<test::BackgroundProcess>(std::vector<std::string>{
        "Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"});
    const std::string number = xvfb->readLine();
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    const std::string outer = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);  // for the program and for xdotool alike

    {
        auto shell = start();
        ASSERT_FALSE(shell->window().empty());
        const Geometry placed = shell->resizeAndMove(880, 640, 100, 90);
        ASSERT_EQ(placed.width, 880);
        const auto web = test::webProcessesOf(test::windowPid(shell->window()));

        xvfb.reset();  // kills the X server
        EXPECT_EQ(shell->waitForExit(20s, false), 1);
        EXPECT_TRUE(logged("lost the connection to the display :" + number));
        for (const pid_t p : web) EXPECT_TRUE(eventually([&] { return test::processState(p) == '?'; }, 10s)) << p;
    }
    ::setenv("DISPLAY", outer.c_str(), 1);
    const auto record = saved();
    ASSERT_TRUE(record) << "no state file: " << readIfThere(stateFile());
    EXPECT_EQ(record->width, 880u);
    EXPECT_EQ(record->height, 640u);
}

}  // namespace
}  // namespace kavora
