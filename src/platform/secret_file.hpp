#pragma once
// Linux only: a secret that programs this process starts must read from a file (a password that osslsigncode
// takes with -readpass), without the secret ever having a name on disk.

#include <expected>
#include <string>
#include <string_view>

#include "support/file_descriptor.hpp"

namespace kavora::platform {

// An anonymous in-memory file (memfd) holding the secret. It goes with its owner, or with this process however
// that ends, so no copy outlives the work. path() opens it for this process and for processes of the same
// user, which is where the programs it starts look.
class SecretFile {
public:
    // Errors: the system's text of why the file could not be made or written.
    static std::expected<SecretFile, std::string> create(std::string_view name, std::string_view secret);

    const std::string& path() const { return path_; }

private:
    SecretFile(support::FileDescriptor file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}
    support::FileDescriptor file_;
    std::string path_;
};

}  // namespace kavora::platform
