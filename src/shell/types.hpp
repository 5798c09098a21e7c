#pragma once
// Small value types of the window shell.

#include <cstdint>
#include <optional>
#include <string>

#include "pages/page_server.hpp"
#include "window_state/window.hpp"

namespace kavora::shell {

// What the system reported under a shell error, kept as it came: its code as the system numbers it (a Windows
// error code or an HRESULT) and the system's text for that code.
struct NativeCause {
    std::int64_t code = 0;
    std::string text;
};

struct ShellError {
    std::string what;  // what failed, in the shell's words ("failed to create the window")
    std::optional<NativeCause> cause{};

    // The text a person or the log is shown: `what`, then ": " and the cause's text when there is one.
    std::string message() const { return cause ? what + ": " + cause->text : what; }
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
