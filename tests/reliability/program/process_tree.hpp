#pragma once
// The processes a program has started, read from /proc: the web processes of the shell, and what a test must
// not leave behind.

#include <string>
#include <sys/types.h>
#include <vector>

namespace kavora::test {

// Every process below `root` (children, their children, ...), found by parent pid.
std::vector<pid_t> descendantsOf(pid_t root);
// The process's name as the kernel keeps it (at most 15 characters); empty once it has gone.
std::string processName(pid_t pid);
// The descendants of `root` that are WebKit web processes.
std::vector<pid_t> webProcessesOf(pid_t root);
// The process's state letter from /proc (R, S, T, Z...); '?' once it has gone.
char processState(pid_t pid);

}  // namespace kavora::test

namespace kavora::test {

// The process that owns the X window `window` (its _NET_WM_PID); 0 when it has none.
pid_t windowPid(const std::string& window);

}  // namespace kavora::test
