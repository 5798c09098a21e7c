// kavora-tool url: one JSON object with the URL interface's members, in their order, or an error.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "process.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

// Each test starts kavora-tool as a separate process and judges it by its exit status and its two
// output streams. The success case resolves a relative reference against a base and compares the
// printed JSON by value and as text. The failure cases compare whole error lines.
TEST(UrlTool, PrintsTheMembersInOrder) {
    const auto result = runProcess({program("kavora-tool"), "url", "../b?q#f", "https://u:p@Kavora.Example:8443/a/x"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // ordered_json keeps members as printed, while the default json type would sort them by key
    // and hide a wrong order.
    const auto json = nlohmann::ordered_json::parse(result.out);
    // "../b" against /a/x drops x, then a, which leaves /b. The host becomes lower case, and the
    // origin omits the credentials.
    const nlohmann::ordered_json expected = {{"href", "https://u:p@kavora.example:8443/b?q#f"},
                                             {"origin", "https://kavora.example:8443"},
                                             {"protocol", "https:"},
                                             {"username", "u"},
                                             {"password", "p"},
                                             {"host", "kavora.example:8443"},
                                             {"hostname", "kavora.example"},
                                             {"port", "8443"},
                                             {"pathname", "/b"},
                                             {"search", "?q"},
                                             {"hash", "#f"}};
    EXPECT_EQ(json, expected);
    EXPECT_EQ(json.dump(), expected.dump());  // the same order
}

TEST(UrlTool, FailuresAreErrors) {
    // 99999 is above 65535, the largest port number.
    const auto bad = runProcess({program("kavora-tool"), "url", "http://h:99999/"});
    EXPECT_EQ(bad.exitStatus, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "error: invalid port number\n");
    const auto relative = runProcess({program("kavora-tool"), "url", "/x"});
    EXPECT_EQ(relative.err, "error: relative URL without a base\n");
    // The second argument is the base, and the prefix tells which of the two failed.
    const auto badBase = runProcess({program("kavora-tool"), "url", "x", "/base"});
    EXPECT_EQ(badBase.err, "error: base URL: relative URL without a base\n");
    const auto missing = runProcess({program("kavora-tool"), "url"});
    EXPECT_EQ(missing.exitStatus, 2);
    EXPECT_EQ(missing.err, "error: missing argument\n");
}

}  // namespace
