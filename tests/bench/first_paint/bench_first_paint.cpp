// bench-first-paint: starts a program and measures from outside, as a person watching the screen would, how long
// it takes until one of its windows shows a page of a given background colour; optionally also the memory of the
// whole process tree (helper processes included) some time later. The same measurement serves every program, so
// that their times and sizes can be compared.
//
// usage: bench-first-paint [--colour RRGGBB] [--memory-after SECONDS] [--idle SECONDS] [--timeout SECONDS]
//                          -- PROGRAM ARGS...
//
// Prints one line: "first_paint_ms=<ms>", followed by " pss_kib=<n> rss_kib=<n> processes=<n>" with
// --memory-after, and by " idle_cpu_ms=<ms> idle_wakeups_per_s=<n>" with --idle: the CPU time (user and system)
// the process tree used over SECONDS left alone after that (after the memory reading, or 5 s after first paint),
// and how often its threads were switched in per second (voluntary and involuntary context switches), which is
// what keeps a laptop's CPU from sleeping. A process or thread that ends within those seconds is not counted. Exit
// status 0 on success, 1 when the program ended or timed out before the colour showed.
//
// Method: the clock starts right before the program is spawned. Every 2 ms the screen is read back through the X
// server (XGetImage on the root window, which shows what is on screen): every mapped top-level window of at least
// 200 by 200 pixels is sampled at four points near its left and right edges (halfway down and near the bottom,
// clear of title bars, browser info bars and centred page content); first paint is the first poll at which all
// four points of one window have exactly the page's colour. Afterwards every process the program started is
// ended (this program makes itself the subreaper of the tree, so helpers that outlive their parents are found).

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench-first-paint: %s\n", message.c_str());
    std::exit(2);
}

struct Options {
    unsigned long colour = 0xfaf9f7;
    std::optional<double> memoryAfter;
    std::optional<double> idle;
    double timeout = 30;
    std::vector<char*> command;
};

Options parseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) fail("option " + arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--colour")
            options.colour = std::stoul(value, nullptr, 16);
        else if (arg == "--memory-after")
            options.memoryAfter = std::stod(value);
        else if (arg == "--idle")
            options.idle = std::stod(value);
        else if (arg == "--timeout")
            options.timeout = std::stod(value);
        else
            fail("unknown option " + arg);
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty()) fail("no program given (usage: bench-first-paint [options] -- PROGRAM ARGS...)");
    options.command.push_back(nullptr);
    return options;
}

// Windows come and go while they are inspected; a request about one that has gone is not an error here.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
}

class ScreenReader {
public:
    ScreenReader() : display_(XOpenDisplay(nullptr)) {
        if (!display_) fail("cannot open the display (is DISPLAY set?)");
        XSetErrorHandler(ignoreXErrors);
        root_ = DefaultRootWindow(display_);
        const Visual* visual = DefaultVisual(display_, DefaultScreen(display_));
        masks_ = {visual->red_mask, visual->green_mask, visual->blue_mask};
    }
    ~ScreenReader() { XCloseDisplay(display_); }
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // True when some mapped top-level window shows `colour` (0xRRGGBB) at all of its sample points.
    bool showsColour(unsigned long colour) {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display_, root_, &rootReturn, &parent, &children, &count)) return false;
        bool found = false;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes{};
            if (!XGetWindowAttributes(display_, children[i], &attributes)) continue;
            if (attributes.map_state != IsViewable || attributes.width < 200 || attributes.height < 200) continue;
            found = true;
            for (const auto& [fx, fy] : {std::pair{0.05, 0.5}, {0.95, 0.5}, {0.05, 0.9}, {0.95, 0.9}}) {
                const int x = attributes.x + static_cast<int>(fx * attributes.width);
                const int y = attributes.y + static_cast<int>(fy * attributes.height);
                if (pixelAt(x, y) != colour) {
                    found = false;
                    break;
                }
            }
        }
        if (children) XFree(children);
        return found;
    }

private:
    // The colour on screen at (x, y) as 0xRRGGBB, or a value above 0xffffff when it cannot be read.
    unsigned long pixelAt(int x, int y) {
        XImage* image = XGetImage(display_, root_, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image) return ~0UL;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        unsigned long rgb = 0;
        for (const unsigned long mask : masks_) {
            unsigned long value = pixel & mask;
            const int shift = __builtin_ctzl(mask);
            const int bits = __builtin_popcountl(mask);
            value >>= shift;
            if (bits > 8)
                value >>= (bits - 8);
            else if (bits < 8)
                value <<= (8 - bits);
            rgb = (rgb << 8) | (value & 0xff);
        }
        return rgb;
    }

    Display* display_;
    Window root_ = 0;
    std::vector<unsigned long> masks_;
};

// Every process below this one (as the subreaper, orphans of the tree are reparented to it).
std::vector<pid_t> descendants() {
    std::map<pid_t, std::vector<pid_t>> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...: the command name may hold spaces and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        char state = 0;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        children[ppid].push_back(std::stoi(name));
    }
    std::vector<pid_t> out;
    std::vector<pid_t> pending = {getpid()};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        for (const pid_t child : children[pid]) {
            out.push_back(child);
            pending.push_back(child);
        }
    }
    return out;
}

struct Memory {
    long pssKib = 0, rssKib = 0;
    int processes = 0;
};

Memory treeMemory() {
    Memory total;
    for (const pid_t pid : descendants()) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        bool counted = false;
        for (std::string line; std::getline(rollup, line);) {
            long kib = 0;
            if (std::sscanf(line.c_str(), "Pss: %ld kB", &kib) == 1)
                total.pssKib += kib, counted = true;
            else if (std::sscanf(line.c_str(), "Rss: %ld kB", &kib) == 1)
                total.rssKib += kib;
        }
        if (counted) ++total.processes;
    }
    return total;
}

// CPU time (user and system, seconds) of every process of the tree, and context switches of every thread.
struct Activity {
    std::map<pid_t, double> cpuSeconds;
    std::map<pid_t, long> switches;
};

Activity treeActivity() {
    static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    Activity activity;
    for (const pid_t pid : descendants()) {
        const std::filesystem::path proc = "/proc/" + std::to_string(pid);
        std::ifstream stat(proc / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        // After the command name: state (3) ... utime (14) and stime (15).
        unsigned long user = 0, system = 0;
        if (std::sscanf(line.c_str() + close + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user,
                        &system) == 2)
            activity.cpuSeconds[pid] = static_cast<double>(user + system) / ticks;
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(proc / "task", error)) {
            std::ifstream status(task.path() / "status");
            long& count = activity.switches[std::stoi(task.path().filename().string())];
            for (std::string field; std::getline(status, field);) {
                long n = 0;
                if (std::sscanf(field.c_str(), "voluntary_ctxt_switches: %ld", &n) == 1 ||
                    std::sscanf(field.c_str(), "nonvoluntary_ctxt_switches: %ld", &n) == 1)
                    count += n;
            }
        }
    }
    return activity;
}

// What the tree used between two readings: for a process or thread seen in both, the difference; for one that
// started in between, all of it. One that ended in between is missed (its counters go with it).
template <typename Value>
Value growth(const std::map<pid_t, Value>& before, const std::map<pid_t, Value>& after) {
    Value total{};
    for (const auto& [id, value] : after) {
        const auto earlier = before.find(id);
        total += earlier == before.end() ? value : value - earlier->second;
    }
    return total;
}

void reapAll() {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

// Ends every process of the tree: a polite request first, then force for whatever is left after 3 s.
void endTree() {
    for (const pid_t pid : descendants()) kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 3s;
    while (Clock::now() < deadline) {
        reapAll();
        if (descendants().empty()) return;
        std::this_thread::sleep_for(20ms);
    }
    for (const pid_t pid : descendants()) kill(pid, SIGKILL);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parseOptions(argc, argv);
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) fail("cannot become the subreaper of the measured processes");
    ScreenReader screen;
    // A window of an earlier run that still shows the colour would end the measurement at once.
    for (const auto until = Clock::now() + 5s; screen.showsColour(options.colour);) {
        if (Clock::now() > until) fail("a window already shows the page colour before the program starts");
        std::this_thread::sleep_for(50ms);
    }

    const auto start = Clock::now();
    pid_t child = 0;
    if (const int error = posix_spawnp(&child, options.command[0], nullptr, nullptr, options.command.data(), environ))
        fail(std::string("cannot start ") + options.command[0] + ": " + std::strerror(error));

    const auto deadline =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.timeout));
    std::optional<Clock::time_point> painted;
    while (!painted) {
        if (screen.showsColour(options.colour)) {
            painted = Clock::now();
            break;
        }
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "bench-first-paint: %s ended (status %d) before the page showed\n", options.command[0],
                         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            endTree();
            return 1;
        }
        if (Clock::now() > deadline) {
            std::fprintf(stderr, "bench-first-paint: no page of colour %06lx after %.0f s\n", options.colour,
                         options.timeout);
            endTree();
            return 1;
        }
        std::this_thread::sleep_for(2ms);
    }

    std::printf("first_paint_ms=%.1f", std::chrono::duration<double, std::milli>(*painted - start).count());
    if (options.memoryAfter) {
        std::this_thread::sleep_until(*painted + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(*options.memoryAfter)));
        const Memory memory = treeMemory();
        std::printf(" pss_kib=%ld rss_kib=%ld processes=%d", memory.pssKib, memory.rssKib, memory.processes);
    }
    if (options.idle) {
        if (!options.memoryAfter) std::this_thread::sleep_until(*painted + 5s);
        const Activity before = treeActivity();
        std::this_thread::sleep_for(std::chrono::duration<double>(*options.idle));
        const Activity after = treeActivity();
        std::printf(" idle_cpu_ms=%.0f idle_wakeups_per_s=%.1f", growth(before.cpuSeconds, after.cpuSeconds) * 1000,
                    static_cast<double>(growth(before.switches, after.switches)) / *options.idle);
    }
    std::printf("\n");
    std::fflush(stdout);
    endTree();
    return 0;
}
