// kavora-tool url: how the shell's URL parser reads a URL, as the members of the URL interface.

#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "url/url.hpp"

namespace kavora::tool {
namespace {

// Parses a URL, optionally against a base, and prints its parts as one JSON object. The base is
// parsed first, since the URL can only be resolved against a finished one, and a failure of either
// ends the command before any output.
Result run(Arguments& args) {
    const auto rest = args.positional(1, 2);
    if (!rest) return std::unexpected(rest.error());
    std::optional<url::Url> base;
    if (rest->size() == 2) {
        auto parsedBase = url::parse((*rest)[1]);
        // The prefix tells the user which of the two arguments was wrong.
        if (!parsedBase) return std::unexpected("base URL: " + parsedBase.error().description);
        base = std::move(*parsedBase);
    }
    const auto parsed = url::parse((*rest)[0], base ? &*base : nullptr);
    if (!parsed) return std::unexpected(parsed.error().description);
    const url::Url& u = *parsed;
    // ordered_json keeps the members in the order of the URL interface.
    nlohmann::ordered_json out;
    out["href"] = u.href();
    out["origin"] = u.origin();
    out["protocol"] = u.protocol();
    out["username"] = u.username();
    out["password"] = u.password();
    out["host"] = u.host();
    out["hostname"] = u.hostname();
    out["port"] = u.port();
    out["pathname"] = u.pathname();
    out["search"] = u.search();
    out["hash"] = u.hash();
    std::cout << out.dump(2) << "\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND("url", "parse a URL as the shell does and print its parts",
                    "usage: kavora-tool url URL [BASE]\n\n"
                    "Parses URL with the shell's WHATWG URL parser, resolving it against BASE when given, and\n"
                    "prints one JSON object with the members href, origin, protocol, username, password, host,\n"
                    "hostname, port, pathname, search and hash. A URL that does not parse is an error.\n",
                    &kavora::tool::run)
