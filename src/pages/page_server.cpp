/*
 * Answers a page request with the first stored page that fits its URL. requestPath reduces the URL
 * to a path, pageKey turns each variant of it into a key, and getPage looks the key up.
 */
#include "pages/page_server.hpp"

#include <array>

#include "pages/content_type.hpp"
#include "pages/request_path.hpp"

namespace kavora::pages {

PageResponse servePageRequest(const PageStore& store, std::string_view requestUrl, std::string_view origin) {
    const std::string path = requestPath(requestUrl, origin);
    PageResponse response;
    // Set before the lookup so that the 200 and the 500 answer both carry it.
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));

    // The path "docs" gives "/docs", "/docs.html", "/docs/index.html", then "/index.html".
    const std::array candidates{pageKey(path), pageKey(path + ".html"), pageKey(path + "/index.html"),
                                std::string("/index.html")};
    for (const std::string& key : candidates) {
        if (auto body = getPage(store, key)) {
            response.status = 200;
            // Reads the body, so it must precede the move below.
            response.contentType = contentTypeFor(key, *body);
            response.body = std::move(*body);
            return response;
        }
    }

    response.status = 500;
    response.contentType = "text/plain";
    const std::string message = "asset not found: " + path;
    response.body.assign(message.begin(), message.end());
    return response;
}

PageResponse servePageRequest(std::string_view requestUrl, std::string_view origin) {
    return servePageRequest(builtInPageStore(), requestUrl, origin);
}

}  // namespace kavora::pages
