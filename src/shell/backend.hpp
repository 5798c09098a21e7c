#pragma once
// The seam between the portable shell and a window system. A backend creates windows with their webviews,
// runs the event loop and carries messages; it decides nothing: navigation policy, the bridge's access check
// and every facility live above it, and what a page does in a window is decided by that window's
// PageController (page_controller.hpp).
//
// A backend for another engine is two adapters and a literal: a native window (the Window interface: frame,
// geometry, theme) and a native webview that builds a PageController from the BackendWindowSpec, reports the
// engine's events to it in the shell's words and carries out its commands (NativeWebview, and BrowserCommands or
// RendererControl where its EngineCapabilities literal says the engine does not do that itself). The contract
// tests (tests/contract) hold every backend to the same behaviour through a driver of its own.

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "shell/bridge.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/permission_policy.hpp"
#include "shell/types.hpp"
#include "shell/window.hpp"

namespace kavora::shell {

using PageServer = std::function<PageResponse(std::string_view requestUrl, std::string_view localOrigin)>;

struct BackendSettings {
    std::string identifier;  // names the per-user profile folders of the webview and the program to the desktop
    PageServer pageServer;   // answers every request of the embedded page scheme
    config::Image windowIcon;
    std::string productName;  // the windows' class, by which a desktop matches them to the program's menu entry
};

struct BackendWindowSpec {
    config::WindowConfig config;
    // Absolute. Empty: the window and its webview are made and load nothing until Window::loadStartPage.
    std::string startUrl;
    std::vector<std::string> initializationScripts;  // top-level documents, before the page's scripts, in order
    // With bridgeIsolated(): the bridge's sender script (Bridge::senderScript), run in the backend's own script
    // world of every top-level document before the page's scripts. Empty otherwise.
    std::string bridgeSenderScript;
    NavigationPolicy navigation;
    // A bridge request text from the page at the given URL; nullopt drops it without an answer. The backend
    // delivers a reply's toJson() text to the page through its transport (Backend::bridgeTransport).
    std::function<std::optional<BridgeReply>(std::string_view request, std::string_view pageUrl)> bridge;
    std::function<void(const WindowEvent&)> onEvent;
    // A page asks for a capability of the machine; `answer(true)` allows it, `answer(false)` refuses. The answer
    // may come later (after a prompt); a backend whose request has gone by then ignores it.
    std::function<void(const PermissionRequest&, std::function<void(bool)> answer)> onPermission;
    // The page's renderer ended or stopped answering; the window itself is still there.
    std::function<void(RendererGone)> onRendererGone;
};

class Backend {
public:
    virtual ~Backend() = default;

    // Connects to the window system and prepares the webview engine. Errors say what is missing, e.g. no
    // display.
    virtual std::expected<void, ShellError> initialize(const BackendSettings& settings) = 0;
    // True when initialize() found the program already running for this person, with the same identifier, and
    // handed the start over to it (its window comes forward): this process then opens nothing and ends with
    // status 0. A backend whose engine shares one profile safely between processes never hands over.
    virtual bool handedOver() const { return false; }
    // The origin under which the embedded pages are shown ("kavora://localhost").
    virtual std::string localOrigin() const = 0;
    // A JavaScript expression, evaluated in a top-level document before the page's scripts, whose value is the
    // page side of the bridge's message channel: `{ post(text), listen(callback) }`, where post sends a request
    // text to the host and listen registers the one callback that receives reply texts; null where the channel
    // is missing. It is evaluated in the page's own script world, or, with bridgeIsolated(), in the backend's.
    virtual std::string bridgeTransport() const = 0;
    // Whether the channel lives in a script world of the backend's own that exists only in top-level documents:
    // neither the page's scripts nor any frame can reach it, so every message on it comes from the top-level
    // document, through the bridge's sender script. A webview that offers the channel to every frame's page
    // world (WebKitGTK does) needs this to tell the top-level document's requests from a frame's.
    virtual bool bridgeIsolated() const { return false; }
    // Thread-safe: runs `work` on the main thread, soon.
    virtual void postToMainThread(std::function<void()> work) = 0;
    // Runs the event loop on the calling thread; calls `ready` once when the loop runs. Returns the exit status.
    virtual int run(std::function<void()> ready) = 0;
    virtual void quit(int exitStatus) = 0;
    virtual std::expected<std::unique_ptr<Window>, ShellError> createWindow(BackendWindowSpec windowSpec) = 0;
    // A native message box; returns when the person has closed it.
    virtual void showMessage(const std::string& title, const std::string& text, MessageLevel level) = 0;
    // `handler` runs on the main thread when the system asks the program to end (a termination signal, the end of
    // the desktop session): the windows should close as the person would close them. A backend that cannot tell
    // keeps none.
    virtual void onEndRequested(std::function<void()> handler) { (void)handler; }
    // `handler` runs on the main thread when the connection to the display is lost (the display server ended or
    // dropped the program). No window can be asked anything any more; the process ends as soon as it returns. A
    // backend that cannot tell keeps none.
    virtual void onDisplayLost(std::function<void()> handler) { (void)handler; }
};

// The backend of the system this program was built for.
std::unique_ptr<Backend> createPlatformBackend();

}  // namespace kavora::shell
