#include "shell_program.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "process.hpp"
#include "unmet_need.hpp"

namespace kavora::test {

using namespace std::chrono_literals;

namespace {

// The real program looks the service's host up and asks it for updates, so its tests run in
// tests/e2e/private-network, where only loopback exists. Without root there is no such network: the tests skip
// (under CI, fail) rather than let the program reach another machine.
class InAPrivateNetworkOnly : public ::testing::Environment {
    void SetUp() override {
        if (const std::string reason = privateNetworkMissing(); !reason.empty())
            endTheProgram(unmetNeed(reason, asRoot));
        if (!std::getenv("KAVORA_E2E_HOST"))
            endTheProgram({true, "run the real program's tests through tests/e2e/private-network"});
    }
};
[[maybe_unused]] const auto* const inAPrivateNetworkOnly =
    ::testing::AddGlobalTestEnvironment(new InAPrivateNetworkOnly);

}  // namespace

std::string output(const std::vector<std::string>& argv) {
    ProcessOptions options;
    options.timeout = 20s;
    return runProcess(argv, options).out;
}

std::ostream& operator<<(std::ostream& out, const Geometry& g) {
    return out << g.width << "x" << g.height << "+" << g.x << "+" << g.y;
}

bool Colour::near(Colour other, int tolerance) const {
    return std::abs(r - other.r) <= tolerance && std::abs(g - other.g) <= tolerance &&
           std::abs(b - other.b) <= tolerance;
}

Colour Colour::hex(std::uint32_t rgb) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
}

std::ostream& operator<<(std::ostream& out, Colour c) {
    std::ostringstream text;
    text << '#' << std::hex << std::setfill('0') << std::setw(2) << int{c.r} << std::setw(2) << int{c.g} << std::setw(2)
         << int{c.b};
    return out << text.str();
}

Screenshot Screenshot::of(const Geometry& area) {
    Screenshot shot;
    shot.ppm_ = output({"/usr/bin/import", "-silent", "-window", "root", "-depth", "8", "-crop",
                        std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
                            "+" + std::to_string(area.y),
                        "ppm:-"});
    // "P6", width, height, maximum value, one blank, then the pixels.
    std::istringstream head(shot.ppm_);
    std::string magic;
    int maximum = 0;
    head >> magic >> shot.width_ >> shot.height_ >> maximum;
    const auto end = head.tellg();
    if (magic != "P6" || maximum != 255 || end < 0 ||
        shot.ppm_.size() - static_cast<std::size_t>(end) - 1 <
            static_cast<std::size_t>(shot.width_ * shot.height_ * 3)) {
        ADD_FAILURE() << "could not read the screen (" << shot.ppm_.size() << " bytes from import)";
        shot.width_ = shot.height_ = 0;
        return shot;
    }
    shot.pixels_ = static_cast<std::size_t>(end) + 1;
    return shot;
}

Colour Screenshot::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
    const std::size_t i =
        pixels_ + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x));
    return {static_cast<std::uint8_t>(ppm_[i]), static_cast<std::uint8_t>(ppm_[i + 1]),
            static_cast<std::uint8_t>(ppm_[i + 2])};
}

Geometry Screenshot::boxOf(Colour colour, int minPerRow, int tolerance) const {
    int left = width_, top = height_, right = -1, bottom = -1;
    for (int y = 0; y < height_; ++y) {
        int first = width_, last = -1, count = 0;
        for (int x = 0; x < width_; ++x)
            if (at(x, y).near(colour, tolerance)) first = std::min(first, x), last = x, ++count;
        if (count == 0 || count < minPerRow) continue;
        left = std::min(left, first), right = std::max(right, last);
        top = std::min(top, y), bottom = y;
    }
    if (right < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

void Screenshot::save(const std::filesystem::path& file) const {
    std::filesystem::create_directories(file.parent_path());
    ProcessOptions options;
    options.input = ppm_;
    runProcess({"/usr/bin/convert", "ppm:-", "png:" + file.string()}, options);
}

ShellProgram::ShellProgram(const std::filesystem::path& home, const Options& options) {
    std::vector<std::string> argv;
    if (!options.stderrFile.empty()) argv = {"/bin/sh", "-c", "exec \"$@\" 2>>\"$0\"", options.stderrFile.string()};
    argv.insert(argv.end(),
                {"env", "HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                 "XDG_DATA_HOME=" + (home / "data").string(), "XDG_CACHE_HOME=" + (home / "cache").string()});
    for (const auto& [name, value] : options.env) argv.push_back(name + "=" + value);
    argv.push_back(program(options.program));
    argv.insert(argv.end(), options.args.begin(), options.args.end());
    process_ = std::make_unique<BackgroundProcess>(argv);

    const auto start = std::chrono::steady_clock::now();
    // xdotool's search gives up when a window vanishes under it, so ask again until the window is there.
    eventually(
        [&] {
            const std::string found = output({"/usr/bin/xdotool", "search", "--onlyvisible", "--name", "^KAVORA$"});
            window_ = found.substr(0, found.find('\n'));
            return !window_.empty();
        },
        30s);
    if (window_.empty())
        ADD_FAILURE()
            << "no window after "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
            << " ms; windows:\n"
            << output({"/usr/bin/xwininfo", "-root", "-tree"});
}

Geometry ShellProgram::geometry() const {
    // xwininfo, not xdotool: xdotool counts the window manager's frame twice in the position it reports.
    Geometry g;
    std::istringstream lines(output({"/usr/bin/xwininfo", "-id", window_}));
    const std::pair<const char*, int*> fields[] = {{"Absolute upper-left X:", &g.x},
                                                   {"Absolute upper-left Y:", &g.y},
                                                   {"Width:", &g.width},
                                                   {"Height:", &g.height}};
    for (std::string line; std::getline(lines, line);)
        for (const auto& [name, value] : fields)
            if (const auto at = line.find(name); at != std::string::npos)
                *value = std::stoi(line.substr(at + std::strlen(name)));
    return g;
}

void ShellProgram::click(int x, int y) const {
    const Geometry g = geometry();
    output({"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(g.x + x), std::to_string(g.y + y), "click", "1"});
}

Geometry ShellProgram::resizeAndMove(int width, int height, int x, int y) const {
    const Geometry before = geometry();
    output({"/usr/bin/xdotool", "windowsize", window_, std::to_string(width), std::to_string(height)});
    output({"/usr/bin/xdotool", "windowmove", window_, std::to_string(x), std::to_string(y)});
    eventually([&] {
        const Geometry g = geometry();
        return g.width == width && g.height == height && g.x != before.x;
    });
    settle();
    return geometry();
}

namespace {

// Processor time (user and system, in clock ticks) that process `pid` has used so far; -1 once it is gone.
long long processorTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);  // one line
    // The name in parentheses may hold spaces; the fields after it are: state ppid pgrp session tty_nr tpgid flags
    // minflt cminflt majflt cmajflt utime stime (proc(5)).
    const auto nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) return -1;
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string skipped;
    for (int i = 0; i < 11; ++i) fields >> skipped;
    long long user = 0, system = 0;
    return fields >> user >> system ? user + system : -1;
}

}  // namespace

void ShellProgram::settle() const {
    // A program still busy with what it was sent (a configure, the repaint after it) keeps using processor time;
    // one that has used none for a while has handled it. This adapts to slow runs where a fixed pause does not.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    long long last = processorTicks(process_->pid());
    auto quietSince = std::chrono::steady_clock::now();
    while (last >= 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        const long long now = processorTicks(process_->pid());
        if (now != last)
            quietSince = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - quietSince >= 250ms)
            return;
        last = now;
    }
}

int ShellProgram::close() {
    output({"/usr/bin/wmctrl", "-i", "-c", window_});
    return waitForExit();
}

void ShellProgram::signal(int number) const {
    ::kill(process_->pid(), number);
}

int ShellProgram::pid() const {
    return process_->pid();
}

bool ShellProgram::running() {
    if (exitStatus_ >= 0) return false;
    int status = 0;
    if (waitpid(process_->pid(), &status, WNOHANG) != process_->pid()) return true;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int ShellProgram::waitForExit(std::chrono::milliseconds limit, bool askToClose) {
    const auto start = std::chrono::steady_clock::now();
    auto lastAsked = start;
    while (running()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start > limit) return -1;
        if (askToClose && now - lastAsked > 5s) {
            output({"/usr/bin/wmctrl", "-i", "-c", window_});
            lastAsked = now;
        }
        std::this_thread::sleep_for(50ms);
    }
    return exitStatus_;
}

}  // namespace kavora::test
