// UTF-8 and UTF-16 as the Windows code converts them, and the system's error texts.

#include <windows.h>
#include <gtest/gtest.h>

#include "platform/system_error.hpp"
#include "platform/text_windows.hpp"

namespace kavora::platform {
namespace {

TEST(Utf16, IllFormedTextBecomesReplacementCharacters) {
    struct Case {
        std::wstring utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"C:\\Users\\Jos\u00e9\\\u540d\u524d", "C:\\Users\\Jos\xC3\xA9\\\xE5\x90\x8D\xE5\x89\x8D"},
        {std::wstring{L'a', wchar_t(0xD83D), wchar_t(0xDE00), L'b'},
         "a\xF0\x9F\x98\x80"
         "b"},  // a pair
        {std::wstring{L'a', wchar_t(0xD83D), L'b'},
         "a\xEF\xBF\xBD"
         "b"},  // lone high
        {std::wstring{wchar_t(0xDE00), L'b'},
         "\xEF\xBF\xBD"
         "b"},                                                   // lone low
        {std::wstring{L'a', wchar_t(0xD83D)}, "a\xEF\xBF\xBD"},  // high at the end
    };
    for (const auto& [utf16, utf8] : cases) EXPECT_EQ(toUtf8(utf16), utf8) << "case " << utf8;
    // Well-formed text goes back unchanged.
    EXPECT_EQ(toUtf16(toUtf8(cases[2].utf16)), cases[2].utf16);
    EXPECT_EQ(toUtf16(toUtf8(cases[3].utf16)), cases[3].utf16);

    EXPECT_EQ(toUtf16("a\xFF"
                      "b"),
              (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
    EXPECT_EQ(toUtf16("\xE5\x90"), std::wstring(1, wchar_t(0xFFFD)));  // a truncated sequence
}

TEST(SystemErrorText, IsTheSystemMessageOnOneLineWithTheCode) {
    const std::string text = systemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(text.ends_with(" (os error 2)")) << text;
    EXPECT_GT(text.size(), std::string(" (os error 2)").size()) << "the message itself is missing";
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(systemErrorText(ERROR_ACCESS_DENIED).substr(0, 12), text.substr(0, 12)) << "one message for every code";
    // A code the system has no message for still names the code.
    EXPECT_TRUE(systemErrorText(0x3FFFFFF0).ends_with(" (os error 1073741808)"));
}

}  // namespace
}  // namespace kavora::platform
