#pragma once
// A facility extends the shell: it may inject a page script into every top-level document, follow windows
// and their events, and hold state that other parts of the program look up through the application handle.

#include <expected>
#include <string>
#include <string_view>

#include "shell/window.hpp"

namespace kavora::shell {

class Application;

class Facility {
public:
    virtual ~Facility() = default;

    // The facility's name: the prefix of its bridge commands ("dialog" for "dialog.message").
    virtual std::string_view name() const = 0;

    // A JavaScript function expression `(invoke) => { ... }`, run in every top-level document before the page's
    // own scripts; `invoke(command, args)` sends a bridge request and returns a promise of its answer. Empty for
    // none.
    virtual std::string pageScript() const { return {}; }

    // Called when the facility is registered (before start or at run time); an error fails the registration.
    virtual std::expected<void, std::string> onRegister(Application&) { return {}; }
    // Called on the main thread when a window has been built.
    virtual void onWindowReady(Application&, Window&) {}
    virtual void onWindowEvent(Application&, Window&, const WindowEvent&) {}
    // Called once on the main thread when the event loop has ended normally.
    virtual void onExit(Application&) {}
    // Called on the main thread when the system asks the program to end, before the windows are closed: the
    // system may end the process soon after (at the end of a Windows session, as soon as this returns), so what
    // must outlive it is kept now. onExit still follows if the loop gets to end.
    virtual void onEndRequested(Application&) {}
    // Called on the main thread when the display is gone: the process ends right after, without onExit, and the
    // windows can no longer be queried. What must outlive the process is kept now, from what is already known.
    virtual void onDisplayLost(Application&) {}

    // A bridge command that the access table allowed (never, in this build). Returns the answer as JSON text.
    virtual std::expected<std::string, std::string> invoke(std::string_view command, const std::string& argsJson) {
        (void)argsJson;
        return std::unexpected("Command " + std::string(command) + " not found");
    }
};

}  // namespace kavora::shell
