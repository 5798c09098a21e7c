#include "url/idna.hpp"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <string_view>

namespace kavora::url::detail {
namespace {

bool isLabelSeparator(wchar_t c) {
    return c == L'.' || c == L'\x3002' || c == L'\xFF0E' || c == L'\xFF61';
}

// The four deviation characters of UTS #46, which transitional processing maps away (U+00DF to "ss", U+03C2 to
// U+03C3, the joiners to nothing) and which the URL Standard keeps, and U+1E9E, which maps to U+00DF.
bool isDeviation(wchar_t c) {
    return c == L'\xDF' || c == L'\x3C2' || c == L'\x200C' || c == L'\x200D' || c == L'\x1E9E';
}

// Whether this system's IdnToAscii processes transitionally (IDNA2003 style, as Wine's does). Then a name with a
// deviation character would reach the navigation policy as another name than the one the webview loads, so such
// names are refused rather than converted wrongly.
bool systemIsTransitional() {
    static const bool transitional = [] {
        wchar_t ascii[16];
        const int written = IdnToAscii(0, L"\xDF", 1, ascii, 16);
        return written <= 0 || std::wstring_view(ascii, static_cast<std::size_t>(written)) != L"xn--zca";
    }();
    return transitional;
}

// Strict UTF-8 to UTF-16: ill-formed input is not a domain.
std::expected<std::wstring, UrlError> wide(std::string_view utf8) {
    if (utf8.size() > INT_MAX / 2) return std::unexpected(UrlError{"host is too long"});
    const int length = static_cast<int>(utf8.size());
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
    if (units <= 0) return std::unexpected(UrlError{"invalid international domain name"});
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, out.data(), units);
    return out;
}

}  // namespace

// The system's IDN conversion (IdnToAscii, normaliz.dll / kernel32) stands in for ICU's UTS #46 on Windows. It
// checks what DNS needs, which the URL Standard does not: the length of the whole name and empty labels. The
// labels are therefore converted one by one, at the separators that UTS #46 maps to a full stop, and empty ones
// are kept as they are. The result is lower-cased, as UTS #46 mapping does for ASCII letters.
std::expected<std::string, UrlError> domainToAsciiUts46(std::string_view domain) {
    const auto input = wide(domain);
    if (!input) return std::unexpected(input.error());
    if (std::ranges::any_of(*input, isDeviation) && systemIsTransitional())
        return std::unexpected(UrlError{"invalid international domain name"});
    std::string out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= input->size(); ++i) {
        if (i < input->size() && !isLabelSeparator((*input)[i])) continue;
        if (i > start) {
            const wchar_t* label = input->data() + start;
            const int length = static_cast<int>(i - start);
            wchar_t ascii[256];  // IdnToAscii never writes more than a DNS name
            const int written = IdnToAscii(0, label, length, ascii, static_cast<int>(std::size(ascii)));
            if (written <= 0) return std::unexpected(UrlError{"invalid international domain name"});
            for (int k = 0; k < written; ++k) {
                const wchar_t c = ascii[k];
                if (c > 0x7F) return std::unexpected(UrlError{"invalid international domain name"});
                out += static_cast<char>(c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c);
            }
        }
        if (i < input->size()) out += '.';
        start = i + 1;
    }
    return out;
}

}  // namespace kavora::url::detail
