#pragma once
// Small value types of the window shell.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kavora::shell {

struct ShellError {
    std::string message;
};

struct WindowError {
    std::string message;
};

// Geometry in physical pixels (logical pixels times the monitor's scale factor).
struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PhysicalSize&, const PhysicalSize&) = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend bool operator==(const PhysicalPosition&, const PhysicalPosition&) = default;
};

struct Monitor {
    std::string name;
    PhysicalPosition position;
    PhysicalSize size;
    double scaleFactor = 1.0;
};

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
