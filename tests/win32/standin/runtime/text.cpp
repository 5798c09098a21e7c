#include "text.hpp"

#include <objbase.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace kavora::standin {

std::string utf8(std::wstring_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring utf16(std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, result.data(), size);
    return result;
}

std::optional<std::wstring> argument(LPCWSTR text) {
    if (text == nullptr) return std::nullopt;
    return std::wstring(text);
}

std::string shown(const std::optional<std::wstring>& text) {
    return text ? utf8(*text) : "(null)";
}

HRESULT returnString(std::wstring_view text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    *out = copy;
    return S_OK;
}

bool wildcardMatch(std::wstring_view pattern, std::wstring_view text) {
    // Greedy matching with a return to the last star: linear in practice, no recursion.
    std::size_t p = 0, t = 0, star = std::wstring_view::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

namespace {

std::size_t findNoCase(std::string_view text, std::string_view what, std::size_t from) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
        bool same = true;
        for (std::size_t j = 0; j < what.size() && same; ++j) same = lower(text[i + j]) == what[j];
        if (same) return i;
    }
    return std::string_view::npos;
}

bool asciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

std::optional<std::string> htmlTitle(std::string_view document) {
    std::size_t open = findNoCase(document, "<title", 0);
    // "<titles>" is another element.
    while (open != std::string_view::npos && open + 6 < document.size() && document[open + 6] != '>' &&
           !asciiSpace(document[open + 6]))
        open = findNoCase(document, "<title", open + 6);
    if (open == std::string_view::npos) return std::nullopt;
    const std::size_t start = document.find('>', open);
    if (start == std::string_view::npos) return std::nullopt;
    std::size_t end = findNoCase(document, "</title", start + 1);
    if (end == std::string_view::npos) end = document.size();
    const std::string_view raw = document.substr(start + 1, end - start - 1);

    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
    std::string decoded;
    for (std::size_t i = 0; i < raw.size();) {
        bool replaced = false;
        for (const auto& [entity, character] : entities) {
            if (raw.substr(i, entity.size()) == entity) {
                decoded += character;
                i += entity.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) decoded += raw[i++];
    }
    std::string title;
    for (char c : decoded) {
        if (asciiSpace(c)) {
            if (!title.empty() && title.back() != ' ') title += ' ';
        } else {
            title += c;
        }
    }
    if (!title.empty() && title.back() == ' ') title.pop_back();
    return title;
}

std::string oneLine(std::string_view text) {
    std::string result;
    for (char c : text) {
        if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else
            result += c;
    }
    return result;
}

std::string hexHandle(const void* handle) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
}

std::string hresultText(HRESULT status) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(status));
    return text;
}

}  // namespace kavora::standin
