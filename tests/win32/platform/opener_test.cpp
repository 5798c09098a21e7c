// Opening a URL with the system's default handler (ShellExecuteExW): a scheme registered for this user starts
// its handler with the URL; an unregistered one fails with the system's text, which the navigation policy logs
// in one line.

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "navigation/navigation_filter.hpp"
#include "platform/open_url.hpp"
#include "platform/text_windows.hpp"
#include "recording.hpp"
#include "url/url.hpp"

namespace kavora::platform {
namespace {

// A URL scheme whose handler is the recorder, removed again at the end. It is registered for this user and,
// where that is allowed, for the machine: Wine's classes root shows only the machine's registrations.
class RegisteredScheme {
public:
    explicit RegisteredScheme(const std::wstring& scheme) : key_(L"Software\\Classes\\" + scheme) {
        const std::wstring command = L"\"" + test::recorderProgram().native() + L"\" \"%1\"";
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            set(root, key_, L"", L"URL:KAVORA test");
            set(root, key_, L"URL Protocol", L"");
            set(root, key_ + L"\\shell\\open\\command", L"", command);
        }
    }
    ~RegisteredScheme() {
        for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) RegDeleteTreeW(root, key_.c_str());
    }
    RegisteredScheme(const RegisteredScheme&) = delete;
    RegisteredScheme& operator=(const RegisteredScheme&) = delete;

private:
    static void set(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value) {
        const LSTATUS status = RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
        if (root == HKEY_CURRENT_USER) {
            ASSERT_EQ(status, ERROR_SUCCESS);
        }
    }
    std::wstring key_;
};

TEST(OpenWithDefaultHandler, StartsTheSchemesHandlerWithTheUrl) {
    RegisteredScheme scheme(L"kavora-test-open");
    test::Recording recording;
    const std::string url = "kavora-test-open://host/p\xC3\xA4th?q=1&r=a%20b#frag";
    const auto opened = openWithDefaultHandler(url);
    ASSERT_TRUE(opened) << opened.error();
    const auto lines = recording.wait();
    ASSERT_TRUE(lines) << "the handler was not started";
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[2], url);
}

TEST(OpenWithDefaultHandler, UnregisteredSchemeGivesOneLogLineWithTheSystemsError) {
    const auto failure = openWithDefaultHandler("kavora-unregistered-scheme:x");
    ASSERT_FALSE(failure);
    EXPECT_THAT(failure.error(), testing::MatchesRegex(".+ \\(os error \\d+\\)"));

    // Telephone links go to the system, which has no handler for them here.
    const auto target = url::parse("tel:+1-555-0100");
    ASSERT_TRUE(target);
    testing::internal::CaptureStderr();
    navigation::openExternally(*target, openWithDefaultHandler);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(log.starts_with("[kavora] could not open tel:+1-555-0100 externally: ")) << log;
    EXPECT_TRUE(log.ends_with(")\n")) << log;
    EXPECT_EQ(std::ranges::count(log, '\n'), 1) << log;
    EXPECT_THAT(log.substr(0, log.size() - 1), testing::MatchesRegex(".+: .+ \\(os error \\d+\\)"));
}

}  // namespace
}  // namespace kavora::platform
