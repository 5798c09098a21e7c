#include "platform/open_url.hpp"

#include <windows.h>
#include <shellapi.h>

#include "platform/system_error.hpp"
#include "platform/text_windows.hpp"

namespace kavora::platform {

std::expected<void, std::string> openWithDefaultHandler(std::string_view url) {
    const std::wstring file = toUtf16(url);
    // The default verb of the URL's handler: no verb, no parameters, no folder, no owner window, no mask flags.
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof request;
    request.lpFile = file.c_str();
    request.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&request)) return {};
    return std::unexpected(systemErrorText(static_cast<int>(GetLastError())));
}

}  // namespace kavora::platform
