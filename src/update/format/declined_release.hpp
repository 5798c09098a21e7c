#pragma once
// The release whose installation the person declined, or that failed to install, kept for a day so that the
// program does not download it and ask again at every start. A newer release is offered at once.
//
// The record is a small text file beside the window-state file: the release's version on the first line, the
// time it was declined (seconds since 1970, UTC) on the second.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kavora::update {

// How long a declined release is not offered again.
inline constexpr std::chrono::hours declinedReleaseQuiet{24};

struct DeclinedRelease {
    std::string version;
    std::int64_t declinedAt = 0;  // seconds since 1970, UTC
    friend bool operator==(const DeclinedRelease&, const DeclinedRelease&) = default;
};

// The record of application `identifier`: "<roaming configuration folder>/<identifier>/.update-declined".
// The error says why the configuration folder is unknown.
std::expected<std::filesystem::path, std::string> declinedReleaseFileFor(std::string_view identifier);

// The file's text, and back. Parsing accepts exactly what declinedReleaseText writes (a version of printable
// ASCII without blanks, at most 256 bytes, and a decimal number without leading zeros; each line ended by a line feed);
// anything else is no record.
std::string declinedReleaseText(const DeclinedRelease& record);
std::optional<DeclinedRelease> parseDeclinedRelease(std::string_view text);

// Whether `version` is the declined one and was declined less than a day before `now`. A record from the future
// (the clock was put back) counts as declined now.
bool stillDeclined(const DeclinedRelease& record, std::string_view version, std::chrono::system_clock::time_point now);

// Reading and writing the file. A missing, unreadable or invalid file is no record. Writing creates the folder if
// needed and replaces the file as a whole; the error names the path and the system's reason.
std::optional<DeclinedRelease> readDeclinedRelease(const std::filesystem::path& file);
std::expected<void, std::string> writeDeclinedRelease(const std::filesystem::path& file, const DeclinedRelease& record);

}  // namespace kavora::update
