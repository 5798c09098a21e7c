/*
 * Settles a window's tone and background colour, and puts the tone on its frame. The system's
 * setting enters windowThemeFor as an argument, and applyFrameTheme takes the result. Nothing is
 * kept between calls, so a changed setting has to be read and applied again.
 */
#include "shell/win32/window_theme.hpp"

#include <dwmapi.h>

#include <cwchar>

namespace kavora::shell::win32 {
namespace {

// The paper of the offline page (fallback/index.html), light and dark.
constexpr config::Rgba lightPaper{0xfa, 0xf9, 0xf7, 0xff};
constexpr config::Rgba darkPaper{0x14, 0x18, 0x15, 0xff};

// DWMWA_USE_IMMERSIVE_DARK_MODE: 20 since Windows 10 20H1 and in Windows 11; 19 in the builds of Windows 10 before.
constexpr DWORD darkModeAttribute = 20;
constexpr DWORD darkModeAttributeBefore20H1 = 19;

}  // namespace

bool systemAppsUseDarkTheme() {
    DWORD light = 1;
    DWORD size = sizeof light;
    const LSTATUS read =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
    // A failed read, which includes a value that is not a DWORD, counts as light.
    return read == ERROR_SUCCESS && light == 0;
}

WindowTheme windowThemeFor(const config::WindowConfig& definition, bool systemDark) {
    WindowTheme theme;
    // Set before the background, whose fallback reads it: a Light definition on a dark system
    // gives dark = false and lightPaper.
    theme.dark = definition.theme ? *definition.theme == config::Theme::Dark : systemDark;
    theme.background = definition.backgroundColor.value_or(theme.dark ? darkPaper : lightPaper);
    return theme;
}

void applyFrameTheme(HWND window, const WindowTheme& theme) {
    const BOOL dark = theme.dark ? TRUE : FALSE;
    if (FAILED(DwmSetWindowAttribute(window, darkModeAttribute, &dark, sizeof dark)))
        DwmSetWindowAttribute(window, darkModeAttributeBefore20H1, &dark, sizeof dark);
}

bool themeSettingChanged(LPARAM settingChangeText) {
    const auto* text = reinterpret_cast<const wchar_t*>(settingChangeText);
    // The text may be null, which wcscmp must not receive.
    return text != nullptr && std::wcscmp(text, L"ImmersiveColorSet") == 0;
}

}  // namespace kavora::shell::win32
