#pragma once
// What a page does in a window, decided once for every engine. A backend's window is two adapters: a native window
// (frame, geometry, theme) and a native webview, which performs the commands below and reports what happens in
// the shell's words to the window's PageController. The controller decides: a failed load or a server error takes
// the offline page, which returns once the service answers; what the engine cannot show is downloaded; a renderer
// that stops answering is given a grace time, then ended; keys become commands through one table; a request for a
// new window goes where a click on the same link would. What an engine already does by itself it declares as data
// (EngineCapabilities), and the controller leaves that to it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "shell/key_commands.hpp"
#include "shell/load_failure.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/types.hpp"

namespace kavora::shell {

// What an engine does without the shell. A backend states these once, as a literal, for its engine.
struct EngineCapabilities {
    // Answers the browser keys by itself: reload, history, find, print and, where enabled, zoom.
    bool browserKeys = false;
    // Reports the status and type of a top-level response before showing it, so that a server error or a type
    // it cannot show can be handled in its place.
    bool responseInspection = false;
    // Says when its renderer stops answering and again when it answers, and can end it; otherwise it reports an
    // unresponsive renderer once, after its own wait.
    bool responsivenessEvents = false;
};

// The commands a controller gives to every native webview, on the main thread.
class NativeWebview {
public:
    virtual ~NativeWebview() = default;
    // Loads `url` as the top-level document, in place of whatever loads now.
    virtual void load(const std::string& url) = 0;
};

// What the browser keys command, of a webview whose engine has no browser keys of its own.
class BrowserCommands {
public:
    virtual ~BrowserCommands() = default;
    virtual void reload(bool bypassCache) = 0;
    // Steps back (< 0) or forward (> 0) in the history; nothing where there is no such entry.
    virtual void goInHistory(int direction) = 0;
    virtual double zoomLevel() const = 0;
    virtual void setZoomLevel(double level) = 0;
    virtual void openFind() = 0;
    // Steps to the next (> 0) or previous (< 0) match of an open find.
    virtual void findStep(int direction) = 0;
    virtual bool findOpen() const = 0;
    virtual void closeFind() = 0;
    virtual void print() = 0;
};

// What the watch over an unresponsive renderer needs, of a webview whose engine reports responsiveness.
class RendererControl {
public:
    virtual ~RendererControl() = default;
    virtual bool rendererResponsive() const = 0;
    // Ends the renderer; the engine reports nothing for an end asked for here.
    virtual void terminateRenderer() = 0;
    // Runs `work` once after `delay`, on the main thread, unless cancelled; the id is never 0.
    virtual std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> work) = 0;
    virtual void cancelTimer(std::uint64_t id) = 0;
};

// A backend's webview, as the controller sees it: the commands every engine takes, and those that the engine's
// capabilities ask for (null where the engine does that itself).
struct WebviewAdapters {
    NativeWebview& webview;
    BrowserCommands* browserCommands = nullptr;  // required without EngineCapabilities::browserKeys
    RendererControl* rendererControl = nullptr;  // required with EngineCapabilities::responsivenessEvents
};

// The first answer to a top-level document request, as the engine reports it.
struct ResponseStarted {
    std::string address{};
    int status = 200;
    bool engineCanShow = true;
    // The answer carries a document of its own (a page with content), which a server error may be: a
    // maintenance page is the service's word and is shown as sent.
    bool carriesPage = false;
    // Seconds from a Retry-After header, when it had a usable one.
    std::optional<int> retryAfterSeconds{};
};

enum class ResponseVerdict {
    Show,      // let the engine show it
    Download,  // save it instead
    Replaced,  // drop it: the controller has loaded the offline page in its place
};

struct PageControllerSettings {
    std::string localOrigin;  // of the embedded pages, the offline page among them
    bool zoomHotkeysEnabled = true;
    // How long a renderer found unresponsive is given before it is ended; the engine itself waits a few seconds
    // before it says so.
    std::chrono::milliseconds unresponsiveGrace = std::chrono::seconds(5);
};

class PageController {
public:
    // The adapters outlive the controller, and those that `capabilities` require are there (else it aborts: a
    // backend's mistake). The policy's `onRefused` hands a target the window does not keep to the system, as a
    // refused link click does; `onRendererGone` is told when a renderer is gone or was ended.
    PageController(WebviewAdapters adapters, EngineCapabilities capabilities, PageControllerSettings settings,
                   NavigationPolicy navigation, std::function<void(RendererGone)> onRendererGone);
    ~PageController();
    PageController(const PageController&) = delete;
    PageController& operator=(const PageController&) = delete;

    const EngineCapabilities& capabilities() const { return capabilities_; }

    // The top-level load of `address` failed for want of an answer: the offline page takes its place and returns
    // there later. False (nothing done) for the shell's own pages, whose failure would only repeat itself.
    bool loadFailed(LoadFailure failure, std::string_view address);
    // A top-level response began (engines with responseInspection).
    ResponseVerdict responseStarted(const ResponseStarted& response);
    // The renderer stopped (false) or resumed (true) answering (engines with responsivenessEvents; others report
    // an unresponsive renderer as gone).
    void responsivenessChanged(bool responsive);
    void rendererGone(RendererGone reason);
    // A key chord reached the window before the page (engines without browserKeys); true when it was a command and
    // has been carried out.
    bool keyPressed(const KeyChord& chord);
    // Ctrl with the mouse wheel; `steps` < 0 is towards the person (larger). True when handled.
    bool zoomWheel(double steps);
    // Whether a top-level navigation from the document at `current` to `target` may go on, for engines that cannot
    // keep web pages from the shell's own pages themselves: a web page may not open them (it would choose where the
    // offline page "returns"), while the shell's own loads (`byShell`) and its pages' own navigations may.
    bool admitsNavigation(std::string_view current, std::string_view target, bool byShell) const;
    // The page asked for a new window (a middle click, window.open, a form with a target): none opens, and the
    // target goes where a click on a link to it would.
    void newWindowRequested(std::string_view target);

private:
    bool isShellPage(std::string_view address) const;
    void showOffline(LoadFailure failure, std::string_view address, std::optional<int> status,
                     std::optional<int> retryAfterSeconds);
    void carryOut(Command command);
    void endUnresponsiveRenderer();
    void stopWatching();

    WebviewAdapters adapters_;
    EngineCapabilities capabilities_;
    PageControllerSettings settings_;
    NavigationPolicy navigation_;
    std::function<void(RendererGone)> onRendererGone_;
    std::uint64_t unresponsiveTimer_ = 0;
};

}  // namespace kavora::shell
