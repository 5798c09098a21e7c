#pragma once
// The record each Windows installer leaves for the program it installed: which kind of installer that was, so
// that an update comes in the same kind (an MSI copy updated by the NSIS installer would end up installed
// twice).

#include <optional>
#include <string>
#include <string_view>

namespace kavora::platform {

// Where the installers write the record, below HKEY_CURRENT_USER: "Software\<identifier>\Installer", value
// "Kind" (a string: "nsis", "msi"). The uninstallers remove it.
std::wstring installerRecordKey(std::string_view identifier);  // Windows only
inline constexpr std::wstring_view installerKindValue = L"Kind";

// The installer kind recorded for the product `identifier` for this user, as written; nullopt when there is
// none or it cannot be read (a copy that no installer put in place, such as a build run from its folder). The
// Linux build has no such record and always answers nullopt.
std::optional<std::string> recordedInstallerKind(std::string_view identifier);

}  // namespace kavora::platform
