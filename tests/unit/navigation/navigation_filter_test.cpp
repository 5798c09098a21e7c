// Which targets stay in the window, which go to the default handler, and which go nowhere.

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "navigation/link_target_script.hpp"
#include "navigation/navigation_filter.hpp"

namespace kavora::navigation {
namespace {

using Outcome = NavigationOutcome;

struct Case {
    std::string input;
    Outcome outcome;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.input;
}

// "{host}" stands for the configured service host.
std::string withHost(std::string text) {
    const std::string host = config::appConfig().serviceHost;
    for (std::size_t at; (at = text.find("{host}")) != std::string::npos;) text.replace(at, 6, host);
    return text;
}

class NavigationFilterTable : public testing::TestWithParam<Case> {};

TEST_P(NavigationFilterTable, DecidesAndOpensOnlyWebMailAndPhoneTargets) {
    const auto target = url::parse(withHost(GetParam().input));
    ASSERT_TRUE(target) << target.error().description;
    std::vector<std::string> opened;
    const bool allowed = navigationFilter(*target, [&](std::string_view url) -> std::expected<void, std::string> {
        opened.emplace_back(url);
        return {};
    });
    EXPECT_EQ(allowed, GetParam().outcome == Outcome::Window);
    EXPECT_EQ(isAllowedInWindow(*target), allowed);
    if (GetParam().outcome == Outcome::External)
        EXPECT_EQ(opened, std::vector<std::string>{handOffText(*target)});
    else
        EXPECT_TRUE(opened.empty());
    // The operator's view of the same decision.
    const NavigationDecision decision = classifyNavigation(withHost(GetParam().input));
    EXPECT_EQ(decision.outcome, GetParam().outcome);
    EXPECT_EQ(decision.target, target);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NavigationFilterTable,
    testing::Values(
        // the service, with any path, query or port; the "www" host; nothing else of it
        Case{"https://{host}/", Outcome::Window}, Case{"https://{host}:8443/app/x?y=1#z", Outcome::Window},
        Case{"http://{host}/", Outcome::Window}, Case{"https://www.{host}/login", Outcome::Window},
        Case{"https://{host}./", Outcome::External}, Case{"https://app.{host}/", Outcome::External},
        Case{"https://www.www.{host}/", Outcome::External}, Case{"https://{host}.evil.test/", Outcome::External},
        Case{"https://evil{host}/", Outcome::External}, Case{"wss://{host}/", Outcome::Refused},
        // the parser normalises case before the filter compares bytes
        Case{"HTTPS://{host}/", Outcome::Window}, Case{"HTTPS://LOCALHOST/", Outcome::Window},
        // userinfo, backslash and fragment tricks land on the host the browser would use
        Case{"https://{host}\\@evil.test/", Outcome::Window}, Case{"https://{host}@evil.test/", Outcome::External},
        Case{"https://evil.test#@{host}/", Outcome::External}, Case{"https://evil.test\\@{host}/", Outcome::External},
        Case{"https://evil.test?@{host}/", Outcome::External}, Case{"https:\\\\{host}\\app", Outcome::Window},
        // local hosts on any port; loopback addresses written as hosts are not local hosts
        Case{"http://localhost:5173/", Outcome::Window}, Case{"https://kavora.localhost/index.html", Outcome::Window},
        Case{"http://127.0.0.1:8080/", Outcome::External}, Case{"http://[::1]/", Outcome::External},
        Case{"http://0x7f.1/", Outcome::External}, Case{"http://localhost.evil.test/", Outcome::External},
        // sign-in providers: exact hosts, and any subdomain under the suffixes, never the bare domain
        Case{"https://accounts.google.com/o/oauth2/v2/auth?x=1", Outcome::Window},
        Case{"https://accounts.youtube.com/", Outcome::Window},
        Case{"https://oauth2.googleapis.com/token", Outcome::Window},
        Case{"https://login.microsoftonline.com/common", Outcome::Window},
        Case{"https://login.microsoft.com/", Outcome::Window}, Case{"https://login.live.com/", Outcome::Window},
        Case{"https://accounts.google.com.evil.test/", Outcome::External},
        Case{"https://accounts.google.co/", Outcome::External},
        Case{"https://abc.supabase.co/auth/v1", Outcome::Window}, Case{"https://a.b.supabase.in/", Outcome::Window},
        Case{"https://supabase.co/", Outcome::External}, Case{"https://evilsupabase.co/", Outcome::External},
        Case{"https://abc.supabase.co.evil.test/", Outcome::External},
        // The suffix alone ends with the suffix: an empty first label, which no one can register or resolve.
        Case{"http://.supabase.co/", Outcome::Window},
        // look-alike international names are compared in their ASCII form
        Case{"https://аccounts.google.com/", Outcome::External}, Case{"https://ACCOUNTS.GOOGLE.COM/", Outcome::Window},
        // in-page schemes stay whatever they say
        Case{"about:blank", Outcome::Window}, Case{"javascript:void(0)", Outcome::Window},
        Case{"kavora://localhost/index.html", Outcome::Window}, Case{"kavora-file://localhost/x", Outcome::Window},
        // object URLs stay when the origin inside them would; data URLs have none, and go nowhere
        Case{"blob:https://{host}/550e8400-e29b-41d4-a716-446655440000", Outcome::Window},
        Case{"blob:http://localhost:5173/550e8400", Outcome::Window},
        Case{"blob:https://abc.supabase.co/550e8400", Outcome::Window},
        Case{"blob:https://evil.test/550e8400-e29b-41d4-a716-446655440000", Outcome::Refused},
        Case{"blob:http://127.0.0.1:8080/550e8400", Outcome::Refused}, Case{"blob:null/550e8400", Outcome::Refused},
        Case{"blob:kavora://localhost/550e8400", Outcome::Refused},
        Case{"blob:blob:https://{host}/550e8400", Outcome::Refused}, Case{"blob:", Outcome::Refused},
        Case{"data:text/html,<p>hi</p>", Outcome::Refused}, Case{"data:,https://{host}/", Outcome::Refused},
        // mail and telephone go to their handlers; other schemes go nowhere
        Case{"mailto:someone@example.org", Outcome::External}, Case{"tel:+1-555-0100", Outcome::External},
        Case{"file:///etc/passwd", Outcome::Refused}, Case{"ftp://files.example.org/", Outcome::Refused},
        Case{"vscode://open?x", Outcome::Refused}, Case{"intent://scan/#Intent;scheme=zxing;end", Outcome::Refused}));

TEST(ClassifyNavigation, TextTheParserRejectsIsRefused) {
    for (const std::string_view text : {"", "not a url", "/relative/path", "https://", "http://{host}:99999/",
                                        "https://[::1/", "https://exa mple.org/"}) {
        const NavigationDecision decision = classifyNavigation(withHost(std::string(text)));
        EXPECT_EQ(decision.outcome, Outcome::Refused) << text;
        EXPECT_EQ(decision.target, std::nullopt) << text;
    }
}

TEST(OpenExternally, AFailureIsLoggedOnceAndTheTargetStaysRefused) {
    const auto target = url::parse("https://evil.test/a b");
    ASSERT_TRUE(target);
    testing::internal::CaptureStderr();
    const bool allowed = navigationFilter(*target, [](std::string_view) -> std::expected<void, std::string> {
        return std::unexpected(std::string("No application is registered as handling this file (os error 1155)"));
    });
    EXPECT_FALSE(allowed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kavora] could not open https://evil.test/a%20b externally: No application is registered as handling "
              "this file (os error 1155)\n");
}

TEST(OpenExternally, OtherSchemesAreNeitherOpenedNorLogged) {
    const auto target = url::parse("file:///tmp/x");
    ASSERT_TRUE(target);
    testing::internal::CaptureStderr();
    bool called = false;
    openExternally(*target, [&](std::string_view) -> std::expected<void, std::string> {
        called = true;
        return {};
    });
    EXPECT_FALSE(called);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(HandOffText, MailLinksLoseTheirAttachments) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"mailto:a@example.org?attach=/etc/passwd", "mailto:a@example.org"},
        {"mailto:a@example.org?subject=hi&Attach=%2Fetc%2Fpasswd&body=x&ATTACHMENT=~/.ssh/id_ed25519#f",
         "mailto:a@example.org?subject=hi&body=x#f"},
        {"mailto:?%61ttach=/etc/passwd&to=a@example.org", "mailto:?to=a@example.org"},  // the name percent-encoded
        {"mailto:a@example.org?subject=attach&attachments=x&attach",
         "mailto:a@example.org?subject=attach&attachments=x"},
        {"mailto:a@example.org?", "mailto:a@example.org?"},
        {"mailto:a@example.org?subject=hi", "mailto:a@example.org?subject=hi"},
        {"https://example.org/?attach=x", "https://example.org/?attach=x"},  // only mail links have header fields
    };
    for (const auto& c : cases) {
        const auto target = url::parse(c.in);
        ASSERT_TRUE(target) << c.in;
        EXPECT_EQ(handOffText(*target), c.out) << c.in;
    }
}

TEST(LinkTargetScript, IsAsciiWrappedInLineFeedsAndDefinesNoGlobals) {
    const std::string_view script = linkTargetScript;
    EXPECT_TRUE(script.starts_with("\n(function () {"));
    EXPECT_TRUE(script.ends_with("})();\n"));
    for (const char ch : script) EXPECT_LT(static_cast<unsigned char>(ch), 0x80);
}

}  // namespace
}  // namespace kavora::navigation
