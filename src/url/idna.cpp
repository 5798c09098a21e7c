#include "url/idna.hpp"

#include <unicode/uidna.h>

#include "support/unique_handle.hpp"

namespace kavora::url::detail {
namespace {

using Converter = support::UniquePtr<UIDNA, uidna_close>;

// One converter for the process: ICU's UTS #46 object is immutable once opened and safe to share between
// threads.
const UIDNA* converter() {
    static const Converter idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        Converter opened(uidna_openUTS46(
            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE,
            &status));
        if (U_FAILURE(status)) opened.reset();
        return opened;
    }();
    return idna.get();
}

// ICU reports these even when their UTS #46 checks are off: CheckHyphens (the hyphen rules) and
// VerifyDnsLength (empty labels, label and name lengths).
constexpr std::uint32_t ignoredErrors = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                        UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                        UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

}  // namespace

std::expected<std::string, UrlError> domainToAsciiUts46(std::string_view domain) {
    const UIDNA* idna = converter();
    if (idna == nullptr) return std::unexpected(UrlError{"international domain names are not available"});
    if (domain.size() > INT32_MAX / 4) return std::unexpected(UrlError{"host is too long"});
    const auto length = static_cast<std::int32_t>(domain.size());
    // The ASCII form is rarely longer than the input; the punycode of a label can be, hence the second try.
    std::string out(domain.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode status = U_ZERO_ERROR;
        UIDNAInfo info = UIDNA_INFO_INITIALIZER;
        const std::int32_t written = uidna_nameToASCII_UTF8(idna, domain.data(), length, out.data(),
                                                            static_cast<std::int32_t>(out.size()), &info, &status);
        if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
            out.resize(static_cast<std::size_t>(written));
            continue;
        }
        if (U_FAILURE(status)) return std::unexpected(UrlError{"invalid international domain name"});
        if ((info.errors & ~ignoredErrors) != 0) return std::unexpected(UrlError{"invalid international domain name"});
        out.resize(static_cast<std::size_t>(written));
        return out;
    }
    return std::unexpected(UrlError{"invalid international domain name"});
}

}  // namespace kavora::url::detail
