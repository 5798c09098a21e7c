// Fuzz target of the reader of a package's Package, Version and Architecture fields (what dpkg-deb prints of the
// package the installer helper checks): any input is read or refused without a crash or a sanitizer report, and
// whatever reads has three non-empty single-line values that compare equal to themselves as an offer.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/format/debian_fields.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fields = kavora::update::parseDebianFields(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!fields) {
        require(!fields.error().empty());
        return 0;
    }
    for (const std::string* value : {&fields->name, &fields->version, &fields->architecture}) {
        require(!value->empty());
        require(value->find('\n') == std::string::npos);
    }
    require(kavora::update::checkOfferedFields(*fields, *fields).has_value());
    return 0;
}
