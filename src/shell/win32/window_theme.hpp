#pragma once
// The colours a window shows before its page paints, and whether its frame is dark: the definition's theme, or the
// system's light or dark setting for apps when it has none.

#include <windows.h>

#include <optional>

#include "config/app_config.hpp"

namespace kavora::shell::win32 {

// Whether apps should be dark, as the person set it (Settings > Personalization > Colors): the per-user
// AppsUseLightTheme value; light where it is missing (systems before that setting).
bool systemAppsUseDarkTheme();

struct WindowTheme {
    bool dark = false;
    // What the window and the webview show until the page paints: the definition's background colour, else the
    // paper of the shell's own pages in the theme's tone, never white on a dark desktop.
    config::Rgba background{};
};

// The theme of a window with the definition's `theme` and `backgroundColor`, on a system whose apps are dark or not.
WindowTheme windowThemeFor(const config::WindowConfig& definition, bool systemDark);

// Gives `window`'s title bar and frame the theme's tone through the desktop window manager. Systems without dark
// frames keep theirs.
void applyFrameTheme(HWND window, const WindowTheme& theme);

// Whether a WM_SETTINGCHANGE's text says that the light or dark setting may have changed.
bool themeSettingChanged(LPARAM settingChangeText);

}  // namespace kavora::shell::win32
