// Fuzz target of the URL parser: any input parses or fails without a crash or a sanitizer report, and
// whatever parses serialises to printable ASCII that parses again to the same URL, on its own and against a few bases.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "url/url.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

void checkRoundTrip(std::string_view input, const kavora::url::Url* base) {
    const auto url = kavora::url::parse(input, base);
    if (!url) {
        require(!url.error().description.empty());
        return;
    }
    const std::string& href = url->href();
    for (const char c : href) require(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F);
    const auto again = kavora::url::parse(href);
    require(again.has_value());
    require(*again == *url);
    // The accessors stay inside the serialisation and agree with it.
    require(href.starts_with(url->protocol()));
    require(url->host().starts_with(url->hostname()));
    require(url->hasHost() || url->hostname().empty());
    const std::string origin = url->origin();
    require(!origin.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    static const kavora::url::Url bases[] = {*kavora::url::parse("https://user:pw@kavora.example:8443/a/b/c?q#f"),
                                             *kavora::url::parse("file:///C:/dir/file"),
                                             *kavora::url::parse("foo://host/a/b"), *kavora::url::parse("sc:opaque?q")};
    checkRoundTrip(input, nullptr);
    for (const auto& b : bases) checkRoundTrip(input, &b);
    return 0;
}
