#pragma once
// A window of the shell with its webview. Every member is called on the main thread.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "shell/permission_policy.hpp"
#include "shell/types.hpp"

namespace kavora::shell {

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    // The definition the window was built from.
    virtual const config::WindowConfig& config() const = 0;

    // Geometry and state, in physical pixels. Errors are the window system's, e.g. a destroyed window.
    virtual std::expected<PhysicalSize, WindowError> innerSize() const = 0;
    virtual std::expected<PhysicalPosition, WindowError> outerPosition() const = 0;
    virtual std::expected<bool, WindowError> isMaximized() const = 0;
    virtual std::expected<bool, WindowError> isMinimized() const = 0;
    virtual std::expected<bool, WindowError> isVisible() const = 0;
    virtual std::expected<bool, WindowError> isDecorated() const = 0;
    virtual std::expected<bool, WindowError> isFullscreen() const = 0;
    virtual std::expected<double, WindowError> scaleFactor() const = 0;
    // The monitors in the order the system lists them.
    virtual std::expected<std::vector<Monitor>, WindowError> monitors() const = 0;

    virtual std::expected<void, WindowError> setDecorations(bool decorated) = 0;
    virtual std::expected<void, WindowError> setOuterPosition(PhysicalPosition position) = 0;
    virtual std::expected<void, WindowError> setInnerSize(PhysicalSize size) = 0;
    virtual std::expected<void, WindowError> maximize() = 0;
    virtual std::expected<void, WindowError> setFullscreen(bool fullscreen) = 0;
    virtual std::expected<void, WindowError> show() = 0;
    virtual std::expected<void, WindowError> hide() = 0;
    virtual std::expected<void, WindowError> setFocus() = 0;
    // Asks the window to close, as the close button does (the close request reaches the facilities first).
    virtual void close() = 0;
    // Shows `question` as a modal dialog owned by the window and returns at once; `answer` receives true for the
    // accepting button, false for the refusing one or a dismissed dialog. Not called when the window is gone.
    virtual void ask(const Question& question, std::function<void(bool)> answer) = 0;

    // The webview.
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
