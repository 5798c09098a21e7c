// Fuzz target of the version reader and the precedence: what reads is written back byte for byte (the grammar
// is strict, so the canonical form is the input), and the precedence is a consistent order: each half of the
// input against the other compares the same both ways round, and every version equals itself.

#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/format/version.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavora::update::comparePrecedence;
    using kavora::update::parseVersion;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto whole = parseVersion(text)) {
        require(whole->toString() == text);
        require(comparePrecedence(*whole, *whole) == 0);
    } else {
        require(!whole.error().empty());
    }
    // Two versions separated by a blank, e.g. "1.0.0-rc.1 1.0.0+01".
    const std::size_t blank = text.find(' ');
    if (blank == std::string_view::npos) return 0;
    const auto a = parseVersion(text.substr(0, blank));
    const auto b = parseVersion(text.substr(blank + 1));
    if (!a || !b) return 0;
    const auto ab = comparePrecedence(*a, *b);
    const auto ba = comparePrecedence(*b, *a);
    require((ab < 0 && ba > 0) || (ab > 0 && ba < 0) || (ab == 0 && ba == 0));
    require((ab == 0) == (*a == *b));
    return 0;
}
