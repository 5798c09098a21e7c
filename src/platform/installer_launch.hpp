#pragma once
#include <string>

namespace kavora::platform {

// Windows only: starts `file` with the Windows parameter string `parameters` and does not wait for it
// (ShellExecuteW with the verb "open", no owner window, no working folder, SW_SHOW). Returns whether the
// installer was started. (The Linux build never starts a downloaded file: see installer_then_restart.hpp.)
bool launchInstaller(const std::string& file, const std::string& parameters);

}  // namespace kavora::platform
