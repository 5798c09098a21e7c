// The command-line conventions of kavora-tool.

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "process.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

TEST(KavoraTool, HelpListsTheCommands) {
    const auto result = runProcess({program("kavora-tool"), "--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("usage: kavora-tool <command>"), std::string::npos);
    EXPECT_NE(result.out.find("  config "), std::string::npos);
}

TEST(KavoraTool, EveryCommandHasHelp) {
    const auto list = runProcess({program("kavora-tool"), "--help"});
    std::istringstream lines(list.out.substr(list.out.find("commands:\n") + 10));
    std::string line;
    int commands = 0;
    while (std::getline(lines, line)) {
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        const auto help = runProcess({program("kavora-tool"), name, "--help"});
        EXPECT_EQ(help.exitStatus, 0) << name;
        EXPECT_TRUE(help.out.starts_with("usage: kavora-tool " + name)) << name << ": " << help.out;
        ++commands;
    }
    EXPECT_GE(commands, 1);
}

TEST(KavoraTool, UnknownCommandOrOptionFails) {
    const auto unknown = runProcess({program("kavora-tool"), "frobnicate"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_EQ(unknown.err, "error: unknown command frobnicate (kavora-tool --help lists the commands)\n");
    const auto option = runProcess({program("kavora-tool"), "config", "--verbose"});
    EXPECT_EQ(option.exitStatus, 1);
    EXPECT_EQ(option.err, "error: unknown option --verbose\n");
}

TEST(KavoraTool, ConfigPrintsNameTabValueLines) {
    const auto result = runProcess({program("kavora-tool"), "config"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto& c = kavora::config::appConfig();
    EXPECT_NE(result.out.find("serviceUrl\t" + c.serviceUrl + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("updateEndpoint\t" + c.updater.updateEndpoint[0] + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("version\t5.7.0\n"), std::string::npos);
}

}  // namespace
