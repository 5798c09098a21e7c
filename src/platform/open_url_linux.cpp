/*
 * Copies the URL into a null-terminated string for GLib, asks it to launch the default handler,
 * and returns the GError's message on failure.
 */
#include "platform/open_url.hpp"

#include <gio/gio.h>

#include <string>

#include "support/glib.hpp"

namespace kavora::platform {

std::expected<void, std::string> openWithDefaultHandler(std::string_view url) {
    const std::string text(url);
    GError* rawError = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &rawError)) return {};
    const support::GErrorPtr error(rawError);
    return std::unexpected(std::string(error ? error->message : "the system could not open it"));
}

}  // namespace kavora::platform
