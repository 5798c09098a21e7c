#pragma once
// The installer helper's work, run as root through pkexec: take the package the program downloaded into a folder
// of root's own, check it, and only then have apt install that copy.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

#include "update/format/debian_fields.hpp"

namespace kavora::install_helper {

// What the helper trusts. The shipped helper's values are fixed when it is built; nothing at run time chooses them.
struct HelperSetup {
    std::filesystem::path workParent;  // root's folder for the copies; made (0700) when missing
    std::string aptGet;                // absolute path of apt-get
    std::string dpkgDeb;               // absolute path of dpkg-deb
    std::string publicKey;             // base64 of the minisign public-key file the program trusts
    std::string packageName;           // the only package this helper installs
    std::string architecture;          // the machine's Debian architecture
    std::uint64_t sizeLimit = 0;       // the largest package taken, in bytes
};

// What the program asks for: the downloaded package, its signature text, and the release it was offered.
struct HelperRequest {
    std::filesystem::path package;
    std::string signature;
    update::DebianPackageFields offered;
};

// The helper's exit statuses (pkexec itself ends with 126 and 127).
enum class HelperStatus { Installed = 0, Usage = 2, Refused = 3, InstallFailed = 4 };

struct HelperFailure {
    HelperStatus status;
    std::string message;  // one line for the person: what happened, and that nothing was installed
};

// The arguments after the program's name: PACKAGE SIGNATURE NAME VERSION ARCHITECTURE. The package must be an
// absolute path, the signature at most 4 KiB of base64 text, the name, version and architecture valid Debian
// ones, and the name and architecture those of `setup`. Error (Usage or Refused): which argument is wrong.
std::expected<HelperRequest, HelperFailure> parseHelperArguments(std::span<const std::string> arguments,
                                                                 const HelperSetup& setup);

// Makes a fresh folder in setup.workParent (which must be a folder of this user's, writable by no one else),
// copies the package into it without following links (copyPackageWithoutLinks), verifies its minisign signature
// against setup.publicKey, reads its Package, Version and Architecture with dpkg-deb from the copy and compares
// them with the offered ones, then runs "<aptGet> install --yes --reinstall -- <copy>". The folder and the copy
// are removed whatever the outcome. Errors: Refused when a check failed (nothing was given to apt), InstallFailed
// when apt-get did not succeed or could not be started; the message says which.
std::expected<void, HelperFailure> installUpdate(const HelperRequest& request, const HelperSetup& setup);

}  // namespace kavora::install_helper
