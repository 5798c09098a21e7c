#include "platform/installer_then_restart.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <vector>

#include "platform/system_error.hpp"
#include "support/file_descriptor.hpp"

extern char** environ;

namespace kavora::platform {
namespace {

// The shell has threads: between fork and exec only async-signal-safe calls are made, on data prepared before.

std::vector<char*> argvOf(std::span<const std::string> command) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

void writeText(std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void writeNumber(int number) {
    char digits[16];
    std::size_t at = sizeof digits;
    unsigned value = number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
    do {
        digits[--at] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (number < 0) digits[--at] = '-';
    writeText({digits + at, sizeof digits - at});
}

// How long the restart waits for the shell that started the installer to have ended.
constexpr int shellEndWaitMs = 10'000;

// Reads one error number; false at the end of the pipe, which means the other side started its program.
bool readErrorNumber(int descriptor, int& code) {
    ssize_t got;
    do got = read(descriptor, &code, sizeof code);
    while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof code);
}

void reportErrorNumber(int descriptor, int code) {
    while (write(descriptor, &code, sizeof code) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void runWaiter(int report, char* const* installer, char* const* restart, char* const* environment) {
    const pid_t shell = getppid();
    setsid();
    // The shell's signal handlers and mask mean nothing here; SIGCHLD must not be ignored for waitpid.
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        if (signal != SIGKILL && signal != SIGSTOP) sigaction(signal, &standard, nullptr);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // The report pipe becomes descriptor 3, closed at every exec; all the shell's other descriptors go.
    if (report != 3 && dup2(report, 3) < 0) _exit(127);
    fcntl(3, F_SETFD, FD_CLOEXEC);
    close_range(4, ~0U, 0);
    // The shell is alive until it learns that the installer runs (below); the restarted program must find it gone,
    // or it would hand its start over to the one that is ending. -1 where the kernel has no process descriptors.
    const int shellProcess = static_cast<int>(syscall(SYS_pidfd_open, shell, 0));

    int started[2];
    if (pipe2(started, O_CLOEXEC) != 0) {
        reportErrorNumber(3, errno);
        _exit(127);
    }
    const pid_t child = fork();
    if (child == 0) {
        execve(installer[0], installer, environment);
        reportErrorNumber(started[1], errno);
        _exit(127);
    }
    const int forkError = errno;
    close(started[1]);
    int code = 0;
    if (child < 0 || readErrorNumber(started[0], code)) {
        reportErrorNumber(3, child < 0 ? forkError : code);
        if (child > 0) waitpid(child, nullptr, 0);
        _exit(127);
    }
    close(started[0]);
    close(3);  // the shell learns that the installer runs, and may end

    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        writeText("[kavora] the package installer ended with ");
        if (WIFEXITED(status)) {
            writeText("exit status ");
            writeNumber(WEXITSTATUS(status));
        } else {
            writeText("signal ");
            writeNumber(WTERMSIG(status));
        }
        writeText("; nothing was updated, starting the program again\n");
    }
    if (shellProcess >= 0) {
        // It ends as soon as it knows the installer runs; a shell that hangs is not waited for longer.
        pollfd ended{shellProcess, POLLIN, 0};
        while (poll(&ended, 1, shellEndWaitMs) < 0 && errno == EINTR) {
        }
        close(shellProcess);
    }
    execve(restart[0], restart, environment);
    writeText("[kavora] could not start ");
    writeText(restart[0]);
    writeText(" after the update\n");
    _exit(127);
}

}  // namespace

std::expected<void, std::string> startInstallerThenRestart(std::span<const std::string> installer,
                                                           std::span<const std::string> restart) {
    if (installer.empty() || restart.empty()) return std::unexpected(systemErrorText(EINVAL));
    const std::vector<char*> installerArgv = argvOf(installer);
    const std::vector<char*> restartArgv = argvOf(restart);
    char* const* environment = environ;

    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return std::unexpected(systemErrorText(errno));
    support::FileDescriptor reading(report[0]);
    support::FileDescriptor writing(report[1]);
    const pid_t waiter = fork();
    if (waiter == 0) runWaiter(writing.get(), installerArgv.data(), restartArgv.data(), environment);
    const int forkError = errno;
    writing.reset();  // the pipe ends, and the read below returns, once the waiter has closed its end too
    if (waiter < 0) return std::unexpected(systemErrorText(forkError));
    int code = 0;
    const bool failed = readErrorNumber(reading.get(), code);
    reading.reset();
    if (!failed) return {};  // the waiter lives on without the shell
    while (waitpid(waiter, nullptr, 0) < 0 && errno == EINTR) {
    }
    return std::unexpected(systemErrorText(code));
}

}  // namespace kavora::platform
