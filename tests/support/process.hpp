#pragma once
// Runs a program for a test and collects what it printed.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace kavora::test {

struct ProcessResult {
    int exitStatus = -1;  // the exit status, or 128 + signal number when a signal ended it
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string input;                          // written to the program's standard input
    std::map<std::string, std::string> env;     // added to (or replacing in) the test's own environment
    std::chrono::milliseconds timeout{60'000};  // the program is killed after this long (exitStatus 128 + 9)
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Paths of the build's programs, e.g. program("kavora-tool").
std::string program(const std::string& name);

}  // namespace kavora::test
