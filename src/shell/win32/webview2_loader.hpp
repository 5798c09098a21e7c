#pragma once
// Finding and starting the WebView2 runtime without Microsoft's loader DLL: the runtime's folder from the
// EdgeUpdate registry keys (or a fixed-version folder), the overrides an administrator or developer sets for
// every WebView2 program, and the runtime DLL's environment-creating export.

#include <windows.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/win32/webview2_api.hpp"

namespace kavora::shell::win32 {

// A runtime version "a.b.c.d"; compared number by number.
struct RuntimeVersion {
    std::array<std::uint32_t, 4> parts{};
    friend auto operator<=>(const RuntimeVersion&, const RuntimeVersion&) = default;
};

// Reads "a.b.c.d", optionally followed by a space and a channel name ("beta", ...), which is ignored; none for
// anything else.
std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text);

// The oldest runtime that serves this host (the first generally available one); older installations are passed
// over.
inline constexpr RuntimeVersion minimumRuntimeVersion{{86, 0, 616, 0}};

enum class ReleaseChannel { Stable, Beta, Dev, Canary };

// The channel's EdgeUpdate client id, a GUID in braces.
std::wstring_view channelClientId(ReleaseChannel channel);

// The channels in the order they are searched: stable to canary, or canary to stable when `reversed`.
std::array<ReleaseChannel, 4> channelSearchOrder(bool reversed);

// What may be set from outside the program for every WebView2 program, as the runtime's own loader honours it:
// an environment variable first, else a policy value under HKLM, then HKCU,
// Software\Policies\Microsoft\Edge\WebView2\<setting>, named after the executable's file name, then "*".
struct LoaderOverrides {
    std::optional<std::wstring> browserExecutableFolder;  // a fixed-version runtime's folder
    std::optional<std::wstring> userDataFolder;
    bool reverseChannels = false;
    std::wstring additionalBrowserArguments;  // added after the program's own arguments; empty for none
};

// The policy value names tried for the executable `executableFileName` ("kavora.exe"), in order.
std::vector<std::wstring> policyValueNames(std::wstring_view executableFileName);

// Reads the overrides for the executable `executableFileName`. An empty environment variable counts as unset.
LoaderOverrides readLoaderOverrides(std::wstring_view executableFileName);

// How the runtime was found; the runtime's export is told which.
enum class RuntimeKind : int { Installed = 0, FixedVersion = 1 };

struct RuntimeLocation {
    std::filesystem::path library;  // the runtime DLL, absolute
    RuntimeKind kind = RuntimeKind::Installed;
};

// The runtime DLL inside a runtime folder: EBWebView\<this process's architecture>\EmbeddedBrowserWebView.dll.
std::filesystem::path runtimeLibraryIn(const std::filesystem::path& runtimeFolder);

// Why the runtime cannot be started. `missing`: no usable runtime is there (the person is told where to get
// one); otherwise a setting or the runtime itself failed, as the message says.
struct LoaderError {
    bool missing = false;
    std::string message;
};

// Finds the runtime: the fixed-version folder of the overrides (relative to `executableFolder` unless absolute),
// else the installed runtimes' folders (ClientState value "EBWebView", machine-wide, then per user; 32-bit
// registry view; channels in search order), skipping one older than minimumRuntimeVersion, of an unreadable
// version, or without its DLL. Errors: missing; a fixed folder inside Microsoft Edge's own installation.
std::expected<RuntimeLocation, LoaderError> locateRuntime(const LoaderOverrides& overrides,
                                                          const std::filesystem::path& executableFolder);

// Everything creating the environment takes, with the overrides applied.
struct EnvironmentPlan {
    RuntimeLocation runtime;
    std::wstring userDataFolder;    // the webview's profile folder
    std::wstring browserArguments;  // the browser process's additional arguments
};

// The plan for this program: `userDataFolder` and `browserArguments` unless overridden (arguments from outside
// are appended); the runtime from locateRuntime. A fixed-version folder is used as it is; an installed runtime
// must also be registered (installedRuntimeVersion) or it counts as missing.
std::expected<EnvironmentPlan, LoaderError> planEnvironment(std::wstring userDataFolder, std::wstring browserArguments);

// The loaded runtime DLL. When the last owner goes, it is unloaded if the runtime says it may be
// (DllCanUnloadNow), else it stays until the process ends.
class RuntimeLibrary {
public:
    // Loads the DLL by its full path. Error (missing): it cannot be loaded.
    static std::expected<std::shared_ptr<RuntimeLibrary>, LoaderError> load(const std::filesystem::path& library);
    ~RuntimeLibrary();
    RuntimeLibrary(const RuntimeLibrary&) = delete;
    RuntimeLibrary& operator=(const RuntimeLibrary&) = delete;

    // Starts creating an environment through the runtime's export; `completed` is called later, from the
    // message loop. Error: the export is missing or refuses ("CreateWebViewEnvironmentWithOptionsInternal
    // failed: <system text>").
    std::expected<void, std::string> createEnvironment(
        RuntimeKind kind, const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
        webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) const;

private:
    explicit RuntimeLibrary(HMODULE module) : module_(module) {}
    HMODULE module_;
};

}  // namespace kavora::shell::win32
