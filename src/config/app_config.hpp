#pragma once
// The compiled-in, read-only configuration of the shell. The record is generated at build time from
// app.config.json (tools/config_gen); nothing is read from disk or the environment at run time.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kavora::config {

enum class Theme { Light, Dark };
enum class ScrollBarStyle { Default, FluentOverlay };
enum class InstallMode { BasicUi, Quiet, Passive };

struct Rgba {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// One window definition. Sizes are logical pixels; an empty optional means "not set, the webview's or the
// window system's own behaviour applies".
struct WindowConfig {
    std::string label;
    bool create = false;
    std::string url;  // absolute URL, or a path of the embedded page set
    std::string title;
    double width = 0;
    double height = 0;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    std::optional<double> x, y;
    bool center = false;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focus = true;
    bool focusable = true;
    bool visible = true;
    bool decorations = true;
    bool shadow = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool alwaysOnTop = false;
    bool alwaysOnBottom = false;
    bool skipTaskbar = false;
    bool contentProtected = false;
    bool visibleOnAllWorkspaces = false;
    std::optional<Theme> theme;
    std::optional<Rgba> backgroundColor;
    bool dragDropEnabled = false;
    bool zoomHotkeysEnabled = true;
    bool useHttpsScheme = false;
    bool incognito = false;
    bool javascriptDisabled = false;
    bool generalAutofillEnabled = true;
    bool browserExtensionsEnabled = false;
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;
    std::optional<bool> devtools;
    // Options this build leaves to the webview; the generator only accepts null for them.
    std::optional<std::string> userAgent, additionalBrowserArgs, proxyUrl, dataDirectory, windowClassname, parent,
        windowEffects, backgroundThrottling;
    std::optional<bool> preventOverflow;
};

struct SecurityConfig {
    std::optional<std::string> contentSecurityPolicy;
    bool freezePrototype = false;
    std::optional<std::string> headerOverrides;
};

struct UpdaterConfig {
    std::vector<std::string> updateEndpoint;  // absolute https URLs
    std::string updatePublicKey;              // base64 of a minisign public-key file
    InstallMode installMode = InstallMode::Passive;
    std::vector<std::string> installerArgs;
};

struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
};

struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> rgba;  // width * height * 4 bytes, row by row from the top
};

struct AppConfig {
    // identity
    std::string productName;
    std::string version;  // "major.minor.patch"
    SemanticVersion versionNumbers;
    std::string identifier;
    std::string packageName;
    std::string description;
    std::string authors;
    std::string company;
    std::string copyright;
    // service
    std::string serviceHost;
    std::string serviceUrl;
    // exactly one window definition
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::string pageDirectory;  // relative to the folder of app.config.json; read at build time only
    UpdaterConfig updater;
    std::vector<std::string> icons;
    Image defaultWindowIcon;
};

// The shared, immutable record. Built on first use (thread-safe) and alive until the process ends; it cannot
// fail at run time, every value was checked when the program was built.
const AppConfig& appConfig();

}  // namespace kavora::config
