/*
 * Picks a file name and folder for a download and builds the sentences shown about it.
 * freeDownloadPath cleans the suggested name with safeDownloadName, then looks on disk for a path
 * not yet taken. downloadFolderFromUserDirs parses text its caller has read, and the text builders
 * only join strings. Nothing is kept between calls.
 */
#include "shell/download_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace kavora::shell {
namespace {

// Leaves room for a suffix such as " (12)" below the 255-byte limit that file systems commonly set
// for one name.
constexpr std::size_t maxNameBytes = 200;

// Extensions that belong together: "backup (1).tar.gz", not "backup.tar (1).gz".
constexpr std::array doubleExtensions = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst"};

std::string displayFolder(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::string text = folder.string(), homeText = home.string();
    // The prefix must end at a '/' or at the end of the text: with home /home/ann, /home/ann/x
    // becomes ~/x but /home/anna stays. A home of "/" is left out because it would match every
    // absolute path.
    if (!homeText.empty() && homeText != "/" && text.starts_with(homeText) &&
        (text.size() == homeText.size() || text[homeText.size()] == '/'))
        return std::string("~").append(text, homeText.size());
    return text;
}

}  // namespace

std::string safeDownloadName(std::string_view suggested) {
    if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
        suggested.remove_prefix(slash + 1);
    std::string name;
    for (const char c : suggested) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text survives.
        const bool forbidden =
            byte < 0x20 || byte == 0x7f || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
        name += forbidden ? '_' : c;
    }
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.size() > maxNameBytes) {
        // name[cut] is the first byte dropped. If a three-byte character occupies bytes 198 to
        // 200, the loop steps back to 198 and the whole character goes.
        std::size_t cut = maxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a sequence
        name.resize(cut);
    }
    return name.empty() ? "download" : name;
}

std::filesystem::path freeDownloadPath(const std::filesystem::path& folder, std::string_view suggested) {
    const std::string name = safeDownloadName(suggested);
    std::size_t dot = name.rfind('.');
    for (const std::string_view extension : doubleExtensions)
        if (name.size() > extension.size() && name.ends_with(extension)) dot = name.size() - extension.size();
    // "report.pdf" splits into "report" and ".pdf"; without a dot the whole name is the stem and
    // the number goes last.
    const std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    const std::string extension = stem.size() == name.size() ? "" : name.substr(dot);
    std::error_code error;
    std::filesystem::path candidate = folder / name;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    // Nothing reserves the path found: it is free only at the moment of the check.
    for (int n = 1; std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found;
         ++n)
        candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    return candidate;
}

std::optional<std::filesystem::path> downloadFolderFromUserDirs(std::string_view text,
                                                                const std::filesystem::path& home) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    // A later valid line replaces an earlier one and a later "$HOME" clears it; an unclosed quote
    // or a relative value changes nothing.
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        const std::size_t close = line.find('"');
        if (close == std::string_view::npos) continue;
        std::string_view value = line.substr(0, close);
        // The format allows only "$HOME/..." or an absolute path.
        if (value == "$HOME" || value == "$HOME/")
            found.reset();
        else if (value.starts_with("$HOME/"))
            found = home / std::string(value.substr(6));
        else if (value.starts_with('/'))
            found = std::filesystem::path(std::string(value));
    }
    // Compared as text, without touching the disk: /home/ann/../ann counts as home, a symbolic
    // link to it does not.
    if (found && found->lexically_normal() == home.lexically_normal()) return std::nullopt;
    return found;
}

std::string downloadProgressText(std::string_view name, std::optional<double> fraction) {
    // (Appended piece by piece: g++ 12 warns wrongly about a literal + a temporary string at -O3.)
    std::string text = std::string("Downloading ").append(name).append("\u2026");
    // Rounding down keeps 100 for a complete download: 0.999 shows 99.
    if (fraction)
        text.append(" ")
            .append(std::to_string(static_cast<int>(std::floor(std::clamp(*fraction, 0.0, 1.0) * 100))))
            .append("\u00a0%");
    return text;
}

std::string downloadSavedText(std::string_view name, const std::filesystem::path& folder,
                              const std::filesystem::path& home) {
    return std::string("Saved ").append(name).append(" in ").append(displayFolder(folder, home));
}

std::string downloadFailedText(std::string_view name, std::string_view reason) {
    std::string text = std::string("Couldn\u2019t download ").append(name);
    if (!reason.empty()) text.append(": ").append(reason);
    return text;
}

}  // namespace kavora::shell
