#pragma once
// Text helpers of the stand-in: UTF-8/UTF-16, strings handed to the host, and the little HTML and URI matching
// the simulated loading needs.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace kavora::standin {

std::string utf8(std::wstring_view text);
std::wstring utf16(std::string_view text);
// A host's LPCWSTR argument, or nothing for NULL.
std::optional<std::wstring> argument(LPCWSTR text);
// The log's spelling of an optional string: the text, or "(null)".
std::string shown(const std::optional<std::wstring>& text);

// Hands `text` to the host as a CoTaskMemAlloc'ed copy in *out. E_POINTER for a null `out`.
HRESULT returnString(std::wstring_view text, LPWSTR* out);

// Whether `text` matches `pattern`, whose '*' stands for any run of characters (none included).
bool wildcardMatch(std::wstring_view pattern, std::wstring_view text);

// The text of the first <title> element of an HTML document (UTF-8): &amp; &lt; &gt; &quot; decoded, ASCII
// whitespace stripped and collapsed as a browser's document.title does; nothing when there is no such element.
std::optional<std::string> htmlTitle(std::string_view document);

// `text` with '\' and line feeds escaped as \\ and \n, so that it fits on one line.
std::string oneLine(std::string_view text);

std::string hexHandle(const void* handle);
// "0x80004002"
std::string hresultText(HRESULT status);

}  // namespace kavora::standin
