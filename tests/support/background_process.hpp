#pragma once
// A helper program that runs beside a test (a local server, say) and is killed when the test is done.

#include <string>
#include <vector>

namespace kavora::test {

class BackgroundProcess {
public:
    // Starts argv; its standard output is read line by line through readLine().
    explicit BackgroundProcess(const std::vector<std::string>& argv);
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    // The next line the program printed (without its line feed); empty at end of output or after `timeoutMs`.
    std::string readLine(int timeoutMs = 10'000);
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

}  // namespace kavora::test
