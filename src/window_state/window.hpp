#pragma once
// What the window-state store needs of a window, and the geometry types of every window of the shell (a shell
// window is one of these). Every size and position is in physical pixels (logical pixels times the monitor's
// scale factor), positions in desktop coordinates of the window's outer frame. Any call may fail with the
// window system's error text.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace kavora::window_state {

struct WindowError {
    std::string message;
};

template <typename T>
using WindowResult = std::expected<T, WindowError>;

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

// A monitor: its rectangle on the desktop, the system's name for it and its scale factor.
struct Monitor {
    PhysicalPosition position;
    PhysicalSize size;
    std::string name;
    double scaleFactor = 1.0;
};

class Window {
public:
    virtual ~Window() = default;

    // The window's name, which keys its saved state.
    virtual const std::string& label() const = 0;

    virtual WindowResult<PhysicalSize> innerSize() const = 0;  // the client area, without the frame
    virtual WindowResult<PhysicalPosition> outerPosition() const = 0;
    virtual WindowResult<bool> isMaximized() const = 0;
    virtual WindowResult<bool> isMinimized() const = 0;
    virtual WindowResult<bool> isVisible() const = 0;
    virtual WindowResult<bool> isDecorated() const = 0;  // has the system's frame and title bar
    virtual WindowResult<bool> isFullscreen() const = 0;
    // The monitors in the order the system lists them.
    virtual WindowResult<std::vector<Monitor>> monitors() const = 0;

    virtual WindowResult<void> setDecorations(bool decorated) = 0;
    virtual WindowResult<void> setOuterPosition(PhysicalPosition position) = 0;
    virtual WindowResult<void> setInnerSize(PhysicalSize size) = 0;
    virtual WindowResult<void> maximize() = 0;
    virtual WindowResult<void> setFullscreen(bool fullscreen) = 0;
    virtual WindowResult<void> show() = 0;
    virtual WindowResult<void> setFocus() = 0;
};

}  // namespace kavora::window_state
