/*
 * Reads the process tree out of /proc: one pass over the numeric folders maps parents to children,
 * and a walk down from the root collects what lies below. The state letter and the parent pid both
 * come from the same stat line, while the web processes are picked out of the descendants by name.
 * Nothing is cached, so each call sees the processes as they are at that moment, and one that ends
 * midway is left out or reads as gone.
 */
#include "process_tree.hpp"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace kavora::test {
namespace {

// The fields of /proc/PID/stat after the name, which is in parentheses and may itself hold spaces or ")".
std::string statTail(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    // The last ")" ends the name even if the name holds one: "12 (a) b) S 1" gives "S 1".
    const auto end = line.rfind(')');
    return end == std::string::npos ? std::string() : line.substr(end + 2);
}

}  // namespace

std::vector<pid_t> descendantsOf(pid_t root) {
    std::multimap<pid_t, pid_t> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream fields(statTail(std::stoi(name)));
        char state = 0;
        pid_t parent = 0;
        if (fields >> state >> parent) children.emplace(parent, std::stoi(name));
    }
    std::vector<pid_t> found;
    // The root only seeds the walk and is not in the result.
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t next = pending.back();
        pending.pop_back();
        for (auto [it, end] = children.equal_range(next); it != end; ++it) {
            found.push_back(it->second);
            pending.push_back(it->second);
        }
    }
    return found;
}

std::string processName(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::vector<pid_t> webProcessesOf(pid_t root) {
    std::vector<pid_t> web;
    for (const pid_t pid : descendantsOf(root))
        if (processName(pid).starts_with("WebKitWebProces")) web.push_back(pid);
    return web;
}

char processState(pid_t pid) {
    const std::string tail = statTail(pid);
    // A killed process still reads 'Z' until its parent reaps it, so '?' means it was reaped too.
    return tail.empty() ? '?' : tail.front();
}

}  // namespace kavora::test

#include "shell_program.hpp"

namespace kavora::test {

pid_t windowPid(const std::string& window) {
    const std::string text = output({"/usr/bin/xdotool", "getwindowpid", window});
    return text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])) ? 0 : static_cast<pid_t>(std::stol(text));
}

}  // namespace kavora::test
