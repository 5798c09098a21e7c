#include "update/install/zip_extract.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/system_error.hpp"
#include "support/unique_handle.hpp"
#include "update/install/temp_folder.hpp"

namespace kavora::update {
namespace {

// File types in the upper half of a Unix entry's external attributes.
constexpr std::uint32_t unixTypeMask = 0170000;
constexpr std::uint32_t unixRegularFile = 0100000;
constexpr std::uint32_t unixDirectory = 0040000;

using Archive = support::UniquePtr<zip_t, zip_discard>;
using Entry = support::UniquePtr<zip_file_t, zip_fclose>;
using Source = support::UniquePtr<zip_source_t, zip_source_free>;

// A zip_error_t that libzip fills in, released with the text it may hold.
class ZipError {
public:
    ZipError() { zip_error_init(&error_); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &error_; }

private:
    zip_error_t error_;
};

UpdateError archiveFailure(std::string message) {
    return {UpdateErrorKind::ArchiveFailure, std::move(message)};
}

UpdateError readerFailure(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    const bool unsupported = code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_MULTIDISK ||
                             code == ZIP_ER_OPNOTSUPP || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD;
    return archiveFailure((unsupported ? "unsupported Zip archive: " : "invalid Zip archive: ") +
                          std::string(zip_error_strerror(error)));
}

// The message stays "i/o error"; the cause says which file and why.
UpdateError ioFailure(const char* what, const std::filesystem::path& path, const std::error_code& error) {
    UpdateError failure = archiveFailure("i/o error");
    failure.cause = std::string("could not ") + what + " " + pathText(path) + ": " + platform::errorCodeText(error);
    return failure;
}

// For the file streams, which leave their reason in errno.
UpdateError streamFailure(const char* what, const std::filesystem::path& path) {
    return ioFailure(what, path, std::error_code(errno, std::generic_category()));
}

std::string upperAscii(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return out;
}

bool isDeviceName(std::string_view component) {
    // Windows opens a device for these names, with any extension and trailing blanks.
    std::string base = upperAscii(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::ranges::find(fixed, base) != fixed.end()) return true;
    if (!base.starts_with("COM") && !base.starts_with("LPT")) return false;
    // A digit, or the superscript one, two or three (U+00B9, U+00B2, U+00B3 in UTF-8), which Windows takes
    // for the same ports.
    const std::string_view number = std::string_view(base).substr(3);
    return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// Limits for an installer package: far beyond any real one, far below what would fill a disk.
constexpr zip_uint64_t maxEntries = 10'000;
constexpr zip_uint64_t maxTotalSize = zip_uint64_t{2} << 30;  // 2 GiB unpacked
constexpr zip_uint64_t maxRatio = 100;                        // for entries of more than 1 MiB
constexpr zip_uint64_t ratioFloor = zip_uint64_t{1} << 20;

// The key under which two names would land on the same file on Windows, whose file names ignore case.
std::string collisionKey(const std::filesystem::path& relative) {
    return upperAscii(relative.generic_string());
}

// Writes entry `index`, which may unpack to no more than its recorded `size` (the limits were checked on it).
std::expected<void, UpdateError> writeEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size,
                                            const std::filesystem::path& target) {
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry) return std::unexpected(readerFailure(zip_get_error(archive)));
    errno = 0;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(streamFailure("create", target));
    std::vector<char> buffer(1 << 16);
    zip_uint64_t written = 0;
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) return std::unexpected(readerFailure(zip_file_get_error(entry.get())));
        if (read == 0) break;
        written += static_cast<zip_uint64_t>(read);
        if (written > size)
            return std::unexpected(
                archiveFailure("invalid Zip archive: an entry unpacks to more than its recorded size"));
        if (!out.write(buffer.data(), static_cast<std::streamsize>(read)))
            return std::unexpected(streamFailure("write", target));
    }
    if (!out.flush()) return std::unexpected(streamFailure("write", target));
    return {};
}

}  // namespace

std::optional<std::filesystem::path> safeEntryPath(std::string_view entryName) {
    if (entryName.empty() || entryName.front() == '/' || entryName.front() == '\\' ||
        entryName.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> components;
    while (!entryName.empty()) {
        const std::size_t end = entryName.find_first_of("/\\");
        const std::string_view component = entryName.substr(0, end);
        entryName = end == std::string_view::npos ? std::string_view{} : entryName.substr(end + 1);
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            if (components.empty()) return std::nullopt;
            components.pop_back();
            continue;
        }
        if (component.find(':') != std::string_view::npos || component.ends_with('.') || component.ends_with(' ') ||
            isDeviceName(component))
            return std::nullopt;
        components.push_back(component);
    }
    std::filesystem::path path;
    for (const std::string_view component : components)
        path /= std::filesystem::path(std::u8string(component.begin(), component.end()));
    return path;
}

std::expected<void, UpdateError> extractZip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder) {
    Archive archive;
    {
        ZipError error;
        Source source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get()));
        if (!source) return std::unexpected(readerFailure(error.get()));
        archive.reset(zip_open_from_source(source.get(), ZIP_RDONLY, error.get()));
        if (!archive) return std::unexpected(readerFailure(error.get()));
        (void)source.release();  // the archive owns its source now
    }

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0) return std::unexpected(readerFailure(zip_get_error(archive.get())));
    if (static_cast<zip_uint64_t>(count) > maxEntries)
        return std::unexpected(
            archiveFailure("unsupported Zip archive: more than " + std::to_string(maxEntries) + " entries"));
    std::unordered_set<std::string> names;
    zip_uint64_t total = 0;
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!name) return std::unexpected(readerFailure(zip_get_error(archive.get())));
        const std::string_view entryName(name);
        const auto relative = safeEntryPath(entryName);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) != 0)
            return std::unexpected(readerFailure(zip_get_error(archive.get())));
        const std::uint32_t unixType = system == ZIP_OPSYS_UNIX ? (attributes >> 16) & unixTypeMask : 0;
        const bool isFolder = entryName.ends_with('/') || entryName.ends_with('\\') || unixType == unixDirectory;
        if (!relative || (!isFolder && relative->empty()))
            return std::unexpected(archiveFailure("invalid Zip archive: Invalid file path"));
        if (unixType != 0 && unixType != unixRegularFile && unixType != unixDirectory)
            return std::unexpected(
                archiveFailure("unsupported Zip archive: symbolic links and special files are not supported"));
        // Two entries for one file: the later would silently replace the earlier.
        if (!relative->empty() && !names.insert(collisionKey(*relative)).second)
            return std::unexpected(
                archiveFailure("invalid Zip archive: " + std::string(entryName) + " is in the archive twice"));

        const std::filesystem::path target = folder / *relative;
        std::error_code fileError;
        if (isFolder) {
            std::filesystem::create_directories(target, fileError);
            if (fileError) return std::unexpected(ioFailure("create", target, fileError));
            continue;
        }
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), index, 0, &stat) != 0)
            return std::unexpected(readerFailure(zip_get_error(archive.get())));
        if (stat.size > maxTotalSize - total)
            return std::unexpected(archiveFailure("unsupported Zip archive: its files unpack to more than " +
                                                  std::to_string(maxTotalSize >> 30) + " GiB"));
        total += stat.size;
        if (stat.size > ratioFloor && stat.size / maxRatio > stat.comp_size)
            return std::unexpected(archiveFailure("unsupported Zip archive: " + std::string(entryName) +
                                                  " is compressed more than " + std::to_string(maxRatio) + " to 1"));
        std::filesystem::create_directories(target.parent_path(), fileError);
        if (fileError) return std::unexpected(ioFailure("create", target.parent_path(), fileError));
        if (auto written = writeEntry(archive.get(), index, stat.size, target); !written) return written;
    }
    return {};
}

}  // namespace kavora::update
