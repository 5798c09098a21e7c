// The options object the runtime reads: its defaults, the getter and setter conventions of the runtime's own
// options object, COM identity and lifetime, and the system texts of failed calls.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shell/win32/com.hpp"
#include "shell/win32/environment_options.hpp"

namespace kavora {
namespace {

using shell::win32::ComPtr;
using shell::win32::EnvironmentOptions;
using shell::win32::webview2::ICoreWebView2EnvironmentOptions;

// A string the getter handed over; freed with CoTaskMemFree as the caller must.
std::optional<std::wstring> take(LPWSTR text) {
    // Null is tested first because a std::wstring cannot be built from a null pointer; nullopt
    // keeps "no value" apart from an empty string.
    if (text == nullptr) return std::nullopt;
    std::wstring copy(text);
    CoTaskMemFree(text);
    return copy;
}

TEST(EnvironmentOptions, DefaultsOfTheSdkLevel) {
    // adopt takes over the reference the new object starts with and adds none, which the counts of
    // 1 in AnswersOnlyItsOwnInterfaces depend on.
    const auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions());
    // Address 1 is not null, so a getter that returned S_OK without writing could not pass for an
    // unset value.
    LPWSTR text = reinterpret_cast<LPWSTR>(1);  // must be overwritten
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&text), S_OK);
    EXPECT_EQ(take(text), std::nullopt);
    ASSERT_EQ(options->get_Language(&text), S_OK);
    EXPECT_EQ(take(text), std::nullopt);
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
    EXPECT_EQ(take(text), L"99.0.1150.38");
    BOOL allow = TRUE;
    ASSERT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow), S_OK);
    EXPECT_EQ(allow, FALSE);
}

TEST(EnvironmentOptions, GettersRefuseANullOutPointer) {
    const auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions());
    EXPECT_EQ(options->get_AdditionalBrowserArguments(nullptr), E_POINTER);
    EXPECT_EQ(options->get_Language(nullptr), E_POINTER);
    EXPECT_EQ(options->get_TargetCompatibleBrowserVersion(nullptr), E_POINTER);
    EXPECT_EQ(options->get_AllowSingleSignOnUsingOSPrimaryAccount(nullptr), E_POINTER);
}

TEST(EnvironmentOptions, SettersKeepACopyAndGettersHandOutFreshOnes) {
    const auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions());
    std::wstring arguments = L"--disable-features=msWebOOUI";
    ASSERT_EQ(options->put_AdditionalBrowserArguments(arguments.c_str()), S_OK);
    // Had the setter stored the pointer, the getters below would return text starting with
    // "X-disable".
    arguments[0] = L'X';  // the caller's text is its own again
    LPWSTR first = nullptr, second = nullptr;
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&first), S_OK);
    ASSERT_EQ(options->get_AdditionalBrowserArguments(&second), S_OK);
    // Both strings are still allocated here, so different addresses prove two allocations; had the
    // first been freed already, its address could have been reused. Each take() then frees its
    // own.
    EXPECT_NE(first, second);
    EXPECT_EQ(take(first), L"--disable-features=msWebOOUI");
    EXPECT_EQ(take(second), L"--disable-features=msWebOOUI");

    // This property starts out as 99.0.1150.38, so reading nothing afterwards shows that null
    // removed the value and did not bring the default back.
    ASSERT_EQ(options->put_TargetCompatibleBrowserVersion(nullptr), S_OK);  // null clears
    LPWSTR cleared = nullptr;
    ASSERT_EQ(options->get_TargetCompatibleBrowserVersion(&cleared), S_OK);
    EXPECT_EQ(take(cleared), std::nullopt);
    ASSERT_EQ(options->put_AllowSingleSignOnUsingOSPrimaryAccount(TRUE), S_OK);
    BOOL allow = FALSE;
    options->get_AllowSingleSignOnUsingOSPrimaryAccount(&allow);
    EXPECT_EQ(allow, TRUE);
}

TEST(EnvironmentOptions, AnswersOnlyItsOwnInterfaces) {
    const auto options = ComPtr<EnvironmentOptions>::adopt(new EnvironmentOptions());
    void* object = nullptr;
    EXPECT_EQ(options->QueryInterface(IID_IUnknown, &object), S_OK);
    // QueryInterface raised the count from 1 to 2; Release returns the 1 that options still holds.
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    EXPECT_EQ(options->QueryInterface(ICoreWebView2EnvironmentOptions::iid, &object), S_OK);
    EXPECT_EQ(object, static_cast<ICoreWebView2EnvironmentOptions*>(options.get()));
    EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 1u);
    // object still holds the pointer from the query before, so the null below must have been
    // written by the failing call.
    EXPECT_EQ(options->QueryInterface(IID_IDispatch, &object), E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(options->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComErrors, SystemTextAndTheCodeInHexadecimal) {
    EXPECT_THAT(shell::win32::hresultText(E_FAIL), testing::EndsWith(" (os error 0x80004005)"));
    // Win32 error 2 lands in the low 16 bits under the failure bit and facility 7, giving
    // 0x80070002. Only the ending is compared, as the system's wording can differ.
    EXPECT_THAT(shell::win32::hresultText(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)),
                testing::EndsWith(" (os error 0x80070002)"));
    // System message texts commonly end in a line break, which must not reach the result.
    EXPECT_THAT(shell::win32::hresultText(E_FAIL), testing::Not(testing::HasSubstr("\n")));
}

}  // namespace
}  // namespace kavora
