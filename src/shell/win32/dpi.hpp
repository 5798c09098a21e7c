#pragma once
// Scale factors of windows and monitors. The functions behind them came with Windows 10 (1607); on an older
// system every window and monitor has the scale of the screen.

#include <windows.h>

namespace kavora::shell::win32 {

inline constexpr UINT baseDpi = 96;  // 100 %

UINT dpiOfWindow(HWND window);
UINT dpiOfMonitor(HMONITOR monitor);

// `logical` pixels at `dpi`, rounded.
int scaled(double logical, UINT dpi);

// The outer size of a window of this style whose client area is `inner`, at `dpi`.
SIZE outerSizeFor(SIZE inner, DWORD style, DWORD extendedStyle, UINT dpi);

}  // namespace kavora::shell::win32
