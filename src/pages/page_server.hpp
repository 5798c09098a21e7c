#pragma once
// The handler of the page scheme: every request on the local origin is answered from the page store.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/page_store.hpp"

namespace kavora::pages {

// A complete answer to a request on the local origin, as the webview is handed it.
struct PageResponse {
    int status = 200;
    std::string contentType;                                   // the Content-Type; not repeated in `headers`
    std::vector<std::pair<std::string, std::string>> headers;  // "Access-Control-Allow-Origin": the origin
    std::vector<std::uint8_t> body;
};

// Answers one request on the local origin `origin` (e.g. "kavora://localhost", no trailing slash). The
// request's path (see requestPath) is looked up as its key, then with ".html" appended, then with
// "/index.html" appended, then as "/index.html"; the first entry that decompresses is served with status 200
// and its content type. When none does (only possible with a damaged table), the answer is status 500,
// "text/plain", body "asset not found: " followed by the path. Never fails otherwise; safe on any thread.
PageResponse servePageRequest(const PageStore& store, std::string_view requestUrl, std::string_view origin);
PageResponse servePageRequest(std::string_view requestUrl, std::string_view origin);  // on builtInPageStore()

}  // namespace kavora::pages
