#pragma once
// The per-user folders where the shell keeps its files. Each lookup returns the folder's absolute path (which
// need not exist yet) or a text saying why it is unknown.

#include <expected>
#include <filesystem>
#include <string>

namespace kavora::platform {

// Per-user configuration that follows the user between machines (Windows: the roaming application-data
// folder; Linux: $XDG_CONFIG_HOME, else ~/.config).
std::expected<std::filesystem::path, std::string> roamingConfigFolder();

// Per-user data that stays on this machine (Windows: the local application-data folder; Linux:
// $XDG_DATA_HOME, else ~/.local/share).
std::expected<std::filesystem::path, std::string> localDataFolder();

// Per-user data that may be deleted at any time (Windows: the local application-data folder; Linux:
// $XDG_CACHE_HOME, else ~/.cache).
std::expected<std::filesystem::path, std::string> cacheFolder();

}  // namespace kavora::platform
