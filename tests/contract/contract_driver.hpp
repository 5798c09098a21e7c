#pragma once
// What the backend contract tests need of a system to play the page's part: a real page in the webview where
// one runs (GTK), or the webview runtime's test hooks where the runtime is a stand-in (Windows under Wine). The
// tests themselves speak only to shell::Backend and shell::Window.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shell/backend.hpp"

namespace kavora::shell::test {

class ContractDriver {
public:
    virtual ~ContractDriver() = default;

    // The system's backend, not yet initialized.
    virtual std::unique_ptr<Backend> makeBackend() = 0;
    // Addresses of pages with the given path (beginning with '/') that load in a window: one on a host the
    // tests' navigation policy allows, one on a host it refuses.
    virtual std::string allowedUrl(const std::string& path) = 0;
    virtual std::string refusedUrl(const std::string& path) = 0;
    // Scripts the driver needs in every document it plays the page of (appended after the test's own).
    virtual std::vector<std::string> driverScripts(const Backend& backend) = 0;
    // With Backend::bridgeIsolated(): the script the driver needs in the channel's own world, where the backend
    // evaluates its transport (BackendWindowSpec::bridgeSenderScript). Empty otherwise.
    virtual std::string senderScript(const Backend&) { return {}; }

    // Waits until the window shows the document at `url`, loaded.
    virtual bool waitForPage(Window& window, const std::string& url) = 0;
    // Runs the event loop of the calling (main) thread until `condition` holds or `limit` has passed.
    virtual bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) = 0;

    // The allowed host stops answering (its connections are refused) and answers again.
    virtual void serviceDown() = 0;
    virtual void serviceUp() = 0;

    // The page starts a top-level navigation to `url`, as a script or a click would.
    virtual void navigateFromPage(Window& window, const std::string& url) = 0;
    // The page sends `text` on the bridge's channel; returns the reply texts it has received, once `expected`
    // replies are there or a limit has passed (with `expected` 0: what has come by the time the request is sent).
    virtual std::vector<std::string> postFromPage(Window& window, const std::string& text, std::size_t expected) = 0;
    // The page asks for a new window on `url` (window.open).
    virtual void openWindowFromPage(Window& window, const std::string& url) = 0;
    // How many of the page's new-window requests the webview has put to the backend: proof that one was made, and
    // that what the backend did with it is done.
    virtual int newWindowRequests() = 0;
    // How many top-level windows with a webview the process shows or has hidden.
    virtual int webviewWindowCount() = 0;
    // The page asks to show notifications; returns what the page learns: "granted", "denied" or "" when no
    // answer came within the limit.
    virtual std::string requestNotifications(Window& window) = 0;
    // The markers of the test's initialization scripts that ran in the current document, in order (each test
    // script appends its marker to window.__markers).
    virtual std::vector<std::string> appliedMarkers(Window& window) = 0;
};

// The driver of the system this test program was built for.
std::unique_ptr<ContractDriver> makeContractDriver();

}  // namespace kavora::shell::test
