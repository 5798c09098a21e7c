#include "shell/win32/webview2_runtime.hpp"

#include <windows.h>
#include <commctrl.h>

#include "platform/open_url.hpp"
#include "platform/text_windows.hpp"
#include "shell/win32/task_dialog.hpp"

namespace kavora::shell::win32 {
namespace {

constexpr wchar_t clientKey[] = L"Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// Gives none for a missing key, a value that is not a string, or text too long for the
// 128-character buffer, so the caller can simply try the next key.
std::optional<std::string> versionUnder(HKEY root, const std::wstring& key) {
    wchar_t value[128];
    DWORD size = sizeof value;
    if (RegGetValueW(root, key.c_str(), L"pv", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    const std::string version = platform::toUtf8(value);
    // An uninstalled runtime can leave its key behind with an empty or zero version.
    if (version.empty() || version == "0.0.0.0") return std::nullopt;
    return version;
}

// S_OK after a link click leaves the dialog open; for the OK button it lets the dialog close.
HRESULT CALLBACK onDialogEvent(HWND, UINT notification, WPARAM, LPARAM parameter, LONG_PTR) {
    if (notification == TDN_HYPERLINK_CLICKED) {
        const auto* link = reinterpret_cast<const wchar_t*>(parameter);
        (void)platform::openWithDefaultHandler(platform::toUtf8(link));
    }
    return S_OK;
}

}  // namespace

std::wstring browserArguments(bool mediaAutoplay) {
    std::string arguments(baseBrowserArguments);
    if (mediaAutoplay) arguments += autoplayArgument;
    return platform::toUtf16(arguments);
}

// Looked up at run time because version 5 of comctl32 does not export this function. The result
// takes over the library handle, which keeps the function's address valid.
TaskDialog taskDialogFunction() {
    support::LoadedLibrary controls(LoadLibraryW(L"comctl32.dll"));
    if (!controls) return {};
    const auto function = reinterpret_cast<TaskDialogIndirectFunction>(
        reinterpret_cast<void*>(GetProcAddress(controls.get(), "TaskDialogIndirect")));
    if (function == nullptr) return {};
    return TaskDialog(std::move(controls), function);
}

std::optional<std::string> installedRuntimeVersion() {
    const std::wstring machine64 = std::wstring(L"SOFTWARE\\WOW6432Node\\") + clientKey;
    const std::wstring machine = std::wstring(L"SOFTWARE\\") + clientKey;
    const std::wstring user = std::wstring(L"Software\\") + clientKey;
    if (auto version = versionUnder(HKEY_LOCAL_MACHINE, machine64)) return version;
    if (auto version = versionUnder(HKEY_LOCAL_MACHINE, machine)) return version;
    return versionUnder(HKEY_CURRENT_USER, user);
}

void showMissingRuntimeDialog() {
    const std::wstring link = platform::toUtf16(runtimeDownloadPage);
    const std::wstring before =
        L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it from ";
    const std::wstring after =
        L"\n\nYou may have it installed on another user account, but it is not available for this one.";
    if (const auto taskDialog = taskDialogFunction()) {
        const std::wstring content = before + L"<A href=\"" + link + L"\">" + link + L"</A>" + after;
        TASKDIALOGCONFIG dialog{};
        dialog.cbSize = sizeof dialog;
        dialog.dwFlags = TDF_ENABLE_HYPERLINKS;
        dialog.dwCommonButtons = TDCBF_OK_BUTTON;
        dialog.pszWindowTitle = L"Error";
        dialog.pszMainIcon = TD_ERROR_ICON;
        dialog.pszContent = content.c_str();
        dialog.pfCallback = onDialogEvent;
        if (SUCCEEDED(taskDialog(&dialog, nullptr, nullptr, nullptr))) return;
    }
    const std::wstring plain = before + link + after;
    MessageBoxW(nullptr, plain.c_str(), L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace kavora::shell::win32
