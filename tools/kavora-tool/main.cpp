// kavora-tool: the operator's command-line tool. Exit status 0 on success; 1 with "error: <text>" on
// standard error otherwise; 2 for a command line it does not understand.

#include <algorithm>
#include <iostream>

#include "command.hpp"
#include "log/log.hpp"

namespace kavora::tool {
namespace {

std::vector<Command>& registry() {
    static std::vector<Command> all;
    return all;
}

void printHelp() {
    std::cout << "usage: kavora-tool <command> [arguments]\n"
                 "       kavora-tool <command> --help\n\n"
                 "commands:\n";
    std::vector<Command> sorted(commands().begin(), commands().end());
    std::ranges::sort(sorted, {}, &Command::name);
    for (const Command& command : sorted) {
        std::string name(command.name);
        name.resize(std::max<std::size_t>(name.size(), 16), ' ');
        std::cout << "  " << name << command.summary << "\n";
    }
}

}  // namespace

bool registerCommand(const Command& command) {
    registry().push_back(command);
    return true;
}

std::span<const Command> commands() { return registry(); }

bool Arguments::takeFlag(std::string_view name) {
    const auto it = std::ranges::find(args_, name);
    if (it == args_.end()) return false;
    args_.erase(it);
    return true;
}

std::expected<std::optional<std::string>, std::string> Arguments::takeOption(std::string_view name) {
    for (auto it = args_.begin(); it != args_.end(); ++it) {
        if (*it == name) {
            if (it + 1 == args_.end()) return std::unexpected(std::string(name) + " needs a value");
            std::string value(*(it + 1));
            args_.erase(it, it + 2);
            return value;
        }
        if (it->starts_with(name) && it->size() > name.size() && (*it)[name.size()] == '=') {
            std::string value(it->substr(name.size() + 1));
            args_.erase(it);
            return value;
        }
    }
    return std::optional<std::string>{};
}

std::expected<std::vector<std::string_view>, std::string> Arguments::positional(std::size_t min,
                                                                                std::size_t max) const {
    for (const std::string_view arg : args_)
        if (arg.size() > 2 && arg.starts_with("--")) return std::unexpected("unknown option " + std::string(arg));
    if (args_.size() < min) return std::unexpected(std::string("missing argument"));
    if (args_.size() > max) return std::unexpected("unexpected argument " + std::string(args_[max]));
    return args_;
}

}  // namespace kavora::tool

int main(int argc, char** argv) {
    using namespace kavora::tool;
    std::ios::sync_with_stdio(false);
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc < 2 || first == "--help" || first == "-h" || first == "help") {
        printHelp();
        return argc < 2 ? 2 : 0;
    }
    const auto all = commands();
    const auto command = std::ranges::find(all, first, &Command::name);
    if (command == all.end()) {
        std::cerr << "error: unknown command " << kavora::escapeControlCharacters(first)
                  << " (kavora-tool --help lists the commands)\n";
        return 2;
    }
    std::vector<std::string_view> rest(argv + 2, argv + argc);
    if (std::ranges::find(rest, std::string_view("--help")) != rest.end()) {
        std::cout << command->usage;
        return 0;
    }
    Arguments args(std::move(rest));
    const Result result = command->run(args);
    std::cout.flush();
    if (!result) {
        // Errors may quote a manifest or a key file: escaped, they stay one line of plain text.
        std::cerr << "error: " << kavora::escapeControlCharacters(result.error()) << "\n";
        return 1;
    }
    return 0;
}
