/*
 * Implements the reference counting and property accessors of the options object. The three string
 * properties share one get and put pair, and so one treatment of unset, null and out of memory,
 * while the sign-on flag is stored as given. The object is born with one reference and deletes
 * itself when the last one is released.
 */
#include "shell/win32/environment_options.hpp"

#include "shell/win32/com.hpp"

namespace kavora::shell::win32 {
namespace {

HRESULT get(const std::optional<std::wstring>& property, LPWSTR* value) {
    if (value == nullptr) return E_POINTER;
    *value = nullptr;
    // The null string tells unset from a failed copy only together with the result: S_OK here,
    // E_OUTOFMEMORY below.
    if (!property) return S_OK;
    *value = coTaskCopy(*property);
    return *value != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT put(std::optional<std::wstring>& property, LPCWSTR value) {
    if (value == nullptr)
        property.reset();
    else
        property = value;
    return S_OK;
}

}  // namespace

HRESULT EnvironmentOptions::QueryInterface(REFIID requested, void** object) {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, webview2::ICoreWebView2EnvironmentOptions::iid)) {
        *object = static_cast<webview2::ICoreWebView2EnvironmentOptions*>(this);
        // The pointer handed out carries its own reference, which the caller releases.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG EnvironmentOptions::AddRef() {
    return ++references_;
}

ULONG EnvironmentOptions::Release() {
    // The count is kept in a local because the member is gone after the delete, and reading the
    // member again could see another thread's change.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
    return get(additionalBrowserArguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
    return put(additionalBrowserArguments_, value);
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) {
    return get(language_, value);
}
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
    return put(language_, value);
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
    return get(targetCompatibleBrowserVersion_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
    return put(targetCompatibleBrowserVersion_, value);
}

HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
    if (allow == nullptr) return E_POINTER;
    *allow = allowSingleSignOn_;
    return S_OK;
}

HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
    allowSingleSignOn_ = allow;
    return S_OK;
}

}  // namespace kavora::shell::win32
