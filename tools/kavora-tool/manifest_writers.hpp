#pragma once
// The work of the manifest and release-manifest commands, for the commands that make a manifest as one step of
// their own (release-manifest, release).

#include "command.hpp"

namespace kavora::tool {

// Whether a manifest for a version that is not newer than this build's earns a note on standard error. It does for
// a person writing one by hand; a release of this build's own version expects it.
enum class OlderVersionNote { Shown, Omitted };

// kavora-tool manifest with the arguments `args` (its usage text says what they are): the manifest, checked as
// each program named will read it, written to --output (never over a file there unless --force) or printed.
// Errors: usage errors for arguments it cannot act on (an unknown option, a file that cannot be read, an output
// that exists); plain failures for a manifest the update check would refuse or a package that does not verify.
Result writeManifest(Arguments& args, OlderVersionNote note);

// kavora-tool release-manifest with the arguments `args`: the signed packages of --packages, each under the
// platform keys that ask for its kind, then as writeManifest with both programs. Errors: those of writeManifest,
// and plain failures for a package of a kind no program asks for or two packages of one kind.
Result writeReleaseManifest(Arguments& args, OlderVersionNote note);

}  // namespace kavora::tool
