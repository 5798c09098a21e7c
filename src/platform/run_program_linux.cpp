/*
 * Starts a program with posix_spawn and turns the way it ended into a ProgramEnd. Both entry
 * points reject an empty command, build the argument array, queue the child's descriptor changes
 * in a SpawnActions and finish in waitForEnd. The capturing one also drains the child's pipes
 * through keepTail before it waits; the foreground one leaves standard output and error as
 * inherited.
 */
#include "platform/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/system_error.hpp"
#include "support/file_descriptor.hpp"

extern char** environ;

namespace kavora::platform {
namespace {

constexpr std::size_t keptOutput = 64 * 1024;

// Owns a posix_spawn file-actions object.
class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

// The pointers borrow the strings of `command`, which must stay alive and unchanged until the
// spawn has returned. The closing null marks the end of the array.
std::vector<char*> argumentVector(std::span<const std::string> command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

ProgramEnd waitForEnd(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    ProgramEnd end;
    end.exited = WIFEXITED(status);
    // An exit with status 3 gives exited = true, status = 3; an end by SIGKILL gives exited =
    // false, status = 9.
    end.status = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
    return end;
}

void keepTail(std::string& text, const char* bytes, std::size_t size) {
    text.append(bytes, size);
    // Cutting only above twice the limit spares moving the tail on each read: 128 KiB held plus 4
    // KiB read makes 132 KiB, and the first 68 KiB go.
    if (text.size() > 2 * keptOutput) text.erase(0, text.size() - keptOutput);
}

}  // namespace

std::expected<ProgramEnd, std::string> runProgram(std::span<const std::string> command, StandardOutput output) {
    if (command.empty()) return std::unexpected(systemErrorText(EINVAL));
    std::vector<char*> argv = argumentVector(command);

    int errors[2];
    if (pipe2(errors, O_CLOEXEC) != 0) return std::unexpected(systemErrorText(errno));
    support::FileDescriptor errorReading(errors[0]);
    support::FileDescriptor errorWriting(errors[1]);
    int outputs[2] = {-1, -1};
    if (output == StandardOutput::Keep && pipe2(outputs, O_CLOEXEC) != 0)
        return std::unexpected(systemErrorText(errno));
    support::FileDescriptor outputReading(outputs[0]);
    support::FileDescriptor outputWriting(outputs[1]);

    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (output == StandardOutput::Keep)
        posix_spawn_file_actions_adddup2(actions.get(), outputWriting.get(), STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(actions.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The actions run in the child in the order they were added, so the pipe ends must be
    // duplicated before the closing below. The duplicate does not carry O_CLOEXEC and so survives
    // the exec.
    posix_spawn_file_actions_adddup2(actions.get(), errorWriting.get(), STDERR_FILENO);
    // The caller's other descriptors (the display, the single-instance socket) are not the program's business.
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno.
    if (const int failed = posix_spawn(&child, argv[0], actions.get(), nullptr, argv.data(), environ); failed != 0)
        return std::unexpected(systemErrorText(failed));
    // While this process held a writing end, the pipe would never report its end and the loop
    // below would not finish.
    errorWriting.reset();
    outputWriting.reset();

    std::string errorOutput, keptOutputText;
    // Without kept output the second descriptor is -1, which poll ignores.
    pollfd streams[2] = {{errorReading.get(), POLLIN, 0}, {outputReading.get(), POLLIN, 0}};
    std::string* texts[2] = {&errorOutput, &keptOutputText};
    char buffer[4096];
    while (streams[0].fd >= 0 || streams[1].fd >= 0) {
        if (poll(streams, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (streams[i].fd < 0 || streams[i].revents == 0) continue;
            const ssize_t got = read(streams[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                streams[i].fd = -1;  // poll skips it; its owner closes it
                continue;
            }
            keepTail(*texts[i], buffer, static_cast<std::size_t>(got));
        }
    }
    // Up to 128 KiB can be left here: a text of 100 KiB loses its first 36 KiB.
    for (std::string* text : texts)
        if (text->size() > keptOutput) text->erase(0, text->size() - keptOutput);
    // Waiting comes after the reading: a child blocked on a full pipe would never end.
    ProgramEnd end = waitForEnd(child);
    end.errorOutput = std::move(errorOutput);
    end.output = std::move(keptOutputText);
    return end;
}

std::expected<ProgramEnd, std::string> runProgramInForeground(std::span<const std::string> command) {
    if (command.empty()) return std::unexpected(systemErrorText(EINVAL));
    std::vector<char*> argv = argumentVector(command);
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    pid_t child = 0;
    if (const int failed = posix_spawn(&child, argv[0], actions.get(), nullptr, argv.data(), environ); failed != 0)
        return std::unexpected(systemErrorText(failed));
    return waitForEnd(child);
}

}  // namespace kavora::platform
