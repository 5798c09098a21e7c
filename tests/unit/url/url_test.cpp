// The parser on the inputs that the navigation filter and the updater depend on: host tricks that must not
// let a foreign host pass for an allowed one, the normalisations the filter's byte comparison relies on, and
// the error texts.

#include <gtest/gtest.h>

#include <string>

#include "url/url.hpp"

namespace {

using kavora::url::parse;
using kavora::url::Url;

struct Parsed {
    const char* input;
    const char* base;  // nullptr: none
    const char* href;
    const char* hostname;
};

void PrintTo(const Parsed& c, std::ostream* os) {
    *os << testing::PrintToString(c.input);
}

std::expected<Url, kavora::url::UrlError> parseWithBase(const char* input, const char* base) {
    if (base == nullptr) return parse(input);
    const auto baseUrl = parse(base);
    if (!baseUrl) return std::unexpected(baseUrl.error());
    return parse(input, &*baseUrl);
}

class ParsesTo : public testing::TestWithParam<Parsed> {};

TEST_P(ParsesTo, HrefAndHostname) {
    const Parsed& c = GetParam();
    const auto url = parseWithBase(c.input, c.base);
    ASSERT_TRUE(url) << c.input << ": " << url.error().description;
    EXPECT_EQ(url->href(), c.href) << c.input;
    EXPECT_EQ(url->hostname(), c.hostname) << c.input;
    // The serialisation reads back as the same URL.
    const auto again = parse(url->href());
    ASSERT_TRUE(again) << url->href();
    EXPECT_EQ(*again, *url) << url->href();
}

INSTANTIATE_TEST_SUITE_P(
    HostTricks, ParsesTo,
    testing::Values(
        // A backslash ends the authority of a special URL, as "/" does.
        Parsed{"https://kavora.example\\@evil.test", nullptr, "https://kavora.example/@evil.test", "kavora.example"},
        Parsed{"https://evil.test\\.kavora.example/", nullptr, "https://evil.test/.kavora.example/", "evil.test"},
        // Only the text after the last "@" is the host.
        Parsed{"https://kavora.example@evil.test/", nullptr, "https://kavora.example@evil.test/", "evil.test"},
        Parsed{"https://kavora.example:443@evil.test/", nullptr, "https://kavora.example:443@evil.test/", "evil.test"},
        Parsed{"https://a@kavora.example@evil.test/", nullptr, "https://a%40kavora.example@evil.test/", "evil.test"},
        // A fragment or query ends the host.
        Parsed{"https://evil.test#@kavora.example", nullptr, "https://evil.test/#@kavora.example", "evil.test"},
        Parsed{"https://evil.test?@kavora.example/", nullptr, "https://evil.test/?@kavora.example/", "evil.test"},
        // Upper case goes, a trailing dot stays.
        Parsed{"HTTPS://KAVORA.EXAMPLE.", nullptr, "https://kavora.example./", "kavora.example."},
        Parsed{"HtTpS://LocalHost:443/Path", nullptr, "https://localhost/Path", "localhost"},
        // Percent-encoded and full-width host text is decoded and mapped before anything is compared.
        Parsed{"https://kavora%2Eexample.evil.test/", nullptr, "https://kavora.example.evil.test/",
               "kavora.example.evil.test"},
        Parsed{"https://\xEF\xBD\x8B\xEF\xBD\x81\xEF\xBD\x96\xEF\xBD\x8F\xEF\xBD\x92\xEF\xBD\x81.example/", nullptr,
               "https://kavora.example/", "kavora.example"},
        Parsed{"https://kavora.example\xEF\xBC\x8E"
               "evil.test/",
               nullptr, "https://kavora.example.evil.test/", "kavora.example.evil.test"},
        Parsed{"https://kavora\xE3\x80\x82"
               "example/",
               nullptr, "https://kavora.example/", "kavora.example"},
        // International names in their ASCII form: a Cyrillic look-alike of "apple" is not "apple".
        Parsed{"https://\xD0\xB0\xD1\x80\xD1\x80\xD3\x8F\xD0\xB5.com/", nullptr, "https://xn--80ak6aa92e.com/",
               "xn--80ak6aa92e.com"},
        Parsed{"https://B\xC3\xBC"
               "cher.example/",
               nullptr, "https://xn--bcher-kva.example/", "xn--bcher-kva.example"},
        Parsed{"https://fa\xC3\x9F.example/", nullptr, "https://xn--fa-hia.example/", "xn--fa-hia.example"},
        Parsed{"https://xn--80AK6AA92E.com/", nullptr, "https://xn--80ak6aa92e.com/", "xn--80ak6aa92e.com"},
        // Tabs and newlines vanish anywhere; C0 controls and spaces at the ends are trimmed.
        Parsed{" \t\x01https://kav\nora.exa\rmple/p\tq\x1F ", nullptr, "https://kavora.example/pq", "kavora.example"},
        // Slashes after a special scheme are optional and may be backslashes.
        Parsed{"https:kavora.example", nullptr, "https://kavora.example/", "kavora.example"},
        Parsed{"https:/\\\\/kavora.example", nullptr, "https://kavora.example/", "kavora.example"},
        Parsed{"//evil.test/x", "https://kavora.example/a", "https://evil.test/x", "evil.test"},
        Parsed{"\\\\evil.test/x", "https://kavora.example/a", "https://evil.test/x", "evil.test"}));

INSTANTIATE_TEST_SUITE_P(
    IpAddresses, ParsesTo,
    testing::Values(Parsed{"http://0x7f.1/", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://2130706433/", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://0177.0.0.1/", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://0x7F000001/", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://127.1/", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://127.0.1./", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://0x/", nullptr, "http://0.0.0.0/", "0.0.0.0"},
                    Parsed{"http://255.255.255.255/", nullptr, "http://255.255.255.255/", "255.255.255.255"},
                    Parsed{"http://00000000000000000000000000177.1/", nullptr, "http://127.0.0.1/", "127.0.0.1"},
                    Parsed{"http://1.2.3.4x/", nullptr, "http://1.2.3.4x/", "1.2.3.4x"},  // the last label is no number
                    Parsed{"http://[::1]:8080/", nullptr, "http://[::1]:8080/", "[::1]"},
                    Parsed{"http://[0:0:0:0:0:0:0:1]/", nullptr, "http://[::1]/", "[::1]"},
                    Parsed{"http://[::ffff:127.0.0.1]/", nullptr, "http://[::ffff:7f00:1]/", "[::ffff:7f00:1]"},
                    Parsed{"http://[1:0:0:2:0:0:0:3]/", nullptr, "http://[1:0:0:2::3]/", "[1:0:0:2::3]"},
                    Parsed{"http://[1:0:0:2:0:0:3:4]/", nullptr, "http://[1::2:0:0:3:4]/", "[1::2:0:0:3:4]"},
                    Parsed{"http://[ABCD:EF01:2345:6789:ABCD:EF01:2345:6789]/", nullptr,
                           "http://[abcd:ef01:2345:6789:abcd:ef01:2345:6789]/",
                           "[abcd:ef01:2345:6789:abcd:ef01:2345:6789]"}));

INSTANTIATE_TEST_SUITE_P(
    PathsQueriesAndSchemes, ParsesTo,
    testing::Values(
        // Default ports go, others stay.
        Parsed{"http://h:80/", nullptr, "http://h/", "h"}, Parsed{"ws://h:0080/", nullptr, "ws://h/", "h"},
        Parsed{"https://h:80/", nullptr, "https://h:80/", "h"}, Parsed{"foo://h:80/", nullptr, "foo://h:80/", "h"},
        // Dot segments, also percent-encoded; ".." never climbs above the root.
        Parsed{"https://h/a/./b/../c/%2e%2E/d/..", nullptr, "https://h/a/", "h"},
        Parsed{"https://h/../../x", nullptr, "https://h/x", "h"},
        Parsed{"../x?y#z", "https://h/a/b/c", "https://h/a/x?y#z", "h"},
        Parsed{"?q", "https://h/a/b?old#f", "https://h/a/b?q", "h"},
        Parsed{"#f", "https://h/a/b?q", "https://h/a/b?q#f", "h"},
        // Braces are encoded in a path but not in a query; "'" only in a special URL's query.
        Parsed{"https://h/{{v}}?v={{v}}&a='", nullptr, "https://h/%7B%7Bv%7D%7D?v={{v}}&a=%27", "h"},
        Parsed{"foo://h/?a='", nullptr, "foo://h/?a='", "h"},
        Parsed{"https://h/ \"<>`#\"<> `", nullptr, "https://h/%20%22%3C%3E%60#%22%3C%3E%20%60", "h"},
        Parsed{"https://h/\xC3\xA9?\xC3\xA9#\xC3\xA9", nullptr, "https://h/%C3%A9?%C3%A9#%C3%A9", "h"},
        // Bytes that are not UTF-8 are read as U+FFFD.
        Parsed{"https://h/\xFF", nullptr, "https://h/%EF%BF%BD", "h"},
        Parsed{"https://u:p:q@h/", nullptr, "https://u:p%3Aq@h/", "h"},
        // Non-special URLs: opaque hosts and paths.
        Parsed{"foo://EXAMPLE.com/", nullptr, "foo://EXAMPLE.com/", "EXAMPLE.com"},
        Parsed{"foo://\xC3\xA9/", nullptr, "foo://%C3%A9/", "%C3%A9"},
        Parsed{"javascript:alert(1)", nullptr, "javascript:alert(1)", ""},
        Parsed{"about:blank", nullptr, "about:blank", ""},
        Parsed{"data:text/html,<b>x</b>", nullptr, "data:text/html,<b>x</b>", ""},
        Parsed{"mailto:Someone@Example.com?subject=a b", nullptr, "mailto:Someone@Example.com?subject=a%20b", ""},
        Parsed{"tel:+1-555-0100", nullptr, "tel:+1-555-0100", ""}, Parsed{"web+x:/.//p", nullptr, "web+x:/.//p", ""},
        // File URLs: "localhost" is no host, drive letters are normalised and survive "..".
        Parsed{"file://localhost/etc", nullptr, "file:///etc", ""},
        Parsed{"file:///C|/x/../..", nullptr, "file:///C:/", ""}, Parsed{"file://C:/x", nullptr, "file:///C:/x", ""},
        Parsed{"file:\\\\server\\share\\f", nullptr, "file://server/share/f", "server"},
        Parsed{"x", "file:///C:/a/b", "file:///C:/a/x", ""}));

struct Fails {
    const char* input;
    const char* base;
    const char* description;
};

void PrintTo(const Fails& c, std::ostream* os) {
    *os << testing::PrintToString(c.input);
}

class FailsWith : public testing::TestWithParam<Fails> {};

TEST_P(FailsWith, Description) {
    const Fails& c = GetParam();
    const auto url = parseWithBase(c.input, c.base);
    ASSERT_FALSE(url) << c.input << " parsed as " << url->href();
    EXPECT_EQ(url.error().description, c.description) << c.input;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, FailsWith,
    testing::Values(Fails{"", nullptr, "relative URL without a base"},
                    Fails{"/path", nullptr, "relative URL without a base"},
                    Fails{"kavora.example", nullptr, "relative URL without a base"},
                    Fails{"x", "about:blank", "relative URL against a base that cannot have one"},
                    Fails{"http://h:65536/", nullptr, "invalid port number"},
                    Fails{"http://h:99999999999999999999/", nullptr, "invalid port number"},
                    Fails{"http://h:8o/", nullptr, "invalid port number"},
                    Fails{"http://h:-1/", nullptr, "invalid port number"}, Fails{"http:///", nullptr, "missing host"},
                    Fails{"http://user@/", nullptr, "missing host"}, Fails{"http://:80/", nullptr, "missing host"},
                    Fails{"https://a b.test/", nullptr, "forbidden code point in host"},
                    Fails{"https://kavora.example%00.evil.test/", nullptr, "forbidden code point in host"},
                    Fails{"https://evil.test%23.kavora.example/", nullptr, "forbidden code point in host"},
                    Fails{"https://evil.test%2F.kavora.example/", nullptr, "forbidden code point in host"},
                    Fails{"https://h<x/", nullptr, "forbidden code point in host"},
                    Fails{"foo://h^x/", nullptr, "forbidden code point in host"},
                    Fails{"https://%zz%/", nullptr, "forbidden code point in host"},
                    Fails{"https://%C3%28/", nullptr, "invalid international domain name"},  // not UTF-8 once decoded
                    Fails{"https://\xE2\x80\x8D.example/", nullptr, "invalid international domain name"},  // joiner
                    Fails{"https://\xD9\x8A"
                          "a.example/",
                          nullptr, "invalid international domain name"},  // bidi
                    Fails{"https://\xC2\xAD/", nullptr, "empty host"},    // a soft hyphen maps to nothing
                    Fails{"http://256.0.0.1/", nullptr, "invalid IPv4 address"},
                    Fails{"http://4294967296/", nullptr, "invalid IPv4 address"},
                    Fails{"http://1.2.3.4.5/", nullptr, "invalid IPv4 address"},
                    Fails{"http://1.2.3.09/", nullptr, "invalid IPv4 address"},
                    Fails{"http://kavora.example.09/", nullptr, "invalid IPv4 address"},
                    Fails{"http://0x100000000/", nullptr, "invalid IPv4 address"},
                    Fails{"http://[::1/", nullptr, "invalid IPv6 address"},
                    Fails{"http://[1::2::3]/", nullptr, "invalid IPv6 address"},
                    Fails{"http://[1:2:3:4:5:6:7:8:9]/", nullptr, "invalid IPv6 address"},
                    Fails{"http://[::1.2.3.256]/", nullptr, "invalid IPv6 address"},
                    Fails{"http://[::01.2.3.4]/", nullptr, "invalid IPv6 address"},
                    Fails{"http://[::1]x/", nullptr, "invalid IPv6 address"}));

TEST(Url, ComponentsOfAFullUrl) {
    const auto url = parse("HTTPS://us%65r:pa%3As@Kavora.Example:8443/a/b?q=1&r#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->protocol(), "https:");
    EXPECT_EQ(url->scheme(), "https");
    EXPECT_EQ(url->username(), "us%65r");
    EXPECT_EQ(url->password(), "pa%3As");
    EXPECT_EQ(url->host(), "kavora.example:8443");
    EXPECT_EQ(url->hostname(), "kavora.example");
    EXPECT_EQ(url->port(), "8443");
    EXPECT_EQ(url->portNumber(), 8443);
    EXPECT_EQ(url->pathname(), "/a/b");
    EXPECT_EQ(url->search(), "?q=1&r");
    EXPECT_EQ(url->hash(), "#frag");
    EXPECT_EQ(url->origin(), "https://kavora.example:8443");
    EXPECT_TRUE(url->hasHost());
    EXPECT_TRUE(url->isSpecial());
    EXPECT_FALSE(url->hasOpaquePath());
}

TEST(Url, EmptyQueryAndFragmentDifferFromNone) {
    const auto empty = parse("https://h/p?#");
    const auto none = parse("https://h/p");
    ASSERT_TRUE(empty && none);
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->hash(), "");
    EXPECT_TRUE(empty->hasQuery() && empty->hasFragment());
    EXPECT_FALSE(none->hasQuery() || none->hasFragment());
    EXPECT_NE(*empty, *none);
    EXPECT_EQ(empty->href(), "https://h/p?#");
}

TEST(Url, HostsAndPorts) {
    struct Case {
        const char* input;
        const char* host;
        const char* port;
        bool hasHost;
    };
    for (const Case& c : {Case{"http://[::1]:8080/", "[::1]:8080", "8080", true}, Case{"http://h:80/", "h", "", true},
                          Case{"file:///x", "", "", true}, Case{"foo:///x", "", "", true},
                          Case{"foo:/x", "", "", false}, Case{"mailto:a@b", "", "", false}}) {
        const auto url = parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->host(), c.host) << c.input;
        EXPECT_EQ(url->port(), c.port) << c.input;
        EXPECT_EQ(url->hasHost(), c.hasHost) << c.input;
    }
    EXPECT_EQ(parse("http://h:80/")->portNumber(), std::nullopt);
    EXPECT_TRUE(parse("mailto:a@b")->hasOpaquePath());
}

TEST(Url, Origins) {
    for (const auto& [input, origin] :
         {std::pair{"https://h:443/x", "https://h"}, std::pair{"ws://h:81", "ws://h:81"},
          std::pair{"ftp://h/", "ftp://h"}, std::pair{"blob:https://kavora.example/uuid", "https://kavora.example"},
          std::pair{"blob:ftp://h/uuid", "null"}, std::pair{"blob:about:blank", "null"}, std::pair{"file:///x", "null"},
          std::pair{"data:,x", "null"}, std::pair{"foo://h/", "null"}}) {
        const auto url = parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->origin(), origin) << input;
    }
}

TEST(Url, CopiesAreEqualAndIndependent) {
    auto url = parse("https://kavora.example/a?b#c");
    ASSERT_TRUE(url);
    const Url copy = *url;
    url = parse("https://other.example/");
    EXPECT_EQ(copy.href(), "https://kavora.example/a?b#c");
    EXPECT_EQ(copy.hostname(), "kavora.example");
    EXPECT_EQ(copy, *parse("https://KAVORA.example/a?b#c"));
    EXPECT_NE(copy, *url);
}

}  // namespace
