#pragma once
// The update endpoint's JSON manifest: read once, keeping the document as received and its interpretation.

#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/format/version.hpp"
#include "update/update_types.hpp"

namespace kavora::update {

struct PlatformEntry {
    std::string url;  // the serialisation of an absolute URL
    std::string signature;
};

struct UpdateManifest {
    Version version;
    std::optional<std::string> notes;
    std::optional<DateTime> pubDate;
    // Present (and not null) in the per-platform form; the top-level url and signature are then ignored.
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    // The flat form's package; both are set whenever `platforms` is not.
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

struct ManifestDocument {
    nlohmann::json raw;  // the whole document as received (for a key given twice, its last value)
    // The interpretation, or why the document is not a valid manifest: the first fault found while the
    // keys are read in document order (a wrong JSON type, an unparsable version or URL, a key given twice as
    // "duplicate field `x`", a platform entry lacking "url" or "signature"), then after all keys "missing
    // field `version`", "invalid value for `pub_date`: ...", "the `url` field was not set on the updater
    // response", "the `signature` field was not set on the updater response".
    std::expected<UpdateManifest, std::string> manifest;
};

// Reads `bytes` as one JSON document (RFC 8259, UTF-8) and interprets it as a manifest: an object with
// "version" (or "name"; leading lower-case "v"s are dropped before the version is read), "notes",
// "pub_date" (RFC 3339), "platforms" (platform key -> {"url", "signature"}), "url" and "signature"; or an
// array of exactly those six values in that order (null where absent). Unknown keys are ignored. The error
// is the JSON reader's description when `bytes` is not a JSON document.
std::expected<ManifestDocument, std::string> readManifest(std::string_view bytes);

}  // namespace kavora::update
