#pragma once
// The options the webview's environment is created with, as the COM object the runtime reads them from.

#include <atomic>
#include <optional>
#include <string>

#include "shell/win32/webview2_api.hpp"

namespace kavora::shell::win32 {

// The runtime version this host's declarations were written for (SDK level 1.0.1150.38); the runtime reads it
// to learn which interfaces the host knows.
inline constexpr std::wstring_view targetCompatibleBrowserVersion = L"99.0.1150.38";

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // released through COM, see webview2_api.hpp
// ICoreWebView2EnvironmentOptions as the runtime expects it of a host: getters return E_POINTER for a null out
// pointer and hand out a fresh CoTaskMemAlloc copy of a string, or null with S_OK when it is unset; setters keep
// a copy (null clears). Counted by COM; create with `new`, which gives the caller its first reference.
class EnvironmentOptions final : public webview2::ICoreWebView2EnvironmentOptions {
public:
    // Arguments unset, language unset, the target version above, single sign-on off.
    EnvironmentOptions() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override;
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override;
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override;
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override;

private:
    ~EnvironmentOptions() = default;
    std::atomic<ULONG> references_{1};
    std::optional<std::wstring> additionalBrowserArguments_;
    std::optional<std::wstring> language_;
    std::optional<std::wstring> targetCompatibleBrowserVersion_{std::wstring(targetCompatibleBrowserVersion)};
    BOOL allowSingleSignOn_ = FALSE;
};

#pragma GCC diagnostic pop

}  // namespace kavora::shell::win32
