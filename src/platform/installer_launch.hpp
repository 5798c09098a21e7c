#pragma once
#include <string>

namespace kavora::platform {

// Starts `file` with the Windows parameter string `parameters` and does not wait for it.
// Windows: ShellExecuteW with the verb "open", no owner window, no working folder, SW_SHOW.
// Linux: the file itself is started directly, without a shell, with `parameters` split by the Windows
// command-line rules (splitWindowsCommandLine); a bare file name is searched on PATH. The owner's execute
// permission is added to the file when it lacks it, since a downloaded installer arrives without one. The
// installer runs in a session of its own and inherits no descriptor beyond standard input, output and error.
// Returns whether the installer was started.
bool launchInstaller(const std::string& file, const std::string& parameters);

}  // namespace kavora::platform
