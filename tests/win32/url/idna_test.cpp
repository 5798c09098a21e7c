// International domain names through the system's IdnToAscii: a name is converted as UTS #46 does it or
// refused, never turned into another name; in particular not into an ASCII name that the navigation policy
// could allow while the webview loads a different host.

#include <gtest/gtest.h>

#include "url/url.hpp"

namespace kavora::url {
namespace {

TEST(WindowsIdna, ConvertsOrdinaryNamesLabelByLabel) {
    struct Case {
        const char* input;
        const char* host;
    };
    const Case cases[] = {
        {"https://B\xC3\xBC"
         "cher.example/",
         "xn--bcher-kva.example"},
        {"https://\xE4\xBE\x8B\xE3\x81\x88\xE3\x80\x82\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88/",
         "xn--r8jz45g.xn--zckzah"},  // ideographic full stop
        {"https://b\xC3\xBC"
         "cher..example./",
         "xn--bcher-kva..example."},                                  // empty labels and a trailing dot stay
        {"https://\xEF\xBC\xA1\xEF\xBC\xA2.example/", "ab.example"},  // full-width letters map to ASCII
    };
    for (const auto& [input, host] : cases) {
        const auto url = parse(input);
        ASSERT_TRUE(url) << input;
        EXPECT_EQ(url->hostname(), host) << input;
    }
}

TEST(WindowsIdna, DeviationCharactersNeverBecomeAnotherName) {
    for (const char* input : {"https://cla\xC3\x9F.example/",
                              "https://a\xE2\x80\x8C"
                              "b.example/",
                              "https://\xCF\x83\xCF\x82.example/", "https://cla\xE1\xBA\x9E.example/"}) {
        const auto url = parse(input);
        if (!url) continue;  // refused: this system maps them transitionally
        EXPECT_TRUE(url->hostname().starts_with("xn--")) << input << " became " << url->hostname();
    }
    const auto sharpS = parse("https://cla\xC3\x9F.example/");
    EXPECT_TRUE(!sharpS || sharpS->hostname() == "xn--cla-rla.example");
}

}  // namespace
}  // namespace kavora::url
