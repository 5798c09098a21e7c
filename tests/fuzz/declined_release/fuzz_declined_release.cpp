// Fuzz target of the reader of the declined-release record: any input is read or refused without a crash or a
// sanitizer report, and whatever reads is written back as exactly the same text.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/format/declined_release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto record = kavora::update::parseDeclinedRelease(text);
    if (record && kavora::update::declinedReleaseText(*record) != text) std::abort();
    return 0;
}
