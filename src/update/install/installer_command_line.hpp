#pragma once
// The command lines that start a release's installer: the file to run and its parameter string.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"

namespace kavora::update {

struct InstallerCommand {
    std::string file;        // the program to start
    std::string parameters;  // its parameter string, pieces joined by single blanks
    // One sentence for each launch argument that was left out because the installer could not carry it.
    std::vector<std::string> leftOut{};
};

// One launch argument for an NSIS installer, quoted so that the Windows command-line rules give it back:
// wrapped in double quotes when it is empty or holds a blank, a tab or a '/'; a run of n backslashes before a
// double quote becomes 2n+1 backslashes and the quote; in a wrapped argument a run of n backslashes at the end
// becomes 2n. Invalid UTF-8 is replaced by U+FFFD first.
std::string escapeNsisArgument(std::string_view argument);

// One launch argument inside msiexec's LAUNCHAPPARGS property: an empty argument becomes four double quotes;
// one without blanks and double quotes stays as it is; otherwise every double quote becomes four, and the
// argument is wrapped in two double quotes on each side ("-name=value" arguments wrap only the value).
// Invalid UTF-8 is replaced by U+FFFD first.
std::string escapeMsiArgument(std::string_view argument);

// Why the NSIS installer cannot be handed `argument` (escaped as escapeNsisArgument does), or nullopt when it
// can. The installer reads its own options (/S, /NCRC, /D=) anywhere on its command line, taking a double quote
// as the end of a quoted argument and knowing nothing of backslashes: so a double quote inside a quoted argument
// ("a\" /S b") would end it early and hand the rest to the installer as options, and a quoted argument that begins
// with '/' and holds a blank ("/S x") begins with an option.
std::optional<std::string> nsisRefusal(std::string_view argument);

// The installer itself, with the install mode's flags ("/P /R" passive, "/S /R" quiet, none for basicUi),
// "/UPDATE", "/ARGS", the escaped launch arguments and the installer arguments as they are. A launch argument
// that nsisRefusal refuses is left out, and `leftOut` says so: "launch argument <n> is left out of the
// installer's command line: <reason>; the new version starts without it" (n counts from 1).
InstallerCommand nsisCommand(const std::filesystem::path& installer, config::InstallMode mode,
                             std::span<const std::string> launchArguments, std::span<const std::string> installerArgs);

// msiexec (from `systemRoot`, the value of SYSTEMROOT, when it is set and valid text; else the bare
// "msiexec.exe") with "/i", the quoted package path, the install mode's flag ("/passive", "/quiet", "/qb+"),
// "/promptrestart", the installer arguments as they are, "AUTOLAUNCHAPP=True" and
// LAUNCHAPPARGS="<the escaped launch arguments>".
InstallerCommand msiCommand(const std::filesystem::path& package, config::InstallMode mode,
                            std::span<const std::string> launchArguments, std::span<const std::string> installerArgs,
                            const std::optional<std::string>& systemRoot);

}  // namespace kavora::update
