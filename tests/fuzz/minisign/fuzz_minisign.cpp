// The minisign key and signature parsers and the signature check, on arbitrary texts.
// Input: signature file text, "\0\0", public-key file text, "\0\0", package bytes (missing parts are empty).
// Every part goes through the check twice: as raw text in place of the base64 layer, and base64-wrapped.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "encoding/base64.hpp"
#include "update/format/minisign.hpp"

namespace {

std::string_view nextPart(std::string_view& rest) {
    const std::size_t end = rest.find(std::string_view("\0\0", 2));
    const std::string_view part = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavora;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    const std::string_view signature = nextPart(rest);
    const std::string_view key = nextPart(rest);
    const std::span<const std::uint8_t> package(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size());

    const auto parsedSignature = update::parseMinisignSignature(signature);
    const auto parsedKey = update::parseMinisignPublicKey(key);
    const auto raw = update::verifyPackageSignature(package, signature, key);
    const auto wrapped =
        update::verifyPackageSignature(package, encoding::encodeBase64(signature), encoding::encodeBase64(key));
    // A signature can only pass when both files parse and name the same key.
    if (wrapped && !(parsedSignature && parsedKey && parsedSignature->keyId == parsedKey->keyId)) std::abort();
    if (!wrapped && wrapped.error().kind == update::UpdateErrorKind::SignatureEncoding) std::abort();
    (void)raw;
    return 0;
}
