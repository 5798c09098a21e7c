// Replacing a file as a whole: a failed or interrupted save never leaves a damaged file.

#include "platform/atomic_file.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "temp_dir.hpp"
#include "window_state/window_state_store.hpp"

namespace kavora::platform {
namespace {

using kavora::test::readFile;
using kavora::test::TempDir;

std::vector<std::string> namesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

// Runs `body` in a child process and returns its exit status (or 128 + the signal that ended it).
template <typename Body>
int inChild(Body body) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(AtomicFile, ReplacesTheContentAndKeepsThePermissions) {
    TempDir dir;
    const auto file = dir.write("state.json", "old content that is longer than the new one");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomically(file, "new"));
    EXPECT_EQ(readFile(file), "new");
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U);

    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(writeFileAtomically(dir / "fresh.json", ""));
    ::umask(oldMask);
    ASSERT_EQ(::stat((dir / "fresh.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644U);
    EXPECT_EQ(readFile(dir / "fresh.json"), "");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.json", "state.json"}));
}

TEST(AtomicFile, FailuresNameThePathAndLeaveNothingBehind) {
    TempDir dir;
    const auto missing = writeFileAtomically(dir / "no-folder" / "state.json", "x");
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().starts_with("could not create " + (dir / "no-folder").string() + "/.state.json.tmp-"))
        << missing.error();
    EXPECT_TRUE(missing.error().ends_with(": No such file or directory (os error 2)")) << missing.error();

    std::filesystem::create_directory(dir / "state.json");  // a folder in the way of the rename
    const auto blocked = writeFileAtomically(dir / "state.json", "x");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error(), "could not replace " + (dir / "state.json").string() + ": Is a directory (os error 21)");
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"state.json"}));
}

// The disk fills up while the store saves: the previous file stays as it was.
TEST(AtomicFile, AFailedSaveLeavesThePreviousFileIntact) {
    TempDir dir;
    const std::string previous = R"({"main":{"width":1,"height":1,"x":0,"y":0,"prev_x":0,"prev_y":0,)"
                                 R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false}})";
    const auto file = dir.write(".window-state.json", previous);
    window_state::WindowStateStore store(file);

    const int status = inChild([&] {
        // Writes past 100 bytes fail with EFBIG, as on a full disk (the signal is ignored so write() reports it).
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, RLIM_INFINITY};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const auto saved = store.persist({});
        return !saved && saved.error().ends_with("File too large (os error 27)") ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(file), previous);
    EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{".window-state.json"}));
}

// A process killed at any moment of a save leaves the old file or the new one, never a mix or a truncated one.
TEST(AtomicFile, AKilledWriterLeavesTheOldOrTheNewFile) {
    TempDir dir;
    const auto file = dir.path() / ".window-state.json";
    // Two large contents, so that writing one takes long enough to be interrupted in the middle.
    const std::string contents[2] = {std::string(4 << 20, 'a'), std::string(3 << 20, 'b')};
    ASSERT_TRUE(writeFileAtomically(file, contents[0]));

    for (int round = 0; round < 20; ++round) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int i = 0;; i = 1 - i) (void)writeFileAtomically(file, contents[i]);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + round * 3));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string now = readFile(file);
        ASSERT_TRUE(now == contents[0] || now == contents[1]) << "round " << round << ": " << now.size() << " bytes";
    }
    // Whatever the killed writers left beside the file, the next save removes it.
    ASSERT_TRUE(writeFileAtomically(file, "{}"));
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{".window-state.json"});
}

TEST(AtomicFile, ASaveRemovesTheTemporaryFilesOfWritersThatNoLongerRunOnly) {
    TempDir dir;
    const auto file = dir.path() / "state.json";
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const pid_t running = ::fork();
    if (running == 0) {
        ::pause();
        ::_exit(0);
    }
    const std::string ofGone = ".state.json.tmp-" + std::to_string(gone) + "-0-1";
    const std::string ofRunning = ".state.json.tmp-" + std::to_string(running) + "-0-1";
    dir.write(ofGone, "half");
    dir.write(ofRunning, "half");
    dir.write(".other.json.tmp-" + std::to_string(gone) + "-0-1", "not ours");

    ASSERT_TRUE(writeFileAtomically(file, "new"));
    ::kill(running, SIGKILL);
    ::waitpid(running, nullptr, 0);
    std::vector<std::string> expected{".other.json.tmp-" + std::to_string(gone) + "-0-1", ofRunning, "state.json"};
    std::ranges::sort(expected);
    EXPECT_EQ(namesIn(dir.path()), expected);
    EXPECT_EQ(readFile(file), "new");
}

}  // namespace
}  // namespace kavora::platform
