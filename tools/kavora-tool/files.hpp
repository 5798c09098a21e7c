#pragma once
// Reading and writing the files of the release commands. A file argument that cannot be acted on (missing, a
// folder, unreadable, larger than any file of its kind; an output that exists without --force) is a usage error
// naming the argument. No file is read into memory beyond the limit its kind states.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "command.hpp"
#include "platform/atomic_file.hpp"
#include "update/flow/check.hpp"

namespace kavora::tool {

// The most of a text argument read from a file (a key, a signature, release notes) or of a manifest: they are a
// few kilobytes, and a manifest is read by the update check only up to the same 16 MiB.
inline constexpr std::uint64_t textFileLimit = update::manifestSizeLimit;

// "16 MiB" for a multiple of a MiB, else the number of bytes.
inline std::string sizeText(std::uint64_t bytes) {
    if (bytes % (std::uint64_t{1} << 30) == 0) return std::to_string(bytes >> 30) + " GiB";
    if (bytes % (std::uint64_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// A regular file opened for reading (a link is followed), and its size when it was opened.
struct OpenedFile {
    std::ifstream in;
    std::uint64_t size = 0;
};

// Opens `file` when it is a regular file of at most `maxBytes`. Usage errors: "<file>: no such file", "<file> is
// a folder, not a file", "<file> is not a regular file", "cannot read <file>: <reason>", and for a larger file
// "<file> is larger than <maxBytes>, more than any <what>" followed by `why` (which starts with "; " or is empty).
inline std::expected<OpenedFile, Failure> openInputFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                                        std::string_view what, std::string_view why = "") {
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::not_found) return usageError(file.string() + ": no such file");
    if (type == std::filesystem::file_type::directory) return usageError(file.string() + " is a folder, not a file");
    if (error) return usageError("cannot read " + file.string() + ": " + error.message());
    // A FIFO or a device has no size to read up to, and opening a FIFO could wait for ever.
    if (type != std::filesystem::file_type::regular) return usageError(file.string() + " is not a regular file");
    OpenedFile opened{std::ifstream(file, std::ios::binary), 0};
    if (!opened.in) return usageError("cannot read " + file.string() + ": " + std::strerror(errno));
    // The size of what was opened (a sparse file may claim terabytes): refused before a byte is read.
    opened.in.seekg(0, std::ios::end);
    const std::streamoff size = opened.in.tellg();
    opened.in.seekg(0);
    if (size < 0 || !opened.in) return std::unexpected(Failure("cannot read " + file.string()));
    opened.size = static_cast<std::uint64_t>(size);
    if (opened.size > maxBytes)
        return usageError(file.string() + " is larger than " + sizeText(maxBytes) + ", more than any " +
                          std::string(what) + std::string(why));
    return opened;
}

// Reads the file openInputFile opened, in pieces of at most 1 MiB, handing each to `onPiece` in order. Memory
// stays the same whatever the file's size. A file that grows past `maxBytes` while it is read is refused as
// openInputFile refuses it; an error while reading is a plain failure.
template <class OnPiece>
std::expected<void, Failure> readInPieces(const std::filesystem::path& file, OpenedFile& opened, std::uint64_t maxBytes,
                                          std::string_view what, OnPiece&& onPiece) {
    std::string piece(std::size_t{1} << 20, '\0');
    std::uint64_t total = 0;
    while (opened.in) {
        opened.in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
        const auto got = static_cast<std::size_t>(opened.in.gcount());
        if (got == 0) break;
        total += got;
        if (total > maxBytes)
            return usageError(file.string() + " is larger than " + sizeText(maxBytes) + ", more than any " +
                              std::string(what));
        onPiece(std::string_view(piece.data(), got));
    }
    if (opened.in.bad()) return std::unexpected(Failure("cannot read " + file.string()));
    return {};
}

// The content of the regular file `file` of at most `maxBytes` (a link is followed): the errors of
// openInputFile, and a plain failure for an error while reading.
inline std::expected<std::string, Failure> readWholeFile(const std::filesystem::path& file, std::uint64_t maxBytes,
                                                         std::string_view what, std::string_view why = "") {
    auto opened = openInputFile(file, maxBytes, what, why);
    if (!opened) return std::unexpected(opened.error());
    std::string content;
    content.reserve(static_cast<std::size_t>(opened->size));
    if (auto read = readInPieces(file, *opened, maxBytes, what, [&](std::string_view piece) { content += piece; });
        !read)
        return std::unexpected(read.error());
    return content;
}

// Whether `file` may be written: a usage error when it is a folder, or when something (even a link that leads
// nowhere) is there and `replace` is not set.
inline std::expected<void, Failure> checkOutputFile(const std::filesystem::path& file, bool replace) {
    std::error_code error;
    const auto type = std::filesystem::symlink_status(file, error).type();
    if (type == std::filesystem::file_type::not_found) return {};
    if (std::filesystem::is_directory(file, error))
        return usageError(file.string() + " is a folder; give the name of the file to write");
    if (!replace) return usageError(file.string() + " already exists (--force replaces it)");
    return {};
}

// Writes `content` to `file` after checkOutputFile. Without `replace` the file is created exclusively, so one
// made meanwhile is kept too; with it, a new file is renamed into place, so a link at `file` is replaced, never
// written through.
inline std::expected<void, Failure> writeWholeFile(const std::filesystem::path& file, const std::string& content,
                                                   bool replace) {
    if (auto allowed = checkOutputFile(file, replace); !allowed) return allowed;
    if (replace) {
        if (auto written = platform::writeFileAtomically(file, content); !written)
            return std::unexpected(Failure(written.error()));
        return {};
    }
    std::ofstream out(file, std::ios::binary | std::ios::noreplace);
    if (!out)
        return std::filesystem::exists(file)
                   ? usageError(file.string() + " already exists (--force replaces it)")
                   : std::unexpected(Failure("cannot write " + file.string() + ": " + std::strerror(errno)));
    out << content;
    out.close();
    if (!out) return std::unexpected(Failure("cannot write " + file.string()));
    return {};
}

}  // namespace kavora::tool
