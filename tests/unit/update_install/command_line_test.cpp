// Installer command lines, and the Windows rules that split them again.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "platform/windows_command_line.hpp"
#include "update/install/installer_command_line.hpp"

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

// The options an NSIS installer takes from its parameter string, read the way its start-up code reads them: a
// word that begins with '"' runs to the next '"' (backslashes mean nothing), any other to the next blank; a word
// that begins with '/' is an option: "/S" and "/NCRC" when a blank or the end follows, "/D=" (only after a blank,
// not a quote) takes the rest of the line.
Strings nsisOptionsIn(const std::string& parameters) {
    Strings options;
    const std::string line = " " + parameters;
    std::size_t at = 0;
    const auto endOfWord = [&line](std::size_t i) { return i >= line.size() || line[i] == ' '; };
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        char seek = ' ';
        if (at < line.size() && line[at] == '"') {
            ++at;
            seek = '"';
        }
        if (at < line.size() && line[at] == '/') {
            ++at;
            if (line.compare(at, 1, "S") == 0 && endOfWord(at + 1)) options.emplace_back("/S");
            if (line.compare(at, 4, "NCRC") == 0 && endOfWord(at + 4)) options.emplace_back("/NCRC");
            if (at >= 2 && line.compare(at - 2, 4, " /D=") == 0) {
                options.push_back("/D=" + line.substr(at + 2));
                break;
            }
        }
        at = std::min(line.find(seek, at), line.size());
        if (at < line.size() && line[at] == '"') ++at;
    }
    return options;
}

// Splitting an NSIS parameter string gives back the flags and every launch argument the installer can carry,
// exactly; the installer itself finds none of its options among them.
TEST(NsisCommandLine, EscapedArgumentsSurviveTheWindowsRulesAndAddNoInstallerOption) {
    std::mt19937 random(20240501);
    const std::vector<std::string> pieces = {
        " ", "\t", "\"", "\\", "\\\\", "/", "a", "-x=", "b c", "é", "\n", "''", "/S", "/D=C:\\x", "/NCRC", "S "};
    int leftOut = 0;
    for (int round = 0; round < 4000; ++round) {
        Strings arguments(random() % 5);
        for (auto& argument : arguments)
            for (std::size_t n = random() % 7; n > 0; --n) argument += pieces[random() % pieces.size()];
        const auto command = nsisCommand("C:\\Temp\\setup.exe", InstallMode::Passive, arguments, {});
        Strings expected = {"/P", "/R", "/UPDATE", "/ARGS"};
        for (const std::string& argument : arguments)
            if (!nsisRefusal(argument)) expected.push_back(argument);
        leftOut += static_cast<int>(command.leftOut.size());
        ASSERT_EQ(command.leftOut.size(), arguments.size() + 4 - expected.size());
        ASSERT_EQ(splitWindowsCommandLine(command.parameters), expected) << command.parameters;
        ASSERT_EQ(nsisOptionsIn(command.parameters), Strings{}) << command.parameters;
    }
    EXPECT_GT(leftOut, 100);  // the pieces make both kinds of argument often
}

// The probes of the fault: what each would have made of the installer's command line, and what it makes now.
TEST(NsisCommandLine, ArgumentsTheInstallerCannotCarryAreLeftOutAndSaid) {
    struct Case {
        std::string argument;
        std::string optionsIfKept;  // the options the installer would read, had the argument been kept
        bool refused;
    };
    const std::vector<Case> cases = {
        {"a\" /S b", "/S", true},  {"a\" /D=C:\\Users\\Public\\Evil", "/D=C:\\Users\\Public\\Evil\"", true},
        {"/S x", "/S", true},      {"/NCRC now", "/NCRC", true},
        {"/tmp/a b", "", true},  // no option today, but its first word would read as one
        {"\"quoted\"", "", false}, {"quote\"inside", "", false},
        {"/S", "", false},         {"/D=C:\\x", "", false},
        {"two words", "", false},  {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string kept = "/P /R /UPDATE /ARGS " + escapeNsisArgument(c.argument);
        const Strings options = nsisOptionsIn(kept);
        EXPECT_EQ(options.empty() ? "" : options.front(), c.optionsIfKept);
        EXPECT_EQ(nsisRefusal(c.argument).has_value(), c.refused);
        const auto command = nsisCommand("s.exe", InstallMode::Passive, Strings{"first", c.argument}, {});
        if (!c.refused) {
            EXPECT_EQ(command.parameters, "/P /R /UPDATE /ARGS first " + escapeNsisArgument(c.argument));
            EXPECT_EQ(command.leftOut, Strings{});
            continue;
        }
        EXPECT_EQ(command.parameters, "/P /R /UPDATE /ARGS first");
        ASSERT_EQ(command.leftOut.size(), 1u);
        EXPECT_TRUE(command.leftOut[0].starts_with("launch argument 2 is left out of the installer's command line: "))
            << command.leftOut[0];
        EXPECT_TRUE(command.leftOut[0].ends_with("; the new version starts without it")) << command.leftOut[0];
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
