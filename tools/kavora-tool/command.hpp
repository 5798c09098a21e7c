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

// The arguments after the subcommand's name, with small helpers for flags and options.
class Arguments {
public:
    explicit Arguments(std::vector<std::string_view> args) : args_(std::move(args)) {}

    // Removes "--name" and says whether it was present.
    bool takeFlag(std::string_view name);
    // Removes "--name VALUE" (or "--name=VALUE") and returns VALUE; an error when the value is missing.
    std::expected<std::optional<std::string>, std::string> takeOption(std::string_view name);
    // What is left: positional arguments. An error names the first left-over "--option".
    std::expected<std::vector<std::string_view>, std::string> positional(std::size_t min, std::size_t max) const;

private:
    std::vector<std::string_view> args_;
};

// Success, or the text that main() prints as "error: <text>" before exiting with status 1.
using Result = std::expected<void, std::string>;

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
#define KAVORA_TOOL_COMMAND(...)                                                                          \
    namespace {                                                                                           \
    [[maybe_unused]] const bool KAVORA_TOOL_CONCAT(registered_, __LINE__) =                             \
        ::kavora::tool::registerCommand(::kavora::tool::Command{__VA_ARGS__});                            \
    }
