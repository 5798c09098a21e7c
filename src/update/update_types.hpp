#pragma once
// The records shared by the update check, the download, the signature check and the installation.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "config/app_config.hpp"

namespace kavora::update {

// The closed set of update failures. The message is the text written after the caller's log prefix.
enum class UpdateErrorKind {
    // preparing and registering
    NoEndpoints,
    FileSystemFailure,
    InstallFolderUnknown,
    InsecureEndpoint,
    // the check
    EndpointUrlInvalid,
    HttpFailure,
    ManifestInvalid,
    NoRelease,
    NoPlatformEntry,
    // the download and the signature
    DownloadStatus,
    SignatureEncoding,
    SignatureText,
    SignatureCheck,
    // the installation
    UnknownPackageFormat,
    UnsupportedPackageKind,  // a package of a kind this build does not install
    ArchiveFailure,
    InstallerNotInArchive,
    InstallerStartFailure,  // the installer (Windows) or the system's package installer (Linux) could not be started
    InstallationDeclined,   // the person (or the system's policy) did not approve the installation
    InstallationRefused,    // the installing side found the package not to be the one offered
    InstallationFailed,     // the package manager did not install it
};

struct UpdateError {
    UpdateErrorKind kind;
    std::string message;
    // What lies behind the message, for a diagnostic log: the transport's report, or the path and the system's
    // reason behind a file failure. Empty when the message says it all. Never part of `message`, whose texts the
    // update's log lines and callers show as they are.
    std::string cause{};
};

struct UpdaterSettings {
    std::vector<std::string> endpoints;  // absolute URLs, all https
    std::string publicKey;               // base64 of a minisign public-key file
    struct Windows {
        config::InstallMode installMode = config::InstallMode::Passive;
        std::vector<std::string> installerArgs;
    } windows;
};

// Run on the installing thread as the shell ends for an installer (Windows: just before the installer is
// started; Linux: once it has started); the shell hides its windows in it.
using ExitHook = std::function<void()>;
// Run when the shell goes on after its exit hook ran (the installer could not be started): it shows its windows
// again.
using ResumeHook = std::function<void()>;

// Linux: ends the program as a close by the person does, then runs the function given on the main thread once the
// event loop has ended (shell::AppHandle::endThen).
using EndThen = std::function<void(std::function<void()>)>;

// A date-time with its UTC offset, as read from an RFC 3339 text.
struct DateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::uint32_t nanosecond = 0;
    int offsetMinutes = 0;  // east of UTC
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// A newer release offered by the update endpoint, with everything the download and installation need.
struct AvailableUpdate {
    std::string version;         // canonical: major.minor.patch[-pre][+build]
    std::string currentVersion;  // the running version, canonical
    std::optional<DateTime> date;
    std::optional<std::string> notes;
    std::string target;       // the operating system of the build: "windows", "linux"
    std::string downloadUrl;  // the serialisation of an absolute URL
    std::string signature;    // base64-wrapped minisign signature text
    nlohmann::json rawJson;   // the whole document as received
    UpdaterSettings settings;
    std::string applicationName;
    std::filesystem::path installFolder;
    std::vector<std::string> processArguments;  // program path first
    ExitHook exitHook;
    std::filesystem::path program;  // Linux: the program file as found at start, started again after an update
    EndThen endThen;                // Linux: how the program ends before it starts again
};

}  // namespace kavora::update
