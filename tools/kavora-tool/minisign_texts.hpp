#pragma once
// Signature and key arguments of the release commands: TEXT or @FILE, in the base64-wrapped form of the
// update manifest and settings or as plain minisign files.

#include <expected>
#include <filesystem>
#include <string>

#include "encoding/base64.hpp"
#include "files.hpp"

namespace kavora::tool {

// TEXT, or the content of FILE for "@FILE" without its trailing line breaks. A FILE larger than textFileLimit
// is a usage error (readWholeFile).
inline std::expected<std::string, Failure> textOrFile(const std::string& value) {
    if (!value.starts_with('@')) return value;
    auto content = readWholeFile(value.substr(1), textFileLimit, "key, signature or release notes file");
    if (!content) return content;
    while (!content->empty() && (content->back() == '\n' || content->back() == '\r')) content->pop_back();
    return content;
}

// The base64-wrapped form that the shell reads: a plain minisign file is wrapped, and a bare public key line
// (as minisign's -P takes it) gets the comment line a key file starts with. Anything else is taken as wrapped.
inline std::string wrappedMinisignText(const std::string& text) {
    if (text.starts_with("untrusted comment:")) return encoding::encodeBase64(text + "\n");
    if (const auto bytes = encoding::decodeBase64(text);
        bytes && bytes->size() == 42 && (*bytes)[0] == 'E' && ((*bytes)[1] == 'd' || (*bytes)[1] == 'D'))
        return encoding::encodeBase64("untrusted comment: minisign public key\n" + text + "\n");
    return text;
}

// For a TEXT|@FILE argument `value` whose text does not decode: what to do instead, in parentheses after a
// space; empty when the value is a file or decodes. A file named without its "@" is the usual slip:
// `asFile` is the argument as it should have been written, and `what` names the text ("signature").
inline std::string undecodableTextHint(const std::string& value, std::string_view what, const std::string& asFile) {
    if (value.starts_with('@') || encoding::decodeBase64(wrappedMinisignText(value))) return "";
    std::error_code error;
    if (std::filesystem::exists(value, error)) return " (to read the file " + value + ", write " + asFile + ")";
    return " (give the " + std::string(what) + " as its base64 text, or as @FILE to read it from a file)";
}

}  // namespace kavora::tool
