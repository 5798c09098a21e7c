/*
 * Stores one declined release per application and tells whether it is still to be held back.
 * Writing turns a record into text and replaces the file; reading loads a bounded amount of text
 * and passes it to parseDeclinedRelease, which yields a full record or none. stillDeclined then
 * weighs that record against a version and a time given by the caller.
 */
#include "update/format/declined_release.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>

#include "platform/atomic_file.hpp"
#include "platform/known_folders.hpp"

namespace kavora::update {
namespace {

constexpr std::size_t longestVersion = 256;
// Leaves room for the longest valid record: 256 bytes of version, 19 digits and two line feeds
// make 277.
constexpr std::size_t longestFile = 512;

}  // namespace

std::expected<std::filesystem::path, std::string> declinedReleaseFileFor(std::string_view identifier) {
    auto folder = platform::roamingConfigFolder();
    if (!folder) return std::unexpected(folder.error());
    // Going through u8string makes the path read the identifier as UTF-8 on every platform.
    return *folder / std::u8string(identifier.begin(), identifier.end()) / ".update-declined";
}

std::string declinedReleaseText(const DeclinedRelease& record) {
    return record.version + "\n" + std::to_string(record.declinedAt) + "\n";
}

std::optional<DeclinedRelease> parseDeclinedRelease(std::string_view text) {
    const std::size_t first = text.find('\n');
    if (first == std::string_view::npos || text.empty() || text.back() != '\n') return std::nullopt;
    const std::string_view version = text.substr(0, first);
    // What lies between the first line feed and the last. "1.2.0\n1700000000\n" has 17 bytes and
    // its first line feed at 5, so the length is 17 - 5 - 2 = 10. With a single line feed at the
    // end the view is empty and is refused below.
    const std::string_view time = text.substr(first + 1, text.size() - first - 2);
    if (version.empty() || version.size() > longestVersion ||
        !std::ranges::all_of(version, [](char c) { return c > ' ' && c <= '~'; }))
        return std::nullopt;
    if (time.empty() || (time.size() > 1 && time.front() == '0') ||
        !std::ranges::all_of(time, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    DeclinedRelease record{std::string(version)};
    const auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), record.declinedAt);
    // A number too large for declinedAt is reported by from_chars and makes the record invalid.
    if (error != std::errc{} || end != time.data() + time.size()) return std::nullopt;
    return record;
}

bool stillDeclined(const DeclinedRelease& record, std::string_view version, std::chrono::system_clock::time_point now) {
    if (record.version != version) return false;
    const auto declined = std::chrono::system_clock::time_point(std::chrono::seconds(record.declinedAt));
    // A time in the future gives a negative difference, which is also below the limit. At exactly
    // 24 hours the release may be offered again.
    return now - declined < declinedReleaseQuiet;
}

std::optional<DeclinedRelease> readDeclinedRelease(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    // Asks for one byte more than allowed, which tells an overlong file from one of exactly 512
    // bytes.
    std::string text(longestFile + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > longestFile) return std::nullopt;
    return parseDeclinedRelease(text);
}

std::expected<void, std::string> writeDeclinedRelease(const std::filesystem::path& file,
                                                      const DeclinedRelease& record) {
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (error) return std::unexpected("could not create " + file.parent_path().string() + ": " + error.message());
    return platform::writeFileAtomically(file, declinedReleaseText(record));
}

}  // namespace kavora::update
