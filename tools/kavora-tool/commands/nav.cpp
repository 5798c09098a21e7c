// kavora-tool nav: where the shell's main window sends navigations to the given targets, without opening any.

#include <cstdint>
#include <iostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "navigation/navigation_filter.hpp"

namespace kavora::tool {
namespace {

// Asks the navigation filter where each given text would lead and prints the answers, without
// acting on them. The plain form writes a line as soon as a text is classified, while the JSON
// form collects all answers and prints one array at the end. Text that does not parse is an answer
// like the others and does not fail the command.
std::string_view outcomeName(navigation::NavigationOutcome outcome) {
    // There is no default case, so compilers that check enum switches can point out an outcome
    // added later. A value outside the enumerators falls through to the return below and is named
    // refused.
    switch (outcome) {
        case navigation::NavigationOutcome::Window:
            return "window";
        case navigation::NavigationOutcome::External:
            return "external";
        case navigation::NavigationOutcome::Refused:
            return "refused";
    }
    return "refused";
}

Result run(Arguments& args) {
    const bool json = args.takeFlag("--json");
    // At least one URL is needed, and there is no upper limit.
    const auto targets = args.positional(1, SIZE_MAX);
    if (!targets) return std::unexpected(targets.error());
    auto answers = nlohmann::ordered_json::array();
    for (const std::string_view text : *targets) {
        const auto decision = navigation::classifyNavigation(text);
        // A decision without a target means that the text did not parse. JSON then has a null url
        // beside the input, while the plain form repeats the input: "foo" gives "foo", a tab and
        // "refused".
        if (json)
            answers.push_back({{"input", text},
                               {"url", decision.target ? nlohmann::ordered_json(decision.target->href()) : nullptr},
                               {"decision", outcomeName(decision.outcome)}});
        else
            std::cout << (decision.target ? std::string_view(decision.target->href()) : text) << '\t'
                      << outcomeName(decision.outcome) << '\n';
    }
    // The array is printed compactly on one line, after the last answer has been added.
    if (json) std::cout << answers.dump() << '\n';
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND("nav", "show where the main window sends a navigation, opening nothing",
                    "usage: kavora-tool nav [--json] URL...\n\n"
                    "Prints one line per URL: the URL as the shell's parser serialises it (the input as given when\n"
                    "it does not parse), a tab, and the shell's decision for a navigation of the main window to it:\n"
                    "  window    it loads in the window\n"
                    "  external  refused, and handed to the system's default handler (web, mail, telephone)\n"
                    "  refused   refused, and opened nowhere (other schemes, and text that is not a URL)\n"
                    "Nothing is opened. --json prints one JSON array instead, an object per URL:\n"
                    "{\"input\": ..., \"url\": <the serialised URL, or null>, \"decision\": ...}.\n",
                    &kavora::tool::run)
