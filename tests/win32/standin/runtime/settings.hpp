#pragma once
// ICoreWebView2Settings up to the highest Settings interface of the facts: every property stored and returned.

#include <windows.h>

#include <string>

#include "com_object.hpp"

namespace kavora::standin {

struct Settings final : ComObject {
    Settings();
    static const MethodTable& table();
    // "setting <Name> <value>" lines, one per property.
    std::string text() const;

    // The values a new webview starts with.
    BOOL isScriptEnabled = TRUE;
    BOOL isWebMessageEnabled = TRUE;
    BOOL areDefaultScriptDialogsEnabled = TRUE;
    BOOL isStatusBarEnabled = TRUE;
    BOOL areDevToolsEnabled = TRUE;
    BOOL areDefaultContextMenusEnabled = TRUE;
    BOOL areHostObjectsAllowed = TRUE;
    BOOL isZoomControlEnabled = TRUE;
    BOOL isBuiltInErrorPageEnabled = TRUE;
    std::wstring userAgent =
        L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
        L"Safari/537.36 Edg/120.0.2210.91";
    BOOL areBrowserAcceleratorKeysEnabled = TRUE;
    BOOL isPasswordAutosaveEnabled = FALSE;
    BOOL isGeneralAutofillEnabled = TRUE;
    BOOL isPinchZoomEnabled = TRUE;
    BOOL isSwipeNavigationEnabled = TRUE;
};

}  // namespace kavora::standin
