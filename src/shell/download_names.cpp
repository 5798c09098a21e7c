/*
 * Turns a suggested name into a path in the download folder and words the messages about it. The
 * suggestion is reduced to one plain name, which NameSeries then numbers. freeDownloadPath only
 * looks for a free entry of that series, while reserveDownloadPath claims one by creating an empty
 * file. No state is kept between calls: the file system is asked each time which names are taken.
 */
#include "shell/download_names.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "platform/new_file.hpp"

namespace kavora::shell {
namespace {

// Counted in bytes and applied before numbering: the longest suffix, " (9999)", adds 7, so a
// numbered name has at most 207.
constexpr std::size_t maxNameBytes = 200;

// Extensions that belong together: "backup (1).tar.gz", not "backup.tar (1).gz".
constexpr std::array doubleExtensions = {".tar.gz", ".tar.bz2", ".tar.xz", ".tar.zst"};

// Shortens at a whole path component only: with home "/home/ann", "/home/ann/dl" becomes "~/dl"
// but "/home/annex" stays as it is.
std::string displayFolder(const std::filesystem::path& folder, const std::filesystem::path& home) {
    const std::string text = folder.string(), homeText = home.string();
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
        // char may be signed: without the cast, the bytes of a UTF-8 sequence could be negative,
        // count as below 0x20 and become '_'.
        const auto byte = static_cast<unsigned char>(c);
        const bool forbidden =
            byte < 0x20 || byte == 0x7f || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
        name += forbidden ? '_' : c;
    }
    while (!name.empty() && (name.front() == '.' || name.front() == ' ')) name.erase(0, 1);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.size() > maxNameBytes) {
        // name[cut] is the first byte to go. If it continues a sequence, the cut moves back to the
        // lead byte: a three-byte character at 199 to 201 is dropped whole, leaving 199 bytes.
        std::size_t cut = maxNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a sequence
        name.resize(cut);
    }
    return name.empty() ? "download" : name;
}

namespace {

// The series of names for a download: "name.ext", then "name (1).ext", "name (2).ext", ...
struct NameSeries {
    std::string name, stem, extension;

    explicit NameSeries(std::string_view suggested) : name(safeDownloadName(suggested)) {
        // The last dot splits the name unless a double extension matches: "a.tar.gz" gives "a" and
        // ".tar.gz", so number 1 is "a (1).tar.gz". The size test below keeps the stem from being
        // empty.
        std::size_t dot = name.rfind('.');
        for (const std::string_view double_ : doubleExtensions)
            if (name.size() > double_.size() && name.ends_with(double_)) dot = name.size() - double_.size();
        stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
        // Without a dot the stem is the whole name, and substr must not run: npos as its start
        // would throw.
        extension = stem.size() == name.size() ? "" : name.substr(dot);
    }
    std::string operator[](int n) const { return n == 0 ? name : stem + " (" + std::to_string(n) + ")" + extension; }
};

// Looks at the entry itself, not at a link's target, so a dangling link counts as taken. So does
// an entry whose state can't be read: only not_found means free.
bool taken(const std::filesystem::path& candidate) {
    std::error_code error;
    return std::filesystem::symlink_status(candidate, error).type() != std::filesystem::file_type::not_found;
}

}  // namespace

std::filesystem::path freeDownloadPath(const std::filesystem::path& folder, std::string_view suggested) {
    const NameSeries series(suggested);
    std::filesystem::path candidate = folder / series[0];
    for (int n = 1; taken(candidate); ++n) candidate = folder / series[n];
    return candidate;
}

std::expected<std::filesystem::path, std::error_code> reserveDownloadPath(const std::filesystem::path& folder,
                                                                          std::string_view suggested) {
    const NameSeries series(suggested);
    for (int n = 0; n <= maxDownloadNameNumber; ++n) {
        std::filesystem::path candidate = folder / series[n];
        // Creating the file is itself the test, so there is no gap between finding a name free and
        // holding it. After an error other than file_exists, taken() decides: an occupied name
        // leads to the next number, otherwise the error is returned at once.
        const auto made = platform::writeNewFile(candidate, std::span<const std::uint8_t>());
        if (made) return candidate;
        // Another download (or anything else) holds the name: the next one. Any other failure is the folder's.
        if (made.error().error != std::errc::file_exists && !taken(candidate))
            return std::unexpected(made.error().error);
    }
    return std::unexpected(std::make_error_code(std::errc::file_exists));
}

std::optional<std::filesystem::path> downloadFolderFromUserDirs(std::string_view text,
                                                                const std::filesystem::path& home) {
    constexpr std::string_view key = "XDG_DOWNLOAD_DIR=\"";
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text moves on before any continue below, so a skipped line is not read again.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        const std::size_t close = line.find('"');
        if (close == std::string_view::npos) continue;
        // A later valid line replaces an earlier one and a bare "$HOME" clears it; other forms
        // change nothing. substr(6) drops the slash too, because operator/ with an absolute right
        // side would discard home.
        std::string_view value = line.substr(0, close);
        // The format allows only "$HOME/..." or an absolute path.
        if (value == "$HOME" || value == "$HOME/")
            found.reset();
        else if (value.starts_with("$HOME/"))
            found = home / std::string(value.substr(6));
        else if (value.starts_with('/'))
            found = std::filesystem::path(std::string(value));
    }
    // Compares path text without asking the disk: "/home/./ann" equals "/home/ann", but a link to
    // home does not.
    if (found && found->lexically_normal() == home.lexically_normal()) return std::nullopt;
    return found;
}

std::string downloadProgressText(std::string_view name, std::optional<double> fraction) {
    // (Appended piece by piece: g++ 12 warns wrongly about a literal + a temporary string at -O3.)
    std::string text = std::string("Downloading ").append(name).append("\u2026");
    // Rounded down, so 0.996 shows 99. An unknown fraction shows no percentage.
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

// Comparing with std::errc matches the system's own codes by meaning. Whatever is not recognised,
// a missing folder included, becomes NotWritable.
SaveFailure saveFailureOf(std::error_code error) {
    if (error == std::errc::no_space_on_device || error == std::errc::file_too_large) return SaveFailure::DiskFull;
    if (error == std::errc::file_exists) return SaveFailure::NoFreeName;
    return SaveFailure::NotWritable;
}

std::string downloadNotSavedText(std::string_view name, SaveFailure failure, const std::filesystem::path& folder,
                                 const std::filesystem::path& home) {
    const std::string where = displayFolder(folder, home);
    std::string text = std::string("Couldn\u2019t save ").append(name).append(": ");
    switch (failure) {
        case SaveFailure::DiskFull:
            return text.append("the disk of ")
                .append(where)
                .append(" is full. Free some space, then download it again.");
        case SaveFailure::NotWritable:
            return text.append(where).append(
                " can\u2019t be written to. Check that the folder exists and is yours, then download it again.");
        // The count shown is 10000: the plain name plus numbers 1 to 9999.
        case SaveFailure::NoFreeName:
            return text.append(where)
                .append(" already holds ")
                .append(std::to_string(maxDownloadNameNumber + 1))
                .append(" files of that name. Move some of them away, then download it again.");
    }
    return text;
}

std::string downloadCancelledText(std::string_view name) {
    return std::string("Cancelled the download of ").append(name);
}

}  // namespace kavora::shell
