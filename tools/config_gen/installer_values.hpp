#pragma once
// The values that the Windows installer scripts (windows/installer.nsi and windows/kavora.wxs) take from the
// configuration: product name, version, publisher, identifier, icon and the package codes derived from them.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace kavora::config_gen {

// An NSIS include file of !define lines. `root` is the folder the icon paths of the configuration are relative
// to. Fails when the icon list names no .ico file or a value holds a control character.
std::expected<std::string, std::string> nsisInclude(const config::AppConfig& config, const std::filesystem::path& root);

// A WiX include file of <?define?> instructions, with the same values and the package codes: the upgrade code
// (one per identifier), the product code (one per identifier and version) and the component GUIDs (one per
// identifier and component). The icon's path is relative to `workingDir`, where wixl will run: wixl finds
// source files from its working folder only and cannot take an absolute path. Fails as nsisInclude does, and
// for a value that holds "$(" or "?>", which the WiX preprocessor would read as a variable or as the end of the
// instruction.
std::expected<std::string, std::string> wixInclude(const config::AppConfig& config, const std::filesystem::path& root,
                                                   const std::filesystem::path& workingDir);

// A GUID derived from `name` alone (SHA-256, laid out as an RFC 9562 version 8 UUID), in upper case without
// braces: every build gives the same GUID for the same name.
std::string nameBasedGuid(std::string_view name);

}  // namespace kavora::config_gen
