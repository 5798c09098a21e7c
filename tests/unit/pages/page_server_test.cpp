// Answers of the page scheme handler on a small store made here, including damaged streams.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "embed_pages.hpp"
#include "pages/page_server.hpp"

namespace kavora::pages {
namespace {

constexpr std::string_view origin = "kavora://localhost";

std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
std::string text(const std::vector<std::uint8_t>& body) {
    return {body.begin(), body.end()};
}

// A failure is reported with EXPECT because ASSERT macros need a function that returns void. The
// caller then gets an empty stream, which the server treats as no entry.
std::vector<std::uint8_t> compressed(std::string_view content) {
    auto stream = embed_pages::compressPage(bytes(content));
    EXPECT_TRUE(stream.has_value());
    return stream.value_or(std::vector<std::uint8_t>{});
}

// Owns the compressed streams behind a PageStore.
class TestStore {
public:
    // The loop runs over the member, not the parameter, because callers pass a temporary map:
    // whatever an entry refers to has to live as long as the fixture. The map also yields its keys
    // in ascending order, without duplicates.
    explicit TestStore(const std::map<std::string, std::vector<std::uint8_t>>& streams) : streams_(streams) {
        for (const auto& [key, stream] : streams_) entries_.push_back({key, stream});
        store_.entries = entries_;
    }
    const PageStore& store() const { return store_; }

private:
    std::map<std::string, std::vector<std::uint8_t>> streams_;
    std::vector<PageEntry> entries_;
    PageStore store_;
};

// The eight signature bytes are enough for the type to be recognised; the rest is no real image.
const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + "rest";

TEST(PageServer, ResolvesEachLookupInOrder) {
    // Each text body is different, so the body of an answer tells which entry served it. Both
    // "/about" and "/about.html" exist to show that the exact key comes before the appended
    // ending.
    const TestStore fixture({
        {"/index.html", compressed("HOME")},
        {"/about.html", compressed("ABOUT")},
        {"/about", compressed("ABOUT-EXACT")},
        {"/docs/index.html", compressed("DOCS")},
        {"/docs/guide.html", compressed("GUIDE")},
        {"/caf\u00e9.html", compressed("CAFE")},
        {"/\uFFFD.txt", compressed("REPLACED")},
        {"/../secret.txt", compressed("DOTDOT")},
        {"/logo.svg", compressed(png)},  // ".svg" wins over the content's signature
        {"/picture.dat", compressed(png)},
        {"/notes.txt", compressed("plain")},
        {"/data.bin", compressed("xyz")},
        {"/style.CSS", compressed("a{}")},
    });
    struct Case {
        std::string_view url, type, body;
    };
    // The type belongs to the entry found, not to the URL: "/missing/page" is answered as HTML
    // because "/index.html" serves it. A known extension decides first, in either letter case;
    // otherwise the content is examined, which makes "picture.dat" a PNG. The exact "/about" has
    // no extension and no known signature, so it gets the general binary type.
    const Case cases[] = {
        {"kavora://localhost/", "text/html", "HOME"},
        {"kavora://localhost", "text/html", "HOME"},
        {"kavora://localhost/about", "application/octet-stream", "ABOUT-EXACT"},  // the key itself first
        {"kavora://localhost/about/", "application/octet-stream", "ABOUT-EXACT"},
        {"kavora://localhost/about.html", "text/html", "ABOUT"},
        {"kavora://localhost/docs", "text/html", "DOCS"},  // "/index.html" appended
        {"kavora://localhost/docs/", "text/html", "DOCS"},
        {"kavora://localhost/docs/guide?x=1#y", "text/html", "GUIDE"},  // ".html" appended
        {"kavora://localhost/docs\\guide", "text/html", "GUIDE"},
        {"kavora://localhost/./docs//guide", "text/html", "GUIDE"},
        {"kavora://localhost/caf%C3%A9", "text/html", "CAFE"},
        {"kavora://localhost/%FF.txt", "text/plain", "REPLACED"},
        {"kavora://localhost/missing/page?x=1#top", "text/html", "HOME"},  // three misses
        {"kavora://localhost/../secret.txt", "text/plain", "DOTDOT"},      // a key, not a path
        {"kavora://localhost/docs/../about.html", "text/html", "HOME"},    // ".." is not resolved
        {"kavora://localhost/logo.svg", "image/svg+xml", png},
        {"kavora://localhost/picture.dat", "image/png", png},
        {"kavora://localhost/notes.txt", "text/plain", "plain"},
        {"kavora://localhost/data.bin", "application/octet-stream", "xyz"},
        {"kavora://localhost/style.CSS", "text/css", "a{}"},
    };
    for (const Case& c : cases) {
        const PageResponse response = servePageRequest(fixture.store(), c.url, origin);
        EXPECT_EQ(response.status, 200) << c.url;
        EXPECT_EQ(response.contentType, c.type) << c.url;
        EXPECT_EQ(text(response.body), c.body) << c.url;
        // The whole list is compared, so an additional header would fail the test as well.
        const std::vector<std::pair<std::string, std::string>> headers{
            {"Access-Control-Allow-Origin", "kavora://localhost"}};
        EXPECT_EQ(response.headers, headers) << c.url;
    }
}

TEST(PageServer, DamagedStreamsCountAsNoEntry) {
    const std::vector<std::uint8_t> good = compressed("HOME");
    // Four kinds of damage: the last byte missing, a complete stream with one byte too many, text
    // that was never compressed, and no bytes at all. The second shows that reaching the end of
    // the stream is not enough; the input must be used up too.
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
    std::vector<std::uint8_t> trailing = good;
    trailing.push_back(0);
    const std::vector<std::uint8_t> garbage = bytes("this is not brotli at all");

    for (const auto& damaged : {truncated, trailing, garbage, std::vector<std::uint8_t>{}}) {
        // The good neighbour shows that damage stays confined to its own entry.
        const TestStore fixture({{"/index.html", damaged}, {"/about.html", good}});
        EXPECT_FALSE(getPage(fixture.store(), "/index.html"));
        EXPECT_EQ(text(getPage(fixture.store(), "/about.html").value_or(bytes("none"))), "HOME");

        // The last lookup, "/index.html", is the damaged entry, so nothing remains to serve and
        // the answer is a 500. Its text names the request path without leading slash, query or
        // fragment. The allowed origin follows the argument, here the http form.
        const PageResponse response = servePageRequest(fixture.store(), "http://kavora.localhost/missing/page?x=1#top",
                                                       "http://kavora.localhost");
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(response.contentType, "text/plain");
        EXPECT_EQ(text(response.body), "asset not found: missing/page");
        const std::vector<std::pair<std::string, std::string>> headers{
            {"Access-Control-Allow-Origin", "http://kavora.localhost"}};
        EXPECT_EQ(response.headers, headers);

        EXPECT_EQ(text(servePageRequest(fixture.store(), "http://kavora.localhost", "http://kavora.localhost").body),
                  "asset not found: index.html");
    }
    // A damaged entry is skipped like a missing one: the next lookup still serves.
    const TestStore partly({{"/index.html", good}, {"/about.html", garbage}});
    // For "/about" the exact key is missing and "/about.html" does not decompress, so the search
    // goes on to "/index.html" and the status stays 200.
    const PageResponse response = servePageRequest(partly.store(), "kavora://localhost/about", origin);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(text(response.body), "HOME");
}

TEST(PageServer, LargePageGrowsTheBufferFromTheCompressedSize) {
    std::string page(300'000, 'a');  // compresses to a few dozen bytes
    // Every 97th letter changes, which breaks up the long run: index 97 gives 97 % 26 = 19, the
    // letter "t". The remainder is at most 25, so the result stays within "a" to "z".
    for (std::size_t i = 0; i < page.size(); i += 97) page[i] = static_cast<char>('a' + i % 26);
    const TestStore fixture({{"/index.html", compressed(page)}});
    const auto body = getPage(fixture.store(), "/index.html");
    ASSERT_TRUE(body);
    // Comparing inside EXPECT_TRUE keeps a failure from printing both texts of 300,000 characters.
    EXPECT_TRUE(text(*body) == page) << "decompressed " << body->size() << " bytes";
}

}  // namespace
}  // namespace kavora::pages
