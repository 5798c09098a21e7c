#pragma once
// The packages a release build leaves: one NSIS installer, one MSI package and one .deb of the version released.

#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "command.hpp"

namespace kavora::tool::release {

struct BuiltPackages {
    std::filesystem::path nsis, msi, deb;
};

// The files of `folders` whose names hold "_<version>_" (the build names every package so), by their kind as the
// update recognises it; files of other versions, and of other kinds, are not the release's. Errors: a folder
// that cannot be read; a kind missing, or found twice (which one to publish would be a guess).
std::expected<BuiltPackages, Failure> findBuiltPackages(std::span<const std::filesystem::path> folders,
                                                        const std::string& version);

}  // namespace kavora::tool::release
