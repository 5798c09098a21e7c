#pragma once
// Owners for COM references and COM-allocated strings, and host objects that implement a webview callback
// interface with a C++ function.

#include <windows.h>
#include <objbase.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "platform/text_windows.hpp"
#include "shell/types.hpp"

namespace kavora::shell::win32 {

// One counted reference to a COM object; released when the owner goes.
template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller owns.
    static ComPtr adopt(T* object) {
        ComPtr owner;
        owner.object_ = object;
        return owner;
    }
    // Adds a reference of its own.
    static ComPtr share(T* object) {
        if (object != nullptr) object->AddRef();
        return adopt(object);
    }
    ComPtr(const ComPtr& other) : object_(other.object_) {
        if (object_ != nullptr) object_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (object_ != nullptr) std::exchange(object_, nullptr)->Release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // For an out parameter: drops the current reference and receives a new one.
    T** put() {
        reset();
        return &object_;
    }

    // The object's interface U, or null when it has none (QueryInterface with U's IID).
    template <class U>
    ComPtr<U> query() const {
        ComPtr<U> other;
        if (object_ != nullptr) object_->QueryInterface(U::iid, reinterpret_cast<void**>(other.put()));
        return other;
    }

private:
    T* object_ = nullptr;
};

// A string that a COM callee allocated with CoTaskMemAlloc and handed to us.
class CoTaskString {
public:
    CoTaskString() = default;
    CoTaskString(const CoTaskString&) = delete;
    CoTaskString& operator=(const CoTaskString&) = delete;
    ~CoTaskString() { CoTaskMemFree(text_); }
    LPWSTR* put() {
        CoTaskMemFree(std::exchange(text_, nullptr));
        return &text_;
    }
    // The text in UTF-8; empty for a null string.
    std::string utf8() const { return text_ != nullptr ? platform::toUtf8(text_) : std::string(); }
    // The text as the system gave it (a file name need not be valid UTF-16); empty for a null string.
    std::wstring_view wide() const { return text_ != nullptr ? std::wstring_view(text_) : std::wstring_view(); }
    bool null() const { return text_ == nullptr; }

private:
    LPWSTR text_ = nullptr;
};

// The system's text for a failed COM call: "<message> (os error 0x80004005)".
std::string hresultText(HRESULT result);

// A failed COM call's result as the cause of a shell error: the HRESULT and hresultText of it.
NativeCause hresultCause(HRESULT result);

// A Windows error code (GetLastError, or an HRESULT read as one, its sign kept) as the cause of a shell error: the
// code and platform::systemErrorText of it.
NativeCause systemCause(std::int64_t code);

// A fresh CoTaskMemAlloc copy of `text`, as a getter hands strings to its COM caller; null when out of memory.
LPWSTR coTaskCopy(std::wstring_view text);

// The Invoke method of a callback interface, as a function type.
template <class Method>
struct InvokeSignature;
template <class Interface, class... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
    using type = HRESULT(Args...);
};

// A host object implementing the callback interface `Interface` (one Invoke method) with a function.
template <class Interface, class Signature = typename InvokeSignature<decltype(&Interface::Invoke)>::type>
class Callback;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"  // released through COM, see webview2_api.hpp
template <class Interface, class... Args>
class Callback<Interface, HRESULT(Args...)> final : public Interface {
public:
    explicit Callback(std::function<HRESULT(Args...)> invoke) : invoke_(std::move(invoke)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID requested, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(requested, IID_IUnknown) || IsEqualIID(requested, Interface::iid)) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

private:
    ~Callback() = default;
    std::atomic<ULONG> references_{1};
    std::function<HRESULT(Args...)> invoke_;
};

#pragma GCC diagnostic pop

// A new callback object for `Interface` that runs `invoke`.
template <class Interface, class Function>
ComPtr<Interface> makeCallback(Function&& invoke) {
    return ComPtr<Interface>::adopt(new Callback<Interface>(std::forward<Function>(invoke)));
}

}  // namespace kavora::shell::win32
