// kavora-tool page: answers one request on the local origin as the shell would.

#include <iostream>

#include "command.hpp"
#include "pages/local_origin.hpp"
#include "pages/page_server.hpp"

namespace kavora::tool {
namespace {

// Passes one URL and an origin to the page server and prints the response it returns, with no
// network connection made here. The exit status does not follow the response status, so a script
// has to read the first field of the line.
Result run(Arguments& args) {
    const bool withBody = args.takeFlag("--body");
    auto origin = args.takeOption("--origin");
    if (!origin) return std::unexpected(origin.error());
    auto rest = args.positional(1, 1);
    if (!rest) return std::unexpected(rest.error());

    // The shell's own page origin is used unless --origin replaces it.
    const pages::PageResponse response =
        pages::servePageRequest((*rest)[0], origin->value_or(std::string(pages::shellPageOrigin)));
    std::cout << response.status << ' ' << response.contentType << ' ' << response.body.size() << '\n';
    // The body is written by length because it may be binary and contain null bytes. No line feed
    // is added after it.
    if (withBody)
        std::cout.write(reinterpret_cast<const char*>(response.body.data()),
                        static_cast<std::streamsize>(response.body.size()));
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND("page", "serve one request on the local page origin",
                    "usage: kavora-tool page [--origin ORIGIN] [--body] URL\n\n"
                    "Answers URL from the built-in page store as the shell's page scheme does and prints\n"
                    "\"<status> <content-type> <body length>\" on one line; --body writes the body after it.\n"
                    "ORIGIN is the local origin to take off the front of URL (default kavora://localhost).\n",
                    &kavora::tool::run)
