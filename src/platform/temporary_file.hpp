#pragma once
// The temporary file beside a file being replaced (used by writeFileAtomically on every system).

#include <filesystem>

namespace kavora::platform {

// Removes the temporary file unless the rename has consumed it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The file has been renamed into place: nothing is left to remove.
    void release() { path_.clear(); }

private:
    std::filesystem::path path_;
};

// A name in `file`'s folder that no other writer uses: ".<name>.tmp-" with the process id, a per-process counter
// and the clock. Creation must be exclusive all the same, so that a clash (or a planted file or link) only costs
// another try.
std::filesystem::path temporaryName(const std::filesystem::path& file, unsigned long processId);

}  // namespace kavora::platform
