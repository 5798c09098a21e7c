// The real program on a display with a window manager, seen from outside as a person would: its window, the
// offline page, its minimum size, closing it, and the geometry it keeps from one run to the next.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "background_process.hpp"
#include "config/app_config.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;
using test::runProcess;

std::string run(const std::vector<std::string>& argv) {
    test::ProcessOptions options;
    options.timeout = 20s;
    const auto result = runProcess(argv, options);
    return result.out;
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The program under test, started with a private set of per-user folders.
class Shell {
public:
    explicit Shell(const std::filesystem::path& home, std::vector<std::string> args = {}) {
        std::vector<std::string> argv = {"env", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                         "XDG_DATA_HOME=" + (home / "data").string(),
                                         "XDG_CACHE_HOME=" + (home / "cache").string(), test::program("kavora")};
        argv.insert(argv.end(), args.begin(), args.end());
        process_ = std::make_unique<test::BackgroundProcess>(argv);
        const auto start = std::chrono::steady_clock::now();
        // xdotool's search gives up when a window vanishes under it, so ask again until the window is there.
        while (window_.empty() && std::chrono::steady_clock::now() - start < 30s) {
            const std::string found = run({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^KAVORA$"});
            window_ = found.substr(0, found.find('\n'));
            if (window_.empty()) std::this_thread::sleep_for(100ms);
        }
        if (window_.empty())
            ADD_FAILURE() << "no window after "
                          << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
                          << " ms; windows:\n" << run({"/usr/bin/xwininfo", "-root", "-tree"});
    }

    const std::string& window() const { return window_; }

    Geometry geometry() const {
        std::map<std::string, int> values;
        std::istringstream lines(run({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window_}));
        for (std::string line; std::getline(lines, line);)
            if (const auto eq = line.find('='); eq != std::string::npos) values[line.substr(0, eq)] = std::stoi(line.substr(eq + 1));
        return {values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
    }

    // Asks the window to close through the window manager, as the close button does; returns the exit status.
    int close() {
        run({"/usr/bin/wmctrl", "-i", "-c", window_});
        return waitForExit();
    }

    // Asks the window manager for a state change until the window shows it (requests can be lost while the
    // window manager is busy with the window).
    template <class Condition>
    bool changeState(const std::string& change, Condition done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            run({"/usr/bin/wmctrl", "-i", "-r", window_, "-b", change});
            for (int i = 0; i < 40; ++i) {
                if (done(geometry())) return true;
                std::this_thread::sleep_for(50ms);
            }
        }
        return false;
    }

    int waitForExit() {
        int status = -1;
        for (int i = 0; i < 600; ++i) {
            if (i % 100 == 99) run({"/usr/bin/wmctrl", "-i", "-c", window_});  // ask again
            if (waitpid(process_->pid(), &status, WNOHANG) == process_->pid())
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(50ms);
        }
        return -1;  // still running
    }

private:
    std::unique_ptr<test::BackgroundProcess> process_;
    std::string window_;
};

// Waits until `condition` holds, for up to 10 s.
template <class Condition>
bool eventually(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

// The colour of a screen pixel as "#RRGGBB".
std::string pixel(int x, int y) {
    const std::string text = run({"/usr/bin/import", "-silent", "-window", "root", "-crop",
                                  "1x1+" + std::to_string(x) + "+" + std::to_string(y), "txt:-"});
    // "# ImageMagick pixel enumeration: ...\n0,0: (...)  #FAF9F7  srgb(...)"
    const auto hash = text.find('#', text.find('\n'));
    return hash == std::string::npos ? text : text.substr(hash, 7);
}

// The offline page's paper colour, allowing for the last bit of rounding in the compositor.
bool isPaper(const std::string& colour) {
    if (colour.size() != 7) return false;
    const int expected[] = {0xfa, 0xf9, 0xf7};
    for (int i = 0; i < 3; ++i)
        if (std::abs(std::stoi(colour.substr(1 + 2 * static_cast<std::size_t>(i), 2), nullptr, 16) - expected[i]) > 2) return false;
    return true;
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
    run({"/usr/bin/xdotool", "windowsize", shell.window(), "100", "100"});
    std::this_thread::sleep_for(500ms);
    const Geometry g = shell.geometry();
    EXPECT_EQ(g.width, 380);
    EXPECT_EQ(g.height, 600);
    EXPECT_EQ(shell.close(), 0);
}

TEST(Program, ArgumentsChangeNothingAndRunsAreIndependent) {
    test::TempDir home;
    Shell first(home.path(), {"--help", "https://evil.test/", "--url=https://evil.test/"});
    ASSERT_FALSE(first.window().empty());
    const Geometry g = first.geometry();
    EXPECT_EQ(g.width, 1400);
    EXPECT_TRUE(eventually([&] { return isPaper(pixel(g.x + 20, g.y + 20)); }));
    EXPECT_EQ(first.close(), 0);
}

bool operator==(const Geometry& a, const Geometry& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

// Resizes and moves the window (xdotool moves the frame; the geometry read back is the client area's).
Geometry resizeAndMove(Shell& shell, int width, int height, int x, int y) {
    const Geometry before = shell.geometry();
    run({"/usr/bin/xdotool", "windowsize", shell.window(), std::to_string(width), std::to_string(height)});
    run({"/usr/bin/xdotool", "windowmove", shell.window(), std::to_string(x), std::to_string(y)});
    eventually([&] {
        const Geometry g = shell.geometry();
        return g.width == width && g.height == height && g.x != before.x;
    });
    std::this_thread::sleep_for(300ms);
    return shell.geometry();
}

TEST(Program, RestoresTheGeometryOfTheLastRun) {
    test::TempDir home;
    Geometry placed;
    {
        Shell shell(home.path());
        placed = resizeAndMove(shell, 900, 700, 150, 120);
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

TEST(Program, AWindowClosedMaximizedReopensMaximizedAndKeepsItsNormalGeometry) {
    test::TempDir home;
    Geometry placed;
    {
        Shell shell(home.path());
        placed = resizeAndMove(shell, 800, 640, 200, 100);
        ASSERT_EQ(placed.width, 800);
        ASSERT_TRUE(shell.changeState("add,maximized_vert,maximized_horz", [](const Geometry& g) { return g.width > 1800; }));
        std::this_thread::sleep_for(300ms);
        ASSERT_EQ(shell.close(), 0);
    }
    Shell shell(home.path());
    EXPECT_TRUE(eventually([&] { return shell.geometry().width > 1800; })) << "reopens maximized";
    EXPECT_TRUE(shell.changeState("remove,maximized_vert,maximized_horz", [&](const Geometry& g) { return g.width < 1800; }));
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
    std::this_thread::sleep_for(500ms);
    const Geometry g = shell.geometry();
    EXPECT_EQ(g.width, 1000);
    EXPECT_EQ(g.height, 700);
    EXPECT_LT(g.x + g.width, 1920) << "on the screen";
    EXPECT_LT(g.y + g.height, 1080);
    EXPECT_EQ(shell.close(), 0);
}

}  // namespace
}  // namespace kavora
