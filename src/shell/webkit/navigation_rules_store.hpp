#pragma once
// The compiled form of a window's navigation rules, kept in a WebKit content rule store between starts. WebKit's
// ports share this C API (WebKitGTK's webkit2/webkit2.h, WPE's wpe/webkit.h): the store serves any of them.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace kavora::shell::webkit {

// The name the rules of the window `label` are kept under: "navigation-<label>-<SHA-256 of source, hex>". A start
// with unchanged rules finds them compiled; changed rules never find the compiled form of the old ones.
std::string compiledRulesName(const std::string& label, const std::string& source);

// Loads the rules of window `label` compiled from `source` (JSON) from `store`, or compiles and keeps them where
// they are missing or were compiled by another version of the webview; then removes that window's other compiled
// rules. `done` runs once, on the main loop, with the filter, or with null and WebKit's reason when the rules
// could not be compiled. The filter is only valid during the call.
void loadNavigationRules(WebKitUserContentFilterStore* store, std::string label, std::string source,
                         std::function<void(WebKitUserContentFilter* filter, const std::string& error)> done);

}  // namespace kavora::shell::webkit
