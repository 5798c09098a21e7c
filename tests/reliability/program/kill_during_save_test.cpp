// The real program killed with SIGKILL at random instants around the save of its window-state file: the file is
// always the previous one or the new one, whole, nothing else is left beside it, and the next start comes back
// at the geometry the file holds.
//
// KAVORA_RELIABILITY_KILLS sets the number of kills (20 by default), KAVORA_RELIABILITY_SEED the random seed.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <thread>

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

unsigned long setting(const char* name, unsigned long fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::stoul(value) : fallback;
}

// The writer of a temporary file beside the state file (".NAME.tmp-PID-..."), or 0 for any other name.
pid_t writerOf(const std::string& name) {
    const std::string prefix = "." + std::string(window_state::stateFileName) + ".tmp-";
    if (!name.starts_with(prefix)) return 0;
    return static_cast<pid_t>(std::stol(name.substr(prefix.size())));
}

// How long after SIGTERM the kill of round `round` of `kills` comes. A fast machine has saved within tens of
// microseconds, a slow one needs milliseconds, so the even rounds spread their instants evenly on a log scale from
// 1 us to 40 ms and the odd ones evenly from 0 to 40 ms, each round at random within its own slice: the first
// round always kills before any save, the last ones after it on any machine this runs on.
std::chrono::microseconds killDelay(unsigned long round, unsigned long kills, std::mt19937& random) {
    constexpr double longest = 40'000.0;
    const double slices = static_cast<double>((kills + 1) / 2);
    const double position =
        (static_cast<double>(round / 2) + std::uniform_real_distribution<>(0.0, 1.0)(random)) / slices;
    return std::chrono::microseconds(
        static_cast<long>(round % 2 == 0 ? std::pow(longest, position) : longest * position));
}

// Everything in the state file's folder but the file itself.
std::vector<std::string> strayFiles(const std::filesystem::path& folder) {
    std::vector<std::string> stray;
    if (!std::filesystem::exists(folder)) return stray;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != window_state::stateFileName) stray.push_back(entry.path().filename().string());
    return stray;
}

TEST(KillDuringSave, TheStateFileIsAlwaysOldOrNewAndWholeAndTheNextStartUsesIt) {
    const unsigned long kills = setting("KAVORA_RELIABILITY_KILLS", 20);
    const unsigned long seed = setting("KAVORA_RELIABILITY_SEED", std::random_device{}());
    std::cout << "seed " << seed << " (KAVORA_RELIABILITY_SEED repeats this run)\n";
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    // SIGTERM makes the program save (once when asked to end, again as its loop exits); the kill follows within
    // 40 ms, which spans the saves on the machines this runs on (see docs/reliability.md for the spread seen).
    // Wholly on the 1920x1080 screen, frame included (openbox adds about 20 px above and 6 below): a window
    // that reaches past the bottom is moved up by the window manager when it is mapped again.
    std::uniform_int_distribution<int> width(500, 1300), height(600, 900), x(20, 600), y(20, 120);

    test::TempDir home;
    const auto folder = home.path() / "config" / config::appConfig().identifier;
    const auto file = folder / window_state::stateFileName;
    std::optional<Geometry> saved;  // where the window stood when the file now in place was written
    std::string savedBytes;
    unsigned long kept = 0, replaced = 0, endedBeforeKill = 0;
    std::set<pid_t> killed;
    std::set<std::string> leftovers;  // temporary files seen beside the state file after a kill

    for (unsigned long round = 0; round < kills && !HasFatalFailure(); ++round) {
        SCOPED_TRACE("kill " + std::to_string(round + 1) + " of " + std::to_string(kills));
        std::vector<pid_t> webProcesses;
        Geometry placed;
        {
            Shell shell(home.path());
            ASSERT_FALSE(shell.window().empty());
            if (saved) {
                ASSERT_TRUE(eventually([&] { return shell.geometry() == *saved; }))
                    << "the start did not restore the saved place: " << shell.geometry() << " != " << *saved
                    << "; the file:\n"
                    << test::readFile(file);
            }
            int w = width(random);
            if (saved && w == saved->width) ++w;
            placed = shell.resizeAndMove(w, height(random), x(random), y(random));
            ASSERT_EQ(placed.width, w);
            const pid_t pid = test::windowPid(shell.window());
            webProcesses = test::webProcessesOf(pid);
            killed.insert(pid);

            const auto delay = killDelay(round, kills, random);
            shell.signal(SIGTERM);
            // A sleep lasts at least the timer slack (50 us), so the short waits spin.
            if (delay < 1ms) {
                const auto until = std::chrono::steady_clock::now() + delay;
                while (std::chrono::steady_clock::now() < until) {
                }
            } else {
                std::this_thread::sleep_for(delay);
            }
            shell.signal(SIGKILL);
            const int status = shell.waitForExit(10s, false);
            ASSERT_TRUE(status == 128 + SIGKILL || status == 0) << "exit status " << status;
            if (status == 0) ++endedBeforeKill;
        }
        // What the program started ends with it.
        for (const pid_t web : webProcesses)
            EXPECT_TRUE(eventually([&] { return test::processState(web) == '?'; }, 5s)) << "web process " << web;

        // Only a kill between naming the new file and the rename, two calls apart, may leave a name; the next
        // save removes it.
        for (const std::string& stray : strayFiles(folder)) {
            EXPECT_TRUE(killed.contains(writerOf(stray))) << stray << " left beside " << file;
            leftovers.insert(stray);
        }
        if (!std::filesystem::exists(file)) {
            ASSERT_FALSE(saved) << "the state file is gone";
            ++kept;  // killed before the first save of all
            continue;
        }
        const std::string bytes = test::readFile(file);
        const auto table = window_state::readStateFile(bytes);
        ASSERT_TRUE(table) << "a damaged state file:\n" << bytes;
        const auto* record = table->find("main");
        ASSERT_NE(record, nullptr) << bytes;
        if (saved && bytes == savedBytes) {
            ++kept;
            continue;
        }
        EXPECT_EQ(record->width, static_cast<std::uint32_t>(placed.width)) << bytes;
        EXPECT_EQ(record->height, static_cast<std::uint32_t>(placed.height)) << bytes;
        ++replaced;
        saved = placed;
        savedBytes = bytes;
    }
    std::cout << "kills " << kills << ": the previous file kept " << kept << ", the new file in place " << replaced
              << " (the program had ended by itself before the kill " << endedBeforeKill
              << "); temporary names left by a kill until the next save " << leftovers.size() << "\n";
    // Both sides of the save were reached, or the figure says nothing about the instant of the write.
    if (kills >= 20) {
        EXPECT_GT(kept, 0u);
        EXPECT_GT(replaced, 0u);
    }
    if (saved && !HasFatalFailure()) {
        Shell shell(home.path());
        EXPECT_TRUE(eventually([&] { return shell.geometry() == *saved; })) << shell.geometry() << " != " << *saved;
        EXPECT_EQ(shell.close(), 0);
        EXPECT_EQ(strayFiles(folder), std::vector<std::string>{}) << "not removed by the last save";
    }
}

}  // namespace
}  // namespace kavora
