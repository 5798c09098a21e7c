// kavora-tool: the operator's command-line tool. Exit status 0 on success; 1 with "error: <text>" on
// standard error when the work fails; 2 (with the same line) for a command line it cannot act on.

#include <algorithm>
#include <iostream>

#include "command.hpp"
#include "config/app_config.hpp"
#include "log/log.hpp"

namespace kavora::tool {
namespace {

// The list is a function-local static, built on the first call, so registerCommand works even when
// it is called while static objects of another source file are being initialised, whatever order
// those run in.
std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

void printHelp() {
    std::cout << "usage: kavora-tool <command> [arguments]\n"
                 "       kavora-tool <command> -h|--help\n"
                 "       kavora-tool --version\n\n"
                 "Exit status: 0 done, 1 the work failed, 2 the command line cannot be acted on (an unknown option,\n"
                 "a missing argument, a file argument that is no readable file, an existing output file without\n"
                 "--force). Errors are one line on standard error: \"error: <text>\".\n\n"
                 "commands:\n";
    // Sorts a copy: commands() gives a read-only view, and the registry keeps its order of
    // registration.
    std::vector<Command> sorted(commands().begin(), commands().end());
    std::ranges::sort(sorted, {}, &Command::name);
    // The summaries in one column, two blanks after the longest name.
    std::size_t width = 0;
    // With "sign" and "release-manifest" registered, the width is at least 16 + 2 = 18, and "sign"
    // is padded with 14 blanks or more.
    for (const Command& command : sorted) width = std::max(width, command.name.size() + 2);
    for (const Command& command : sorted) {
        std::string name(command.name);
        name.resize(width, ' ');
        std::cout << "  " << name << command.summary << "\n";
    }
}

}  // namespace

// The constant result lets a call stand as the initialiser of a namespace-scope variable. Names
// are not compared here: with two commands of one name, main runs the one registered first.
bool registerCommand(const Command& command) {
    registry().push_back(command);
    return true;
}

// The span points into the registry's vector, so a later registerCommand can leave it dangling;
// take it again after registering.
std::span<const Command> commands() {
    return registry();
}

// Removes the first occurrence only. A repeated "--" flag stays behind and positional() then
// reports it as an unknown option.
bool Arguments::takeFlag(std::string_view name) {
    const auto it = std::ranges::find(args_, name);
    if (it == args_.end()) return false;
    args_.erase(it);
    return true;
}

// Finds the first "NAME VALUE" or "NAME=VALUE" and removes it. An empty optional means the option
// is absent, while "--notes=" gives a present but empty string. The search does not stop at "--",
// so a command that passes words on must call takeAfterSeparator first.
std::expected<std::optional<std::string>, Failure> Arguments::takeOption(std::string_view name) {
    for (auto it = args_.begin(); it != args_.end(); ++it) {
        if (*it == name) {
            if (it + 1 == args_.end()) return usageError(std::string(name) + " needs a value");
            std::string value(*(it + 1));
            args_.erase(it, it + 2);
            return value;
        }
        // The character after the name must be "=": "--output=x" matches "--output" and gives "x",
        // while "--output-dir=x" does not match.
        if (it->starts_with(name) && it->size() > name.size() && (*it)[name.size()] == '=') {
            std::string value(it->substr(name.size() + 1));
            // The erase invalidates the loop's iterator, so the value is copied before it and the
            // function returns right after.
            args_.erase(it);
            return value;
        }
    }
    return std::optional<std::string>{};
}

// Each round removes one occurrence, so the loop ends, and the values keep their command-line
// order: "--p a --p=b" gives a, b.
std::expected<std::vector<std::string>, Failure> Arguments::takeRepeatedOption(std::string_view name) {
    std::vector<std::string> values;
    for (;;) {
        auto value = takeOption(name);
        if (!value) return std::unexpected(value.error());
        if (!*value) return values;
        values.push_back(std::move(**value));
    }
}

std::vector<std::string_view> Arguments::takeAfterSeparator() {
    const auto separator = std::ranges::find(args_, std::string_view("--"));
    if (separator == args_.end()) return {};
    // Copied before the erase, which drops "--" and everything behind it from the command's own
    // arguments.
    std::vector<std::string_view> after(separator + 1, args_.end());
    args_.erase(separator, args_.end());
    return after;
}

// Call this after the options are taken: whatever long option is still there counts as unknown. A
// lone "--" has two characters and passes as an ordinary argument.
std::expected<std::vector<std::string_view>, Failure> Arguments::positional(std::size_t min, std::size_t max) const {
    for (const std::string_view arg : args_)
        if (arg.size() > 2 && arg.starts_with("--")) return usageError("unknown option " + std::string(arg));
    if (args_.size() < min) return usageError("missing argument");
    // Index max is the first surplus argument; with max 0 and one word left, it is that word.
    if (args_.size() > max) return usageError("unexpected argument " + std::string(args_[max]));
    return args_;
}

}  // namespace kavora::tool

int main(int argc, char** argv) {
    using namespace kavora::tool;
    std::ios::sync_with_stdio(false);
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc < 2 || first == "--help" || first == "-h" || first == "help") {
        printHelp();
        // A bare call prints the same help but counts as a usage error.
        return argc < 2 ? 2 : 0;
    }
    if (first == "--version") {
        std::cout << "kavora-tool " << kavora::config::appConfig().version << "\n";
        return 0;
    }
    const auto all = commands();
    const auto command = std::ranges::find(all, first, &Command::name);
    if (command == all.end()) {
        std::cerr << "error: unknown command " << kavora::escapeControlCharacters(first)
                  << " (kavora-tool --help lists the commands)\n";
        return 2;
    }
    // There is a command word here, so argc is at least 2 and argv + 2 is at most the end. The
    // views point into argv, which outlasts the command.
    std::vector<std::string_view> rest(argv + 2, argv + argc);
    // Before "--", that is: after it comes a command line that the command runs.
    const auto own = std::ranges::subrange(rest.begin(), std::ranges::find(rest, std::string_view("--")));
    // "release -- ./build --help" therefore runs the release, and the --help reaches the build.
    if (std::ranges::find(own, std::string_view("--help")) != own.end() ||
        std::ranges::find(own, std::string_view("-h")) != own.end()) {
        std::cout << command->usage;
        return 0;
    }
    Arguments args(std::move(rest));
    const Result result = command->run(args);
    // Puts the command's buffered output out ahead of any error line.
    std::cout.flush();
    if (!result) {
        // Errors may quote a manifest or a key file: escaped, they stay one line of plain text.
        std::cerr << "error: " << kavora::escapeControlCharacters(result.error().text) << "\n";
        return result.error().usage ? 2 : 1;
    }
    return 0;
}
