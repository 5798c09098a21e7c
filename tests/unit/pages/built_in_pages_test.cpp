// The page store built into this program, and kavora-tool page serving from it.

#include <gtest/gtest.h>

#include <string>

#include "config/app_config.hpp"
#include "pages/local_origin.hpp"
#include "pages/page_server.hpp"
#include "process.hpp"

namespace kavora::pages {
namespace {

std::string text(const std::vector<std::uint8_t>& body) {
    return {body.begin(), body.end()};
}

// A page that is not found becomes empty text here, so the first test asserts that the result is
// not empty.
std::string offlinePage() {
    return text(getPage("/index.html").value_or(std::vector<std::uint8_t>{}));
}

TEST(BuiltInPages, HoldsTheOfflinePageWithTheServiceWrittenIn) {
    ASSERT_EQ(builtInPageStore().entries.size(), 1u);
    const PageEntry& entry = builtInPageStore().entries[0];
    EXPECT_EQ(entry.key, "/index.html");
    // The stream header declares a 22-bit window (RFC 7932, section 9.1: WBITS = 17 + 5).
    ASSERT_FALSE(entry.brotli.empty());
    // The lowest bit, 1, says that a window size follows, and the next three bits, 101, are the 5
    // in 17 + 5 = 22. The upper half of the byte belongs to what comes after and is masked off.
    EXPECT_EQ(entry.brotli[0] & 0x0F, 0b1011);

    const std::string page = offlinePage();
    ASSERT_FALSE(page.empty());
    const std::string& host = config::appConfig().serviceHost;
    EXPECT_NE(page.find("<h1>Can&rsquo;t reach " + host + "</h1>"), std::string::npos);
    // The service is written in twice, as visible text in the heading and as a quoted https
    // address.
    EXPECT_NE(page.find("\"https://" + host + "\""), std::string::npos);
    EXPECT_EQ(page.find("@SERVICE_"), std::string::npos) << "a placeholder was left in the page";
    EXPECT_FALSE(getPage("index.html")) << "keys are compared whole";
}

TEST(BuiltInPages, EveryPathOnEitherOriginServesTheOfflinePage) {
    const std::string page = offlinePage();
    const std::string http(shellPageHttpOrigin);
    // The store holds a single page, so bare origins, unknown paths, an encoded letter and
    // backslashes with dots all have to end at it, with status 200 and not an error.
    const std::string urls[] = {
        "kavora://localhost/",
        "kavora://localhost",
        "kavora://localhost/index",
        "kavora://localhost/index.html/",
        "kavora://localhost/missing/page?x=1#top",
        "kavora://localhost/%69ndex.html",
        "kavora://localhost/..\\..\\x",
        http + "/index.html",
        http,
    };
    for (const std::string& url : urls) {
        // The request's own origin is passed in, because the response header has to repeat it.
        const std::string_view origin = url.starts_with("http:") ? shellPageHttpOrigin : shellPageOrigin;
        const PageResponse response = servePageRequest(url, origin);
        EXPECT_EQ(response.status, 200) << url;
        EXPECT_EQ(response.contentType, "text/html") << url;
        EXPECT_EQ(text(response.body), page) << url;
        // Asserted, because the next two lines read the first header and must not run without one.
        ASSERT_EQ(response.headers.size(), 1u);
        EXPECT_EQ(response.headers[0].first, "Access-Control-Allow-Origin");
        EXPECT_EQ(response.headers[0].second, origin);
    }
    // The origin and the host are separate constants; this fails when one is changed without the
    // other.
    EXPECT_EQ(shellPageHttpOrigin, "http://" + std::string(shellLocalHost));
}

TEST(BuiltInPages, ToolPrintsStatusTypeAndLengthThenTheBody) {
    using test::program;
    using test::runProcess;
    const std::string page = offlinePage();
    // The length is that of the unpacked page in bytes, not of the brotli data in the store.
    const std::string head = "200 text/html " + std::to_string(page.size()) + "\n";

    const auto plain = runProcess({program("kavora-tool"), "page", "kavora://localhost/nowhere"});
    EXPECT_EQ(plain.exitStatus, 0);
    // Without --body the first line is the whole output, and an unknown path still reports the
    // offline page's length.
    EXPECT_EQ(plain.out, head);

    const auto withBody = runProcess({program("kavora-tool"), "page", "--body", "kavora://localhost/"});
    EXPECT_EQ(withBody.exitStatus, 0);
    // The body follows the first line directly, and nothing is added after it, not even a line
    // feed.
    EXPECT_EQ(withBody.out, head + page);

    const auto otherOrigin = runProcess(
        {program("kavora-tool"), "page", "--origin", "http://kavora.localhost", "http://kavora.localhost/index"});
    // The same page is served for the http form of the address once --origin names it.
    EXPECT_EQ(otherOrigin.out, head);

    const auto missing = runProcess({program("kavora-tool"), "page"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err, "error: missing argument\n");
}

}  // namespace
}  // namespace kavora::pages
