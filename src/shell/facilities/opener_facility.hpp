#pragma once
// The external-opening facility: opens URLs with the system's default handler, and its page script that
// turns Ctrl- and Shift-clicks on web, mail and telephone links into requests to open them outside.

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shell/facility.hpp"

namespace kavora::shell {

// Published by the facility: what the rest of the program calls to open a URL outside the window.
struct ExternalOpener {
    std::function<std::expected<void, std::string>(std::string_view url)> open;
};

// `open` defaults to the system's default handler.
std::unique_ptr<Facility> makeOpenerFacility(ExternalOpener opener = {});

// The facility's page script, `(invoke) => {...}`.
std::string openerPageScript();

}  // namespace kavora::shell
