#pragma once
// The work of the manifest and release-manifest commands, for the commands that make a manifest as one step of
// their own (release-manifest, release).

#include "command.hpp"

namespace kavora::tool {

// Whether a manifest for a version that is not newer than this build's earns a note on standard error. It does for
// a person writing one by hand; a release of this build's own version expects it.
enum class OlderVersionNote { Shown, Omitted };

// kavora-tool manifest with the arguments `args` (its usage text says what they are).
Result writeManifest(Arguments& args, OlderVersionNote note);

// kavora-tool release-manifest with the arguments `args`.
Result writeReleaseManifest(Arguments& args, OlderVersionNote note);

}  // namespace kavora::tool
