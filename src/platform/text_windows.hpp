#pragma once
// UTF-8 (the program's text) to and from UTF-16 (the text of the Windows API). Windows code only; the texts
// are names, paths, URLs and messages, far below the 2 GiB that one conversion call takes.

#include <string>
#include <string_view>

namespace kavora::platform {

// UTF-8 to UTF-16; each ill-formed UTF-8 sequence becomes U+FFFD.
std::wstring toUtf16(std::string_view utf8);

// UTF-16 to UTF-8; each unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view utf16);

}  // namespace kavora::platform
