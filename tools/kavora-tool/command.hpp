#pragma once
// Subcommands of kavora-tool. Each file under commands/ defines one and registers it with
// KAVORA_TOOL_COMMAND; main() dispatches on the first argument.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::tool {

// Why a command failed: the text that main() prints as "error: <text>", and whether the command line was at
// fault (exit status 2: an unknown option, a missing argument, a file argument that is no readable file, an
// output file that exists without --force) or the work itself (exit status 1).
struct Failure {
    Failure(std::string message, bool isUsage = false) : text(std::move(message)), usage(isUsage) {}
    std::string text;
    bool usage;
};

inline std::unexpected<Failure> usageError(std::string text) {
    return std::unexpected(Failure(std::move(text), true));
}

// The arguments after the subcommand's name, with small helpers for flags and options.
class Arguments {
public:
    explicit Arguments(std::vector<std::string_view> args) : args_(std::move(args)) {}

    // Removes "--name" and says whether it was present.
    bool takeFlag(std::string_view name);
    // Removes "--name VALUE" (or "--name=VALUE") and returns VALUE; a usage error when the value is missing.
    std::expected<std::optional<std::string>, Failure> takeOption(std::string_view name);
    // Removes every "--name VALUE" of an option that may be given more than once, and returns the values in order.
    std::expected<std::vector<std::string>, Failure> takeRepeatedOption(std::string_view name);
    // Removes "--" and every argument after it (a command line that the command runs), and returns those.
    std::vector<std::string_view> takeAfterSeparator();
    // What is left: positional arguments. A usage error names the first left-over "--option", or says that an
    // argument is missing or one too many.
    std::expected<std::vector<std::string_view>, Failure> positional(std::size_t min, std::size_t max) const;

private:
    std::vector<std::string_view> args_;
};

using Result = std::expected<void, Failure>;

struct Command {
    std::string_view name;
    std::string_view summary;  // one line for the command list
    std::string_view usage;    // the text of "kavora-tool <name> --help"
    Result (*run)(Arguments& args);
};

bool registerCommand(const Command& command);
std::span<const Command> commands();

}  // namespace kavora::tool

#define KAVORA_TOOL_CONCAT_INNER(a, b) a##b
#define KAVORA_TOOL_CONCAT(a, b) KAVORA_TOOL_CONCAT_INNER(a, b)
#define KAVORA_TOOL_COMMAND(...)                                               \
    namespace {                                                                \
    [[maybe_unused]] const bool KAVORA_TOOL_CONCAT(registered_, __LINE__) =    \
        ::kavora::tool::registerCommand(::kavora::tool::Command{__VA_ARGS__}); \
    }
