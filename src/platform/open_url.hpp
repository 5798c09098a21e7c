#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace kavora::platform {

// Opens `url` with the system's default handler for its scheme (normally the web browser or the mail
// program), naming no program. Returns once the system has taken the request; does not wait for the program.
// The error is the system's text; a failure with a system error code reads "<message> (os error <code>)".
std::expected<void, std::string> openWithDefaultHandler(std::string_view url);

}  // namespace kavora::platform
