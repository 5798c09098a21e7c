/*
 * Unpacks a zip archive held in memory into a folder through libzip. Entries are taken in archive
 * order, and the name and Unix file type of each are checked before anything is written for it.
 * The first failure ends the run and becomes an ArchiveFailure; what earlier entries wrote stays
 * on disk, so a caller must not take the folder as complete unless extractZip succeeded.
 */
#include "update/zip_extract.hpp"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace kavora::update {
namespace {

// File types in the upper half of a Unix entry's external attributes.
constexpr std::uint32_t unixTypeMask = 0170000;
constexpr std::uint32_t unixRegularFile = 0100000;
constexpr std::uint32_t unixDirectory = 0040000;

struct ArchiveCloser {
    // The archive is only read, so it is discarded, which frees it without trying to write
    // anything back.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;
using Entry = std::unique_ptr<zip_file_t, EntryCloser>;

UpdateError archiveFailure(std::string message) {
    return {UpdateErrorKind::ArchiveFailure, std::move(message)};
}

// Codes for features that cannot be read here (compression method, encryption, split archives) are
// reported as "unsupported", every other code as "invalid". An encrypted entry counts as
// unsupported because no password is ever set. The text is copied, so the caller may release
// `error` afterwards.
UpdateError readerFailure(zip_error_t* error) {
    const int code = zip_error_code_zip(error);
    const bool unsupported = code == ZIP_ER_COMPNOTSUPP || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_MULTIDISK ||
                             code == ZIP_ER_OPNOTSUPP || code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD;
    return archiveFailure((unsupported ? "unsupported Zip archive: " : "invalid Zip archive: ") +
                          std::string(zip_error_strerror(error)));
}

UpdateError ioFailure() {
    return archiveFailure("i/o error");
}

bool isDeviceName(std::string_view component) {
    // Windows opens a device for these names, with any extension and trailing blanks.
    std::string base(component.substr(0, component.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    // Upper case makes the comparison ignore case: "nul.tar.gz" is cut to "nul" and matches "NUL".
    // "COM1" matches below, while "COM10" has five characters and does not.
    std::ranges::transform(base, base.begin(),
                           [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    static constexpr std::array<std::string_view, 6> fixed = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    if (std::ranges::find(fixed, base) != fixed.end()) return true;
    return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) && base[3] >= '0' && base[3] <= '9';
}

// Copies one entry to `target` in pieces of at most 64 KiB, so its unpacked size is never held in
// memory. An existing file is overwritten, so of two entries with the same path the later one
// wins. A failure midway leaves a partial file.
std::expected<void, UpdateError> writeEntry(zip_t* archive, zip_uint64_t index, const std::filesystem::path& target) {
    Entry entry(zip_fopen_index(archive, index, 0));
    if (!entry) return std::unexpected(readerFailure(zip_get_error(archive)));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out) return std::unexpected(ioFailure());
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) return std::unexpected(readerFailure(zip_file_get_error(entry.get())));
        if (read == 0) break;
        if (!out.write(buffer.data(), static_cast<std::streamsize>(read))) return std::unexpected(ioFailure());
    }
    // Buffered bytes may fail to reach the disk only now; the stream's destructor would hide that
    // error.
    if (!out.flush()) return std::unexpected(ioFailure());
    return {};
}

}  // namespace

// Reduces an entry name to a relative path that cannot climb above its starting folder, or gives
// none. Both slashes separate components on every platform. The result may be empty, as for "./"
// or "a/..", and the caller has to decide whether that is acceptable.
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
        // ".." takes back the component before it and is refused when there is none: "a/../b"
        // becomes "b", but "a/../../b" fails at the second "..".
        if (component == "..") {
            if (components.empty()) return std::nullopt;
            components.pop_back();
            continue;
        }
        // A colon can name a drive or an alternate data stream on Windows, and Windows drops
        // trailing dots and blanks, so such a name could end up at another file than the one
        // checked.
        if (component.find(':') != std::string_view::npos || component.ends_with('.') || component.ends_with(' ') ||
            isDeviceName(component))
            return std::nullopt;
        components.push_back(component);
    }
    // Going through char8_t makes the path read the bytes as UTF-8 instead of the system's narrow
    // encoding.
    std::filesystem::path path;
    for (const std::string_view component : components)
        path /= std::filesystem::path(std::u8string(component.begin(), component.end()));
    return path;
}

std::expected<void, UpdateError> extractZip(std::span<const std::uint8_t> bytes, const std::filesystem::path& folder) {
    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves ownership of the bytes with the caller: libzip reads them in place, so they
    // must stay valid until the archive is closed.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        auto failure = readerFailure(&error);
        zip_error_fini(&error);
        return std::unexpected(failure);
    }
    Archive archive(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) {
        // An opened archive owns the source; after a failed open it still belongs to this
        // function.
        zip_source_free(source);
        auto failure = readerFailure(&error);
        zip_error_fini(&error);
        return std::unexpected(failure);
    }
    zip_error_fini(&error);

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_uint64_t index = 0; index < static_cast<zip_uint64_t>(count); ++index) {
        const char* name = zip_get_name(archive.get(), index, ZIP_FL_ENC_GUESS);
        if (!name) return std::unexpected(readerFailure(zip_get_error(archive.get())));
        const std::string_view entryName(name);
        const auto relative = safeEntryPath(entryName);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), index, 0, &system, &attributes) != 0)
            return std::unexpected(readerFailure(zip_get_error(archive.get())));
        // The upper 16 bits hold the Unix mode: 0100644 masks to 0100000, a regular file, and a
        // symbolic link's 0120777 to 0120000, which is refused below. For entries from other
        // systems 0 means that no type is known.
        const std::uint32_t unixType = system == ZIP_OPSYS_UNIX ? (attributes >> 16) & unixTypeMask : 0;
        const bool isFolder = entryName.ends_with('/') || entryName.ends_with('\\') || unixType == unixDirectory;
        // An empty path is the destination folder itself: fine for a folder entry, but no place
        // for a file.
        if (!relative || (!isFolder && relative->empty()))
            return std::unexpected(archiveFailure("invalid Zip archive: Invalid file path"));
        if (unixType != 0 && unixType != unixRegularFile && unixType != unixDirectory)
            return std::unexpected(
                archiveFailure("unsupported Zip archive: symbolic links and special files are not supported"));

        const std::filesystem::path target = folder / *relative;
        std::error_code fileError;
        if (isFolder) {
            std::filesystem::create_directories(target, fileError);
            if (fileError) return std::unexpected(ioFailure());
            continue;
        }
        // An archive need not list a folder before the files in it, so the parents are created
        // here; existing ones are no error.
        std::filesystem::create_directories(target.parent_path(), fileError);
        if (fileError) return std::unexpected(ioFailure());
        if (auto written = writeEntry(archive.get(), index, target); !written) return written;
    }
    return {};
}

}  // namespace kavora::update
