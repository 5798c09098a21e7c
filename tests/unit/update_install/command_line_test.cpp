// Installer command lines, and the Windows rules that split them again.

#include <gtest/gtest.h>

#include <random>

#include "platform/windows_command_line.hpp"
#include "update/installer_command_line.hpp"

namespace kavora::update {
namespace {

using config::InstallMode;
using platform::splitWindowsCommandLine;
using Strings = std::vector<std::string>;

TEST(WindowsCommandLine, SplitsByTheRuntimeRules) {
    const std::vector<std::pair<std::string, Strings>> cases = {
        {"", {}},
        {"  \t ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"abc\" d e", {"abc", "d", "e"}},
        {"a\\\\\\b d\"e f\"g h", {"a\\\\\\b", "de fg", "h"}},
        {"a\\\\\\\"b c d", {"a\\\"b", "c", "d"}},
        {"a\\\\\\\\\"b c\" d e", {"a\\\\b c", "d", "e"}},
        {"\"\" x \"\"", {"", "x", ""}},
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"unterminated here", {"unterminated here"}},
        {"trailing\\", {"trailing\\"}},
        {"line\nbreak", {"line\nbreak"}},
    };
    for (const auto& [line, expected] : cases) EXPECT_EQ(splitWindowsCommandLine(line), expected) << line;
}

// Splitting an NSIS parameter string gives back the flags and every launch argument exactly.
TEST(NsisCommandLine, EscapedArgumentsSurviveTheWindowsRules) {
    std::mt19937 random(20240501);
    const std::vector<std::string> pieces = {" ", "\t", "\"", "\\", "\\\\", "/", "a", "-x=", "b c", "é", "\n", "''"};
    for (int round = 0; round < 4000; ++round) {
        Strings arguments(random() % 5);
        for (auto& argument : arguments)
            for (std::size_t n = random() % 7; n > 0; --n) argument += pieces[random() % pieces.size()];
        const auto command = nsisCommand("C:\\Temp\\setup.exe", InstallMode::Passive, arguments, {});
        Strings expected = {"/P", "/R", "/UPDATE", "/ARGS"};
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        ASSERT_EQ(splitWindowsCommandLine(command.parameters), expected) << command.parameters;
    }
}

TEST(NsisCommandLine, EscapingExamples) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain", "plain"},
        {"", "\"\""},
        {"-x=a b", "\"-x=a b\""},
        {"/flag", "\"/flag\""},
        {"tab\there", "\"tab\there\""},
        {"say\"hi\"", "say\\\"hi\\\""},
        {"C:\\path\\", "C:\\path\\"},
        {"C:\\my path\\", "\"C:\\my path\\\\\""},
        {"a\\\\\"b", "a\\\\\\\\\\\"b"},
        {"bad\xff", "bad\xEF\xBF\xBD"},
    };
    for (const auto& [argument, escaped] : cases) EXPECT_EQ(escapeNsisArgument(argument), escaped) << argument;
}

TEST(NsisCommandLine, FlagsOfEachInstallModeAndInstallerArguments) {
    const Strings launch = {"--minimized"};
    const Strings extra = {"/D=C:\\Program Files\\KAVORA", "/NCRC"};
    EXPECT_EQ(nsisCommand("s.exe", InstallMode::Passive, launch, extra).parameters,
              "/P /R /UPDATE /ARGS --minimized /D=C:\\Program Files\\KAVORA /NCRC");
    EXPECT_EQ(nsisCommand("s.exe", InstallMode::Quiet, {}, {}).parameters, "/S /R /UPDATE /ARGS");
    EXPECT_EQ(nsisCommand("s.exe", InstallMode::BasicUi, {}, {}).parameters, "/UPDATE /ARGS");
    EXPECT_EQ(nsisCommand("C:\\Temp\\s.exe", InstallMode::BasicUi, {}, {}).file, "C:\\Temp\\s.exe");
}

TEST(MsiCommandLine, EscapingExamples) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "\"\"\"\""},
        {"plain", "plain"},
        {"C:\\path", "C:\\path"},
        {"-x=a b", "-x=\"\"a b\"\""},
        {"-x=a=b c", "-x=\"\"a=b c\"\""},
        {"x=a b", "\"\"x=a b\"\""},
        {"a b", "\"\"a b\"\""},
        {"a\"b", "\"\"a\"\"\"\"b\"\""},
        {"-k=\"v\"", "-k=\"\"\"\"\"\"v\"\"\"\"\"\""},
        {"bad\xff z", "\"\"bad\xEF\xBF\xBD z\"\""},
    };
    for (const auto& [argument, escaped] : cases) EXPECT_EQ(escapeMsiArgument(argument), escaped) << argument;
}

TEST(MsiCommandLine, ParameterListAndMsiexecPath) {
    const std::string package =
        "C:\\Users\\me\\AppData\\Local\\Temp\\KAVORA-5.8.0-updater-AbC123\\KAVORA-5.8.0-installer.msi";
    const auto plain = msiCommand(package, InstallMode::Passive, {}, {}, std::nullopt);
    EXPECT_EQ(plain.file, "msiexec.exe");
    EXPECT_EQ(plain.parameters, "/i \"" + package + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");

    const auto full = msiCommand(package, InstallMode::Quiet, Strings{"-x=a b", "", "plain"}, Strings{"ALLUSERS=1"},
                                 std::string("C:\\Windows"));
    EXPECT_EQ(full.file, "C:\\Windows\\System32\\msiexec.exe");
    EXPECT_EQ(full.parameters, "/i \"" + package +
                                   "\" /quiet /promptrestart ALLUSERS=1 AUTOLAUNCHAPP=True "
                                   "LAUNCHAPPARGS=\"-x=\"\"a b\"\" \"\"\"\" plain\"");
    EXPECT_NE(msiCommand(package, InstallMode::BasicUi, {}, {}, std::nullopt).parameters.find("\" /qb+ /promptrestart"),
              std::string::npos);
    // A SYSTEMROOT that is not text falls back to the bare name.
    EXPECT_EQ(msiCommand(package, InstallMode::Passive, {}, {}, std::string("C:\\\xff")).file, "msiexec.exe");
}

}  // namespace
}  // namespace kavora::update
