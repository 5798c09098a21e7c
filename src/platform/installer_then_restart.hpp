#pragma once
// Linux only: hands an update to the system's package installer and starts the program again once it is done.

#include <expected>
#include <span>
#include <string>

namespace kavora::platform {

// Starts the command `installer` (an absolute program path, then its arguments; no shell, no PATH search) from
// a small waiter process that outlives this one. The waiter runs in a session of its own and keeps no
// descriptor beyond standard input, output and error; the installer inherits the same. When the installer has
// ended, the waiter becomes `restart` (an absolute program path, then its arguments): with exit status 0 that
// is the freshly installed program; otherwise it first writes one "[kavora] " line with the installer's exit
// status to standard error, and starts the program that is there (the old one, which a failed installation
// left in place). Should that start fail too, it says so on standard error and ends.
// Returns once the installer has been started. Error: the system's text of why the waiter or the installer
// could not be started (for a missing installer "No such file or directory (os error 2)"); nothing runs then.
std::expected<void, std::string> startInstallerThenRestart(std::span<const std::string> installer,
                                                           std::span<const std::string> restart);

}  // namespace kavora::platform
