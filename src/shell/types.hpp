#pragma once
// Small value types of the window shell.

#include <string>

#include "pages/page_server.hpp"
#include "window_state/window.hpp"

namespace kavora::shell {

struct ShellError {
    std::string message;
};

// Geometry in physical pixels (logical pixels times the monitor's scale factor), and a window's errors: the
// window-state store's types, which every window of the shell serves.
using window_state::Monitor;
using window_state::PhysicalPosition;
using window_state::PhysicalSize;
using window_state::WindowError;

// A complete answer of the embedded page scheme handler.
using pages::PageResponse;

enum class MessageLevel { Info, Warning, Error };

// Why a page's renderer is gone.
enum class RendererGone { Crashed, OutOfMemory, Unresponsive };

}  // namespace kavora::shell
