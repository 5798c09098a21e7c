#pragma once
// Small value types of the window shell.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
struct PageResponse {
    int status = 200;
    std::string contentType;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

enum class MessageLevel { Info, Warning, Error };

// Why a page's renderer is gone.
enum class RendererGone { Crashed, OutOfMemory, Unresponsive };

}  // namespace kavora::shell
