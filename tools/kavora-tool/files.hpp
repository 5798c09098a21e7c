#pragma once
// Reading and writing the files of the release commands. A file argument that cannot be acted on (missing, a
// folder, unreadable; an output that exists without --force) is a usage error naming the argument.

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <string>

#include "command.hpp"
#include "platform/atomic_file.hpp"

namespace kavora::tool {

// The content of the regular file `file` (a link is followed). Usage errors: "<file>: no such file",
// "<file> is a folder, not a file", "<file> is not a regular file", "cannot read <file>: <reason>"; an error
// while reading is a plain failure.
inline std::expected<std::string, Failure> readWholeFile(const std::filesystem::path& file) {
    std::error_code error;
    const auto type = std::filesystem::status(file, error).type();
    if (type == std::filesystem::file_type::not_found) return usageError(file.string() + ": no such file");
    if (type == std::filesystem::file_type::directory) return usageError(file.string() + " is a folder, not a file");
    if (error) return usageError("cannot read " + file.string() + ": " + error.message());
    // A FIFO or a device has no size to read up to, and opening a FIFO could wait for ever.
    if (type != std::filesystem::file_type::regular) return usageError(file.string() + " is not a regular file");
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in) return usageError("cannot read " + file.string() + ": " + std::strerror(errno));
    const std::streamoff size = in.tellg();
    if (size < 0) return std::unexpected(Failure("cannot read " + file.string()));
    std::string content(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(content.data(), size)) return std::unexpected(Failure("cannot read " + file.string()));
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
