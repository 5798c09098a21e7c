// kavora-tool nav: one line per target with the main window's decision, opening nothing.

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "process.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

TEST(NavTool, PrintsTheTargetAndTheDecisionPerArgument) {
    // Read from the configuration, so the expected text follows whichever service host is set.
    const std::string host = kavora::config::appConfig().serviceHost;
    const auto result =
        runProcess({program("kavora-tool"), "nav", "HTTPS://" + host + ":443/a b", "https://example.org",
                    "mailto:x@example.org", "file:///etc/passwd", "http://h:99999/", "not a url"});
    // A refused target is an answer and not a failure, so the status stays 0 although three of the
    // six are refused.
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    // The parsed target is printed, not the argument: the scheme in lower case, the default port
    // 443 dropped and the space as %20. Text that does not parse, such as port 99999, which is
    // over 65535, is printed as it was given.
    const std::string service = "https://" + host + "/a%20b\twindow\n";
    EXPECT_EQ(result.out, service +
                              "https://example.org/\texternal\n"
                              "mailto:x@example.org\texternal\n"
                              "file:///etc/passwd\trefused\n"
                              "http://h:99999/\trefused\n"
                              "not a url\trefused\n");
    EXPECT_EQ(result.err, "");

    const auto json = runProcess({program("kavora-tool"), "nav", "--json", "https://example.org", "not a url"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    // With --json the input is kept beside the parsed address, and url is null where parsing
    // failed.
    EXPECT_EQ(json.out, R"([{"input":"https://example.org","url":"https://example.org/","decision":"external"},)"
                        R"({"input":"not a url","url":null,"decision":"refused"}])"
                        "\n");
}

TEST(NavTool, NeedsATarget) {
    const auto result = runProcess({program("kavora-tool"), "nav"});
    EXPECT_EQ(result.exitStatus, 2);
    EXPECT_EQ(result.err, "error: missing argument\n");
}

}  // namespace
