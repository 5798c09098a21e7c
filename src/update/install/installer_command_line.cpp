#include "update/install/installer_command_line.hpp"

#include <initializer_list>
#include <vector>

#include "encoding/utf8.hpp"
#include "update/install/temp_folder.hpp"

namespace kavora::update {
namespace {

std::string join(const std::vector<std::string>& pieces) {
    std::string text;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) text.push_back(' ');
        text += pieces[i];
    }
    return text;
}

// Pieces joined without separator. (Appending in place also keeps g++ 12 free of a false -Wrestrict on
// "literal" + std::string.)
std::string concat(std::initializer_list<std::string_view> pieces) {
    std::string text;
    for (const std::string_view piece : pieces) text.append(piece);
    return text;
}

std::vector<std::string> nsisFlags(config::InstallMode mode) {
    switch (mode) {
        case config::InstallMode::BasicUi:
            return {};
        case config::InstallMode::Quiet:
            return {"/S", "/R"};
        case config::InstallMode::Passive:
            break;
    }
    return {"/P", "/R"};
}

std::string msiexecFlag(config::InstallMode mode) {
    switch (mode) {
        case config::InstallMode::BasicUi:
            return "/qb+";
        case config::InstallMode::Quiet:
            return "/quiet";
        case config::InstallMode::Passive:
            break;
    }
    return "/passive";
}

}  // namespace

std::string escapeNsisArgument(std::string_view argument) {
    const std::string text = encoding::toUtf8Lossy(argument);
    const bool wrap = text.empty() || text.find_first_of(" \t/") != std::string::npos;
    std::string out = wrap ? "\"" : "";
    std::size_t backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes escape only a following double quote: double those, and escape the quote itself.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        out.push_back(c);
        backslashes = 0;
    }
    // Backslashes before the closing quote would escape it.
    out.append(wrap ? 2 * backslashes : backslashes, '\\');
    if (wrap) out.push_back('"');
    return out;
}

std::string escapeMsiArgument(std::string_view argument) {
    const std::string text = encoding::toUtf8Lossy(argument);
    if (text.empty()) return "\"\"\"\"";
    if (text.find_first_of(" \"") == std::string::npos) return text;
    std::string escaped;
    for (const char c : text) escaped += c == '"' ? std::string_view("\"\"\"\"") : std::string_view(&c, 1);
    const std::size_t equals = escaped.find('=');
    if (escaped.starts_with('-') && equals != std::string::npos)
        return concat({std::string_view(escaped).substr(0, equals), "=\"\"",
                       std::string_view(escaped).substr(equals + 1), "\"\""});
    return concat({"\"\"", escaped, "\"\""});
}

std::optional<std::string> nsisRefusal(std::string_view argument) {
    const std::string text = encoding::toUtf8Lossy(argument);
    const bool wrapped = text.empty() || text.find_first_of(" \t/") != std::string::npos;
    // Unquoted, an argument holds no blank, so the installer's reading of it ends where it ends.
    if (!wrapped) return std::nullopt;
    if (text.find('"') != std::string::npos)
        return "it holds a double quote inside a quoted argument, which the NSIS installer cannot carry";
    if (text.starts_with('/') && text.find(' ') != std::string::npos)
        return "it begins with '/' and holds a blank, so the NSIS installer would read its beginning as one of its "
               "own options";
    return std::nullopt;
}

InstallerCommand nsisCommand(const std::filesystem::path& installer, config::InstallMode mode,
                             std::span<const std::string> launchArguments, std::span<const std::string> installerArgs) {
    std::vector<std::string> pieces = nsisFlags(mode);
    pieces.emplace_back("/UPDATE");
    pieces.emplace_back("/ARGS");
    std::vector<std::string> leftOut;
    for (std::size_t i = 0; i < launchArguments.size(); ++i) {
        if (const auto refusal = nsisRefusal(launchArguments[i])) {
            leftOut.push_back("launch argument " + std::to_string(i + 1) +
                              " is left out of the installer's command line: " + *refusal +
                              "; the new version starts without it");
            continue;
        }
        pieces.push_back(escapeNsisArgument(launchArguments[i]));
    }
    pieces.insert(pieces.end(), installerArgs.begin(), installerArgs.end());
    return {pathText(installer), join(pieces), std::move(leftOut)};
}

InstallerCommand msiCommand(const std::filesystem::path& package, config::InstallMode mode,
                            std::span<const std::string> launchArguments, std::span<const std::string> installerArgs,
                            const std::optional<std::string>& systemRoot) {
    std::vector<std::string> pieces = {"/i", concat({"\"", pathText(package), "\""}), msiexecFlag(mode),
                                       "/promptrestart"};
    pieces.insert(pieces.end(), installerArgs.begin(), installerArgs.end());
    pieces.emplace_back("AUTOLAUNCHAPP=True");
    std::vector<std::string> escaped;
    for (const std::string& argument : launchArguments) escaped.push_back(escapeMsiArgument(argument));
    pieces.push_back(concat({"LAUNCHAPPARGS=\"", join(escaped), "\""}));

    const bool rootUsable = systemRoot && encoding::isValidUtf8(*systemRoot);
    return {rootUsable ? concat({*systemRoot, "\\System32\\msiexec.exe"}) : "msiexec.exe", join(pieces)};
}

}  // namespace kavora::update
