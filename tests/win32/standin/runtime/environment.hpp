#pragma once
// The environment: what CreateWebViewEnvironmentWithOptionsInternal hands to the host's completion handler.

#include <windows.h>

#include "com_object.hpp"
#include "events.hpp"

namespace kavora::standin {

// The version the stand-in reports, and the folder name it is registered under.
inline constexpr wchar_t browserVersion[] = L"120.0.2210.91";

struct Environment final : ComObject {
    Environment();
    static const MethodTable& table();

    HRESULT createController(HWND parent, abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
    HRESULT createWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                      abi::ICoreWebView2WebResourceResponse** response);
    HRESULT browserVersionString(LPWSTR* version);

    EventHandlers<abi::ICoreWebView2NewBrowserVersionAvailableEventHandler> newBrowserVersionAvailable;
};

}  // namespace kavora::standin
