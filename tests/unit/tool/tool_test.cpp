// The command-line conventions of kavora-tool.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "tool_runs.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

// KAVORA_SOURCE_DIR has to be defined as a string literal: the compiler joins it to the path that
// follows.
const std::string developmentSecretKey =
    KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key";

using kavora::test::tool;

TEST(KavoraTool, HelpListsTheCommands) {
    const auto result = runProcess({program("kavora-tool"), "--help"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("usage: kavora-tool <command>"), std::string::npos);
    EXPECT_NE(result.out.find("  config "), std::string::npos);
}

// The names come from the tool's own list, so a command added there is tested here without a
// change to this test.
TEST(KavoraTool, EveryCommandHasHelp) {
    const auto list = runProcess({program("kavora-tool"), "--help"});
    std::istringstream lines(list.out.substr(list.out.find("commands:\n") + 10));
    std::string line;
    int commands = 0;
    while (std::getline(lines, line)) {
        // A line has two blanks, the name, then a blank: in "  config ..." the next blank is at 8,
        // and 8 - 2 = 6 characters from offset 2 give "config". The list has to be the last thing
        // in the help, as each line up to the end is taken for a command.
        const std::string name = line.substr(2, line.find(' ', 2) - 2);
        for (const char* flag : {"--help", "-h"}) {
            const auto help = runProcess({program("kavora-tool"), name, flag});
            EXPECT_EQ(help.exitStatus, 0) << name;
            EXPECT_TRUE(help.out.starts_with("usage: kavora-tool " + name)) << name << ": " << help.out;
        }
        ++commands;
    }
    // With an empty list the loop would check nothing and the test would still pass.
    EXPECT_GE(commands, 1);
}

TEST(KavoraTool, UnknownCommandOrOptionFails) {
    const auto unknown = runProcess({program("kavora-tool"), "frobnicate"});
    EXPECT_EQ(unknown.exitStatus, 2);
    EXPECT_EQ(unknown.err, "error: unknown command frobnicate (kavora-tool --help lists the commands)\n");
    const auto option = runProcess({program("kavora-tool"), "config", "--verbose"});
    EXPECT_EQ(option.exitStatus, 2);
    EXPECT_EQ(option.err, "error: unknown option --verbose\n");
    // x.json is not made by this test: the error is about the option without a value, not about
    // the file.
    const auto noValue = runProcess({program("kavora-tool"), "manifest-check", "x.json", "--current"});
    EXPECT_EQ(noValue.exitStatus, 2);
    EXPECT_EQ(noValue.err, "error: --current needs a value\n");
    const auto none = runProcess({program("kavora-tool")});
    EXPECT_EQ(none.exitStatus, 2);
}

// The expected version is that of the configuration linked into this test, so tool and test have
// to be built from the same one.
TEST(KavoraTool, VersionIsThisBuilds) {
    const auto result = runProcess({program("kavora-tool"), "--version"});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "kavora-tool " + kavora::config::appConfig().version + "\n");
}

// A folder, a missing file or a FIFO where a command reads a file, and a folder where it writes one: one line
// naming the argument and exit status 2, before any work is done.
TEST(KavoraTool, FileArgumentsThatAreNoFileAreUsageErrors) {
    const kavora::test::TempDir dir;
    const auto in = [&dir](const std::string& name) { return (dir / name).string(); };
    const std::string package = dir.write("KAVORA-5.8.0.zip", "release package bytes").string();
    // A genuine signature, so that in the cases below the argument under test is the one thing
    // wrong.
    const auto signed_ = tool({"sign", package, "--secret-key", developmentSecretKey, "--output", in("p.minisig")});
    ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    const std::string signature = in("p.minisig");
    const std::string url = "https://kavora.example/KAVORA-5.8.0.zip";
    std::filesystem::create_directory(in("folder"));
    // Nothing ever writes to this FIFO. Opening it for reading in the usual way would wait for a
    // writer, so a tool that opened it before looking at its type would hang here.
    ASSERT_EQ(::mkfifo(in("fifo").c_str(), 0600), 0);

    // BAD marks the argument to be replaced by an unusable path. Where it stands as "@BAD" the "@"
    // stays, yet the expected message names the path without it.
    const std::vector<std::vector<std::string>> readers = {
        {"sign", "BAD", "--secret-key", developmentSecretKey, "--output", in("out.minisig")},
        {"sign", package, "--secret-key", "BAD", "--output", in("out.minisig")},
        {"verify", "BAD", "--signature", "@" + signature},
        {"verify", package, "--signature", "@BAD"},
        {"verify", package, "--signature", "@" + signature, "--pubkey", "@BAD"},
        {"manifest", "--version", "5.8.0", "--notes", "@BAD", "--url", url, "--signature", "@" + signature},
        {"manifest", "--version", "5.8.0", "--url", url, "--signature", "@BAD"},
        {"manifest", "--version", "5.8.0", "--platform", "windows-x86_64," + url + ",@BAD"},
        {"manifest-check", "BAD"},
    };
    const std::vector<std::pair<std::string, std::string>> unreadable = {
        {in("folder"), in("folder") + " is a folder, not a file"},
        {in("missing"), in("missing") + ": no such file"},
        {in("fifo"), in("fifo") + " is not a regular file"},
    };
    // --force must not help against a folder. In the last command the public key's path is good
    // and the secret key's is not, so writing the first before checking the second would leave a
    // k.pub behind.
    const std::vector<std::vector<std::string>> writers = {
        {"sign", package, "--secret-key", developmentSecretKey, "--output", "BAD", "--force"},
        {"manifest", "--version", "5.8.0", "--url", url, "--signature", "@" + signature, "--output", "BAD"},
        {"keygen", "--unencrypted", "--public-key", "BAD", "--secret-key", in("k.key")},
        {"keygen", "--unencrypted", "--force", "--public-key", in("k.pub"), "--secret-key", "BAD"},
    };
    // A list of one, so that it has the same type as `unreadable` and one loop can run both
    // tables.
    const std::vector<std::pair<std::string, std::string>> folder = {
        {in("folder"), in("folder") + " is a folder; give the name of the file to write"}};

    // Nine readers with three bad paths each and four writers with one make 31 runs.
    for (const auto& [commands, bads] : {std::pair{readers, unreadable}, std::pair{writers, folder}}) {
        for (const auto& command : commands) {
            for (const auto& [bad, message] : bads) {
                // A copy, because the command is needed again with its BAD for the next path.
                std::vector<std::string> arguments = command;
                for (std::string& argument : arguments)
                    if (const auto at = argument.find("BAD"); at != std::string::npos) argument.replace(at, 3, bad);
                const auto result = tool(arguments);
                EXPECT_EQ(result.exitStatus, 2) << arguments[0] << " " << bad << ": " << result.err;
                EXPECT_EQ(result.err, "error: " + message + "\n") << arguments[0];
                EXPECT_EQ(result.out, "") << arguments[0];
            }
        }
    }
    // These are the names the failing commands could have written. p.minisig is not among them, as
    // the setup made it.
    for (const char* made : {"out.minisig", "k.key", "k.pub"}) EXPECT_FALSE(std::filesystem::exists(in(made))) << made;
    EXPECT_TRUE(std::filesystem::is_empty(in("folder")));
}

TEST(KavoraTool, ConfigPrintsNameTabValueLines) {
    const auto result = runProcess({program("kavora-tool"), "config"});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const auto& c = kavora::config::appConfig();
    EXPECT_NE(result.out.find("serviceUrl\t" + c.serviceUrl + "\n"), std::string::npos);
    // The text form is checked for the first endpoint; the JSON form below is compared with the
    // whole list.
    EXPECT_NE(result.out.find("updateEndpoint\t" + c.updater.updateEndpoint[0] + "\n"), std::string::npos);
    EXPECT_NE(result.out.find("version\t5.7.0\n"), std::string::npos);
    // This development build trusts the development key, and says so.
    EXPECT_NE(result.out.find("updateKeyId\tBB97BDB8EB30F5CB\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("updateKeyIsDevelopmentKey\ttrue\n"), std::string::npos) << result.out;
    // The warning goes to standard error, which keeps standard output to the name and value lines
    // a script would read.
    EXPECT_TRUE(result.err.starts_with("warning: this build trusts the development key")) << result.err;

    const auto json = runProcess({program("kavora-tool"), "config", "--json"});
    ASSERT_EQ(json.exitStatus, 0) << json.err;
    // parse throws on anything besides one JSON value, so a warning mixed into standard output
    // would fail the test here.
    const auto object = nlohmann::json::parse(json.out);
    EXPECT_EQ(object.at("serviceUrl"), c.serviceUrl);
    EXPECT_EQ(object.at("updateEndpoint"), nlohmann::json(c.updater.updateEndpoint));
    EXPECT_EQ(object.at("updateKeyId"), "BB97BDB8EB30F5CB");
    EXPECT_EQ(object.at("updateKeyIsDevelopmentKey"), true);
}

}  // namespace
