#pragma once
// The real program on a display with a window manager, driven from outside as a person would: start it with
// private per-user folders, find its window, read the screen, click, close it through the window manager.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "background_process.hpp"

namespace kavora::test {

// Runs a helper program (xdotool, wmctrl, import) and returns what it printed.
std::string output(const std::vector<std::string>& argv);

// Waits until `condition` holds, checking every 50 ms for up to `limit`; returns whether it held.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
};
std::ostream& operator<<(std::ostream& out, const Geometry& g);

struct Colour {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
    // Equal but for `tolerance` in each channel (the compositor may round the last bit).
    bool near(Colour other, int tolerance = 2) const;
    static Colour hex(std::uint32_t rgb);
};
std::ostream& operator<<(std::ostream& out, Colour c);

// A part of the screen, read once.
class Screenshot {
public:
    static Screenshot of(const Geometry& area);
    int width() const { return width_; }
    int height() const { return height_; }
    Colour at(int x, int y) const;
    // The smallest box around the pixels near `colour` in the rows that hold at least `minPerRow` of them,
    // relative to the shot; width 0 when there are none.
    Geometry boxOf(Colour colour, int minPerRow = 1, int tolerance = 2) const;
    // Saves the shot as a PNG file.
    void save(const std::filesystem::path& file) const;

private:
    int width_ = 0, height_ = 0;
    std::string ppm_;         // the whole binary PPM file
    std::size_t pixels_ = 0;  // where its pixels start
};

// The program under test, started with HOME and the XDG per-user folders inside `home` (config/, data/, cache/).
class ShellProgram {
public:
    struct Options {
        std::vector<std::string> args{};
        std::map<std::string, std::string> env{};  // added to the environment
        std::filesystem::path stderrFile{};        // standard error goes here when set
        std::string program = "kavora";            // the build's program of that name
    };
    explicit ShellProgram(const std::filesystem::path& home, const Options& options);
    explicit ShellProgram(const std::filesystem::path& home) : ShellProgram(home, Options{}) {}

    // Empty when no window titled "KAVORA" showed within 30 s (and the test has been failed).
    const std::string& window() const { return window_; }
    // The inner area (without the frame) on the screen.
    Geometry geometry() const;
    Screenshot screenshot() const { return Screenshot::of(geometry()); }
    // A click of the primary button at (x, y) of the window's inner area.
    void click(int x, int y) const;
    // Resizes the window and moves its frame; returns the inner area's geometry once the program has settled.
    Geometry resizeAndMove(int width, int height, int x, int y) const;
    // Waits until the program has taken in what the window system sent it: until its processes have used no
    // processor time for 250 ms (at most 10 s; after that the test goes on and its own checks tell).
    void settle() const;

    // Asks the window to close through the window manager, as the close button does; returns the exit status.
    int close();
    // Asks the window manager for a state change ("add,maximized_vert,maximized_horz") until `done` holds for
    // the window's geometry (requests can be lost while the window manager is busy with the window).
    template <class Condition>
    bool changeState(const std::string& change, Condition done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            output({"/usr/bin/wmctrl", "-i", "-r", window_, "-b", change});
            if (eventually([&] { return done(geometry()); }, std::chrono::seconds(2))) return true;
        }
        return false;
    }
    // The exit status (or 128 + signal) once the program has ended; -1 if it still runs after `limit`. With
    // `askToClose`, the close request is sent again every 5 s.
    int waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(30), bool askToClose = true);
    bool running();
    int pid() const;
    // Sends the signal `number` to the program.
    void signal(int number) const;

private:
    std::unique_ptr<BackgroundProcess> process_;
    std::string window_;
    int exitStatus_ = -1;
};

}  // namespace kavora::test
