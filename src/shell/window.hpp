#pragma once
// A window of the shell with its webview. Every member is called on the main thread.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "shell/permission_policy.hpp"
#include "shell/types.hpp"
#include "window_state/window.hpp"

namespace kavora::shell {

// Geometry and state (label, sizes, positions, flags, monitors and their setters) are those of a window whose
// place the window-state store keeps; errors are the window system's, e.g. a destroyed window.
class Window : public window_state::Window {
public:
    // The definition the window was built from.
    virtual const config::WindowConfig& config() const = 0;

    virtual std::expected<double, WindowError> scaleFactor() const = 0;
    virtual std::expected<void, WindowError> hide() = 0;
    // Asks the window to close, as the close button does (the close request reaches the facilities first).
    virtual void close() = 0;
    // Shows `question` as a modal dialog owned by the window and returns at once; `answer` receives true for the
    // accepting button, false for the refusing one or a dismissed dialog. Not called when the window is gone.
    virtual void ask(const Question& question, std::function<void(bool)> answer) = 0;

    // The webview.
    // For a window built without a start URL (BackendWindowSpec::startUrl empty), which waits for it and loads
    // nothing: its first page, `startUrl` (absolute), with `definitionUrl` as config().url from now on. Called
    // once.
    virtual void loadStartPage(const std::string& definitionUrl, const std::string& startUrl) = 0;
    virtual std::string currentUrl() const = 0;
    // Loads the current document again.
    virtual void reload() = 0;
    virtual std::string documentTitle() const = 0;
    // Runs `script` in the top-level document; `done` receives the result as JSON text, or the exception's text.
    virtual void evaluateScript(const std::string& script,
                                std::function<void(std::expected<std::string, std::string>)> done) = 0;
};

// What happens to a window, as reported to the facilities.
struct WindowEvent {
    enum class Kind { CloseRequested, Moved, Resized, Destroyed };
    Kind kind;
    PhysicalPosition position;  // Moved: the new outer position
    PhysicalSize size;          // Resized: the new inner size
};

}  // namespace kavora::shell
