#include "platform/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/system_error.hpp"

namespace kavora::platform {
namespace {

// An environment value that names an absolute path; the XDG Base Directory rules say relative
// and empty values are invalid and must be ignored.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

std::expected<std::filesystem::path, std::string> homeFolder() {
    if (auto home = absoluteFromEnvironment("HOME")) return *home;
    // No usable $HOME (a service or a stripped environment): ask the user database.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    const int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/') {
        if (error != 0) return std::unexpected("the home folder is unknown: " + systemErrorText(error));
        return std::unexpected(std::string("the home folder is unknown: HOME is not set and the user has no entry"));
    }
    return std::filesystem::path(found->pw_dir);
}

std::expected<std::filesystem::path, std::string> xdgFolder(const char* variable, const char* underHome) {
    if (auto folder = absoluteFromEnvironment(variable)) return *folder;
    auto home = homeFolder();
    if (!home) return std::unexpected(home.error());
    return *home / underHome;
}

}  // namespace

std::expected<std::filesystem::path, std::string> roamingConfigFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::expected<std::filesystem::path, std::string> localDataFolder() {
    return xdgFolder("XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> cacheFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

}  // namespace kavora::platform
