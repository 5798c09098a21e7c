#pragma once
#include <expected>
#include <string>

namespace kavora::platform {

// Windows only: starts `file` with the Windows parameter string `parameters` and does not wait for it
// (ShellExecuteW with the verb "open", no owner window, no working folder, SW_SHOW). Error: the system's reason
// why it could not be started (a policy that blocks the file, a file that is gone, one that is no program), as
// platform::systemErrorText gives it. (The Linux build never starts a downloaded file: see
// installer_then_restart.hpp.)
std::expected<void, std::string> launchInstaller(const std::string& file, const std::string& parameters);

}  // namespace kavora::platform
