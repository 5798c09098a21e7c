// From a request URL to the path and the store key.

#include <gtest/gtest.h>

#include "pages/request_path.hpp"

namespace kavora::pages {
namespace {

constexpr std::string_view origin = "kavora://localhost";

TEST(RequestPath, CutsDecodesAndTrims) {
    struct Case {
        std::string_view url, path;
    };
    const Case cases[] = {
        {"kavora://localhost", "index.html"},
        {"kavora://localhost/", "index.html"},
        {"kavora://localhost/?x=1", "index.html"},
        {"kavora://localhost/index.html/", "index.html"},
        {"kavora://localhost/missing/page?x=1#top", "missing/page"},
        {"kavora://localhost/a#b?c", "a"},
        {"kavora://localhost/%69ndex.html", "index.html"},
        {"kavora://localhost/a%2Fb", "a/b"},  // decoded after the trailing-slash cut
        {"kavora://localhost/a%2F", "a/"},    // so an encoded final slash stays
        {"kavora://localhost///", "/"},       // only one slash goes at each end
        {"kavora://localhost/%", "%"},        // a "%" without two hex digits stays
        {"kavora://localhost/%4", "%4"},
        {"kavora://localhost/%zz", "%zz"},
        {"kavora://localhost/caf%C3%A9", "caf\u00e9"},
        {"kavora://localhost/%FF.txt", "\uFFFD.txt"},
        {"kavora://localhost/%E2%82", "\uFFFD"},  // truncated sequence: one replacement
        {"kavora://localhost/%E2%82x", "\uFFFDx"},
        {"kavora://localhost/%C0%AF", "\uFFFD\uFFFD"},                    // overlong form
        {"kavora://localhost/%ED%A0%80", "\uFFFD\uFFFD\uFFFD"},           // surrogate
        {"kavora://localhost/%F4%90%80%80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"kavora://localhost/%F0%9F%98%80", "\U0001F600"},
        {"other://host/x", "other://host/x"},  // not on the origin: nothing is taken off
    };
    for (const Case& c : cases) EXPECT_EQ(requestPath(c.url, origin), c.path) << c.url;
}

TEST(RequestPath, KeysKeepDotDotAsASegment) {
    struct Case {
        std::string_view path, key;
    };
    const Case cases[] = {
        {"index.html", "/index.html"},
        {"a//b/./c/", "/a/b/c"},
        {"a\\b.html", "/a/b.html"},
        {"a/\\/b", "/a/b"},
        {"", "/"},
        {"./.", "/"},
        {"..", "/.."},
        {"../../etc/passwd", "/../../etc/passwd"},
        {"..\\..\\windows\\win.ini", "/../../windows/win.ini"},
        {"a/../b", "/a/../b"},
        {"...", "/..."},
    };
    for (const Case& c : cases) EXPECT_EQ(pageKey(c.path), c.key) << c.path;
}

TEST(RequestPath, BackslashAndSlashGiveTheSameKey) {
    EXPECT_EQ(pageKey(requestPath("kavora://localhost/docs\\guide", origin)),
              pageKey(requestPath("kavora://localhost/docs/guide", origin)));
    EXPECT_EQ(pageKey(requestPath("kavora://localhost/docs%5Cguide", origin)), "/docs/guide");
}

}  // namespace
}  // namespace kavora::pages
