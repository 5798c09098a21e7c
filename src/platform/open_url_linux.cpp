#include "platform/open_url.hpp"

#include <gio/gio.h>

#include <string>

namespace kavora::platform {

std::expected<void, std::string> openWithDefaultHandler(std::string_view url) {
    const std::string text(url);
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, &error)) return {};
    std::string message = error ? error->message : "the system could not open it";
    if (error) g_error_free(error);
    return std::unexpected(message);
}

}  // namespace kavora::platform
