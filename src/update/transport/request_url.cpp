/*
 * Fills an endpoint's placeholders in and returns the resulting URL. The endpoint is parsed first,
 * the replacements work on its serialised text, and the outcome is parsed again, so a value that
 * spoils the URL surfaces as EndpointUrlInvalid instead of being returned.
 */
#include "update/transport/request_url.hpp"

#include <utility>

namespace kavora::update {
namespace {

void replaceAll(std::string& text, std::string_view placeholder, std::string_view value) {
    for (std::size_t at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at)) {
        text.replace(at, placeholder.size(), value);
        // Continues behind the inserted value, so a value that contains the placeholder is not
        // expanded again and the loop ends.
        at += value.size();
    }
}

}  // namespace

std::string escapedVersionText(const Version& version) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : version.toString()) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '+') {
            escaped += '%';
            // The two halves of the byte pick the digits: "+" is 0x2B, so hex[2] and hex[11] give
            // "%2B".
            escaped += hex[byte >> 4];
            escaped += hex[byte & 0xF];
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::expected<url::Url, UpdateError> requestUrl(std::string_view endpoint, const Version& currentVersion,
                                                const UpdateTarget& target) {
    const auto invalid = [](const url::UrlError& error) {
        return std::unexpected(UpdateError{UpdateErrorKind::EndpointUrlInvalid, error.description});
    };
    const auto parsed = url::parse(endpoint);
    if (!parsed) return invalid(parsed.error());
    std::string text = parsed->href();
    const std::string version = escapedVersionText(currentVersion);
    // Both spellings are listed, so a placeholder is found whether or not the serialisation
    // escaped its braces. The views point into `version`, which must outlive the table.
    const std::pair<std::string_view, std::string_view> replacements[] = {
        {"%7B%7Bcurrent_version%7D%7D", version},  {"%7B%7Btarget%7D%7D", target.operatingSystem},
        {"%7B%7Barch%7D%7D", target.architecture}, {"%7B%7Bbundle_type%7D%7D", target.installerKind},
        {"{{current_version}}", version},          {"{{target}}", target.operatingSystem},
        {"{{arch}}", target.architecture},         {"{{bundle_type}}", target.installerKind},
    };
    for (const auto& [placeholder, value] : replacements) replaceAll(text, placeholder, value);
    auto result = url::parse(text);
    if (!result) return invalid(result.error());
    return *result;
}

}  // namespace kavora::update
