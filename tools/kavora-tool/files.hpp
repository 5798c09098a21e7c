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

// Writes `content` to `file`. An existing file is replaced only when `replace` is set.
inline std::expected<void, std::string> writeWholeFile(const std::filesystem::path& file, const std::string& content,
                                                       bool replace) {
    std::ofstream out(file, std::ios::binary | (replace ? std::ios::trunc : std::ios::noreplace));
    if (!out)
        return std::unexpected(std::filesystem::exists(file) && !replace
                                   ? file.string() + " already exists (--force replaces it)"
                                   : "cannot write " + file.string());
    out << content;
    out.close();
    if (!out) return std::unexpected("cannot write " + file.string());
    return {};
}

}  // namespace kavora::tool
