/*
 * Starts a child program with its standard output on a pipe, hands that output back line by line,
 * and kills the child with its process group at the end. The constructor leaves the pid and the
 * pipe's read end in the object. readLine() moves bytes from that pipe into buffer_, which keeps
 * whatever follows the returned line for the next call.
 */
#include "background_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace kavora::test {

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> copy = argv;
    std::vector<char*> args;
    for (auto& s : copy) args.push_back(s.data());
    args.push_back(nullptr);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Never outlive the test: a crashed or killed test program takes its helpers with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that died before prctl() took effect sends no death signal, so a changed parent
        // pid ends the child here.
        if (getppid() != parent) _exit(1);
        dup2(pipeFds[1], 1);
        // Its own group lets the destructor's kill(-pid_) reach processes the helper started as
        // well.
        setpgid(0, 0);
        execvp(args[0], args.data());
        _exit(127);
    }
    // While the parent held this write end, read() could not report end of output.
    close(pipeFds[1]);
    out_ = pipeFds[0];
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        kill(-pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

std::string BackgroundProcess::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            // With "a\nb" buffered, "a" is returned and "b" waits for the next call.
            buffer_.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd wait{out_, POLLIN, 0};
        if (poll(&wait, 1, static_cast<int>(left.count())) <= 0) return {};
        char chunk[4096];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return {};
        buffer_.append(chunk, static_cast<std::size_t>(n));
    }
}

}  // namespace kavora::test
