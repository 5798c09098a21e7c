/*
 * Checks how `requestUrl` fills an endpoint's placeholders with the running version and the
 * target, and how it reports an endpoint that does not parse.
 */
#include "update/transport/request_url.hpp"

#include <gtest/gtest.h>

namespace kavora::update {
namespace {

TEST(RequestUrl, FillsThePlaceholdersOfTheSerialisedEndpoint) {
    // The build part brings in a plus sign, which must come out as %2B because servers commonly
    // read a bare plus in a query as a space.
    const Version running = *parseVersion("5.7.0+7");
    const struct {
        const char* endpoint;
        const char* expected;
        // Rows with two values get the Windows target; the last row names the Linux one.
        const UpdateTarget& target = windowsTarget;
    } cases[] = {
        {"https://kavora.example/api/desktop/latest", "https://kavora.example/api/desktop/latest"},
        {"HTTPS://Kavora.Example:443/api/desktop/latest", "https://kavora.example/api/desktop/latest"},
        {"https://u.example/latest?v={{current_version}}&t={{target}}&a={{arch}}&b={{bundle_type}}",
         "https://u.example/latest?v=5.7.0%2B7&t=windows&a=x86_64&b=nsis"},
        {"https://u.example/{{target}}/{{arch}}/{{current_version}}?again={{arch}}{{arch}}",
         "https://u.example/windows/x86_64/5.7.0%2B7?again=x86_64x86_64"},
        {"https://u.example/%7B%7Bbundle_type%7D%7D", "https://u.example/nsis"},
        {"https://u.example/{{unknown}}", "https://u.example/%7B%7Bunknown%7D%7D"},
        {"https://u.example/latest?v={{current_version}}&for={{target}}-{{arch}}&b=%7B%7Bbundle_type%7D%7D",
         "https://u.example/latest?v=5.7.0%2B7&for=linux-x86_64&b=deb", linuxTarget},
    };
    // Serialising a URL escapes braces in the path but leaves them in the query, so a placeholder
    // has to be found in both spellings. An unknown one stays in the URL, escaped.
    for (const auto& [endpoint, expected, target] : cases) {
        const auto url = requestUrl(endpoint, running, target);
        ASSERT_TRUE(url) << endpoint << ": " << url.error().message;
        EXPECT_EQ(url->href(), expected) << endpoint;
    }
    EXPECT_EQ(escapedVersionText(*parseVersion("1.0.0-rc.1+build.7")), "1.0.0-rc.1%2Bbuild.7");
}

TEST(RequestUrl, AnEndpointThatIsNotAUrlIsEndpointUrlInvalid) {
    // No scheme, an IPv6 address without its closing bracket, and a port above 65535.
    for (const char* endpoint : {"not a url", "https://[::1/latest", "https://u.example:99999/"}) {
        const auto url = requestUrl(endpoint, *parseVersion("5.7.0"), linuxTarget);
        ASSERT_FALSE(url) << endpoint;
        EXPECT_EQ(url.error().kind, UpdateErrorKind::EndpointUrlInvalid);
        EXPECT_EQ(url.error().message, url::parse(endpoint).error().description);
    }
}

}  // namespace
}  // namespace kavora::update
