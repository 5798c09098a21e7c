// Fuzz target of the manifest reader: any input is read or refused without a crash or a sanitizer report; a
// document it reads is exactly what nlohmann's own parser makes of the same bytes, and an accepted manifest is
// complete (a version that reads back the same, and a package in the flat form).

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/format/manifest.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto document = kavora::update::readManifest(bytes);
    const nlohmann::json plain = nlohmann::json::parse(bytes, nullptr, false);
    require(document.has_value() == !plain.is_discarded());
    if (!document) return 0;
    require(document->raw == plain);
    if (!document->manifest) {
        require(!document->manifest.error().empty());
        return 0;
    }
    const auto& manifest = *document->manifest;
    const auto again = kavora::update::parseVersion(manifest.version.toString());
    require(again && *again == manifest.version);
    if (!manifest.platforms) require(manifest.url && manifest.signature);
    return 0;
}
