#pragma once
// The command line of kavora-tool release, and the checks of it that need neither a build nor a password.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "command.hpp"

namespace kavora::tool::release {

// How the Windows files are Authenticode-signed, if at all.
struct CodeSigning {
    enum class Key { None, Pkcs12, Pkcs11 };
    Key key = Key::None;
    std::filesystem::path pkcs12;        // Key::Pkcs12: the PKCS#12 file (absolute)
    std::string pkcs11Module;            // Key::Pkcs11: the token's module,
    std::string pkcs11Key;               // the key's PKCS#11 URI or id,
    std::filesystem::path certificates;  // and its certificate chain (absolute)
    std::string timestampUrl;            // an RFC 3161 service, or empty
};

struct ReleaseOptions {
    std::string serviceHost;
    std::string publicKeyFile;
    std::string secretKeyFile;
    std::string downloadUrl;           // an https URL ending in "/"
    std::optional<std::string> notes;  // TEXT or @FILE, as release-manifest takes it (checked to read)
    std::filesystem::path output;      // absent or empty
    CodeSigning codeSigning;
    // Where the build leaves the packages, the folder of authenticode-sign and winget-manifest, and the app's
    // settings that the winget manifest reads: the source tree's, given by ./dev.
    std::vector<std::filesystem::path> packageFolders;
    std::filesystem::path releaseTools;
    std::filesystem::path appConfig;
    std::vector<std::string> buildCommand;  // an absolute program, then its arguments
};

// The options of `args`, checked in this order: the required ones, the download URL (https only: over plain http
// anyone on the way could hold an update back), the code-signing options (a readable PKCS#12 file or a token
// with its key and readable chain, not both; a time stamp only with a key, over http or https), the output
// folder (absent or an empty folder) and the release notes (readable when @FILE). Errors: usage errors, each
// naming the option or the file at fault.
std::expected<ReleaseOptions, Failure> takeReleaseOptions(Arguments& args);

}  // namespace kavora::tool::release
