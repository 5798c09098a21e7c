#pragma once
// The programs whose update check a release is read for: the Windows program (NSIS or MSI installers) and the
// Linux program (.deb packages) ask for different platform keys.

#include <string>
#include <vector>

#include "command.hpp"
#include "update/format/update_target.hpp"

namespace kavora::tool {

// Takes every "--target windows|linux"; none given means the Windows program, the product's main one.
// Usage error: any other name.
inline std::expected<std::vector<const update::UpdateTarget*>, Failure> takeUpdateTargets(Arguments& args) {
    std::vector<const update::UpdateTarget*> targets;
    const auto names = args.takeRepeatedOption("--target");
    if (!names) return std::unexpected(names.error());
    for (const std::string& name : *names) {
        if (name == "windows")
            targets.push_back(&update::windowsTarget);
        else if (name == "linux")
            targets.push_back(&update::linuxTarget);
        else
            return usageError("--target " + name + ": expected windows or linux");
    }
    if (targets.empty()) targets.push_back(&update::windowsTarget);
    return targets;
}

}  // namespace kavora::tool
