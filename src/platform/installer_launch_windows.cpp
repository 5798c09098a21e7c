#include "platform/installer_launch.hpp"

#include <windows.h>
#include <shellapi.h>

#include "platform/system_error.hpp"

namespace kavora::platform {
namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

// ShellExecuteW's own failure values: those up to 11 are Windows error codes of the same number; the others
// (SE_ERR_*) have codes of their own.
DWORD errorOfShellResult(INT_PTR result) {
    switch (result) {
        case 0:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SE_ERR_SHARE:
            return ERROR_SHARING_VIOLATION;
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return ERROR_NO_ASSOCIATION;
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return ERROR_DDE_FAIL;
        case SE_ERR_DLLNOTFOUND:
            return ERROR_DLL_NOT_FOUND;
        default:
            return static_cast<DWORD>(result);
    }
}

}  // namespace

std::expected<void, std::string> launchInstaller(const std::string& file, const std::string& parameters) {
    const std::wstring wideFile = wide(file);
    const std::wstring wideParameters = wide(parameters);
    SetLastError(ERROR_SUCCESS);
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wideFile.c_str(), wideParameters.c_str(), nullptr, SW_SHOW));
    // ShellExecuteW reports success with a value above 32.
    if (result > 32) return {};
    // The last error is the more precise reason (a blocking policy, for one) when the call set it.
    const DWORD lastError = GetLastError();
    const DWORD code = lastError != ERROR_SUCCESS ? lastError : errorOfShellResult(result);
    return std::unexpected(systemErrorText(static_cast<int>(code)));
}

}  // namespace kavora::platform
