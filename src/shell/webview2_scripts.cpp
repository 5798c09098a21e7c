/*
 * Builds two JavaScript texts for the host to inject; nothing runs here.
 */
#include "shell/webview2_scripts.hpp"

namespace kavora::shell {

// bind keeps `webview` as `this` for the bare calls; strings that arrive before listen() meet the
// empty deliver and are dropped.
std::string webview2BridgeTransport() {
    // Taken at document start, before a page script can replace what it uses.
    return "(() => {\n"
           "    const webview = window.chrome && window.chrome.webview;\n"
           "    if (!webview) return null;\n"
           "    const post = webview.postMessage.bind(webview);\n"
           "    const listen = webview.addEventListener.bind(webview);\n"
           "    let deliver = () => {};\n"
           "    listen(\"message\", (event) => { if (typeof event.data === \"string\") deliver(event.data); });\n"
           "    return { post: (text) => post(text), listen: (callback) => { deliver = callback; } };\n"
           "  })()";
}

std::string webview2TopLevelOnly(std::string_view script) {
    // The line break before the brace keeps a line comment at the end of `script` from swallowing
    // it.
    return "if (window === window.top) {\n" + std::string(script) + "\n}\n";
}

}  // namespace kavora::shell
