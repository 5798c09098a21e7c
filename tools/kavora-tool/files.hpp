#pragma once
// Reading and writing the files of the release commands.

#include <expected>
#include <filesystem>
#include <fstream>
#include <string>

namespace kavora::tool {

inline std::expected<std::string, std::string> readWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) return std::unexpected("cannot read " + file.string());
    std::string content(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(content.data(), size)) return std::unexpected("cannot read " + file.string());
    return content;
}

// Writes `content` to `file`. An existing file is replaced only when `replace` is set. With `secret`, the file
// is made readable by its owner only before anything is written to it.
inline std::expected<void, std::string> writeWholeFile(const std::filesystem::path& file, const std::string& content,
                                                       bool replace, bool secret = false) {
    std::ofstream out(file, std::ios::binary | (replace ? std::ios::trunc : std::ios::noreplace));
    if (!out)
        return std::unexpected(std::filesystem::exists(file) && !replace
                                   ? file.string() + " already exists (--force replaces it)"
                                   : "cannot write " + file.string());
    if (secret) {
        std::error_code error;
        std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, error);
        if (error) return std::unexpected("cannot restrict the permissions of " + file.string());
    }
    out << content;
    out.close();
    if (!out) return std::unexpected("cannot write " + file.string());
    return {};
}

}  // namespace kavora::tool
