/*
 * Finds the DPI of windows and monitors and turns logical sizes into pixels. The newer system
 * functions are looked up by name at run time, so the program still starts where they do not
 * exist. The screen's DPI then stands in, and baseDpi where even that cannot be read.
 */
#include "shell/win32/dpi.hpp"

#include <cmath>

namespace kavora::shell::win32 {
namespace {

template <class Function>
Function systemFunction(const wchar_t* module, const char* name) {
    // A module already loaded is used first. The library is not freed here, as callers keep the
    // pointer in a static.
    HMODULE library = GetModuleHandleW(module);
    if (library == nullptr) library = LoadLibraryExW(module, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (library == nullptr) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

UINT screenDpi() {
    const HDC screen = GetDC(nullptr);
    const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen != nullptr) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : baseDpi;
}

}  // namespace

UINT dpiOfWindow(HWND window) {
    using GetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto get = systemFunction<GetDpiForWindow>(L"user32.dll", "GetDpiForWindow");
    // Zero covers both an absent function and a failed call.
    const UINT dpi = get != nullptr ? get(window) : 0;
    return dpi != 0 ? dpi : screenDpi();
}

UINT dpiOfMonitor(HMONITOR monitor) {
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto get = systemFunction<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    UINT x = 0, y = 0;
    if (get != nullptr && SUCCEEDED(get(monitor, 0 /* MDT_EFFECTIVE_DPI */, &x, &y)) && x != 0) return x;
    return screenDpi();
}

int scaled(double logical, UINT dpi) {
    // At 120 dpi, 3 logical pixels give 3.75, so 4.
    return static_cast<int>(std::lround(logical * dpi / baseDpi));
}

SIZE outerSizeFor(SIZE inner, DWORD style, DWORD extendedStyle, UINT dpi) {
    using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = systemFunction<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    // With the client area at 0,0, the frame pushes left and top below zero, hence the
    // subtractions below.
    RECT rect{0, 0, inner.cx, inner.cy};
    if (adjust == nullptr || !adjust(&rect, style, FALSE, extendedStyle, dpi))
        AdjustWindowRectEx(&rect, style, FALSE, extendedStyle);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

}  // namespace kavora::shell::win32
