// kavora-tool nav: one line per target with the main window's decision, opening nothing.

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "process.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

TEST(NavTool, PrintsTheTargetAndTheDecisionPerArgument) {
    const std::string host = kavora::config::appConfig().serviceHost;
    const auto result =
        runProcess({program("kavora-tool"), "nav", "HTTPS://" + host + ":443/a b", "https://example.org",
                    "mailto:x@example.org", "file:///etc/passwd", "http://h:99999/", "not a url"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string service = "https://" + host + "/a%20b\twindow\n";
    EXPECT_EQ(result.out, service +
                              "https://example.org/\texternal\n"
                              "mailto:x@example.org\texternal\n"
                              "file:///etc/passwd\trefused\n"
                              "http://h:99999/\trefused\n"
                              "not a url\trefused\n");
    EXPECT_EQ(result.err, "");
}

TEST(NavTool, NeedsATarget) {
    const auto result = runProcess({program("kavora-tool"), "nav"});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "error: missing argument\n");
}

}  // namespace
