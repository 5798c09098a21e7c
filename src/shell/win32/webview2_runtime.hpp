#pragma once
// The system webview of the Windows backend: the Microsoft Edge WebView2 Runtime, which is installed beside
// the shell, not with it.

#include <optional>
#include <string>
#include <string_view>

namespace kavora::shell::win32 {

// The arguments the webview's browser process is started with: the shell's defaults, no proxy.
inline constexpr std::string_view baseBrowserArguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";
// Added to baseBrowserArguments when a window lets media play without a user gesture.
inline constexpr std::string_view autoplayArgument = " --autoplay-policy=no-user-gesture-required";

// The browser arguments of the webview: baseBrowserArguments, then autoplayArgument when media may play by itself.
std::wstring browserArguments(bool mediaAutoplay);

// Microsoft's public download page of the runtime, the link of the missing-runtime dialog.
inline constexpr std::string_view runtimeDownloadPage =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The installed runtime's version ("pv" of its EdgeUpdate client key, machine-wide for 64-bit or 32-bit
// installers, or per user), or none when no runtime is installed for this user.
std::optional<std::string> installedRuntimeVersion();

// The dialog a person sees when the runtime is missing: a modal task dialog titled "Error" with the error icon,
// an OK button and the explanation with a link to runtimeDownloadPage, which opens in the default browser.
// Returns when it is closed.
void showMissingRuntimeDialog();

// The error text of a window that cannot be built for want of the runtime.
inline constexpr std::string_view missingRuntimeError = "Could not find the WebView2 Runtime.";

}  // namespace kavora::shell::win32
