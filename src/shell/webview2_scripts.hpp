#pragma once
// The script texts of the Windows host, which hands them to the WebView2 runtime. They need no Windows header, so
// they build on every system: the browser tests run them in Chromium, the engine that runtime embeds.

#include <string>
#include <string_view>

namespace kavora::shell {

// The bridge's message channel over the runtime's window.chrome.webview, as Backend::bridgeTransport describes it:
// post(text) goes out with chrome.webview.postMessage, and listen(callback) receives the data of every "message"
// event that carries a string (what the host's PostWebMessageAsString sends). Null where chrome.webview is missing.
// What it uses of chrome.webview is taken when the expression is evaluated, at document start: a page script that
// later replaces postMessage or addEventListener neither sees the requests nor comes between the replies and the
// bridge.
std::string webview2BridgeTransport();

// `script` as the Windows host injects it. The runtime runs its document-created scripts in every frame; this text
// runs `script` in the top-level document only (where window is window.top, which a page cannot redefine).
std::string webview2TopLevelOnly(std::string_view script);

}  // namespace kavora::shell
