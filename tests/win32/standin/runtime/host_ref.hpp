#pragma once
// A reference to one of the host's objects (a handler, the options object), obtained by asking the host's object
// for the IID that the facts give for its interface: a host that declares another IID fails here, loudly.

#include <windows.h>

#include <string>
#include <utility>

#include "runtime.hpp"
#include "standin_abi.hpp"
#include "text.hpp"

namespace kavora::standin {

template <class T>
class HostRef {
public:
    HostRef() = default;
    // QueryInterface of `object` for T's IID. A null object gives an empty reference; a refusal too, recorded
    // as a failure, with the host's answer in *result when given.
    static HostRef query(const void* object, HRESULT* result = nullptr) {
        HostRef ref;
        if (result != nullptr) *result = S_OK;
        if (object == nullptr) return ref;
        auto* unknown = static_cast<::IUnknown*>(const_cast<void*>(object));
        const auto& iface = abi::info(abi::InterfaceOf<T>::value);
        void* answer = nullptr;
        const HRESULT status = unknown->QueryInterface(iface.iid, &answer);
        if (FAILED(status) || answer == nullptr) {
            Runtime::get().fail("broken expectation: the host's object does not answer QueryInterface for " +
                                std::string(iface.name) + " (" + hresultText(status) + ")");
            if (result != nullptr) *result = FAILED(status) ? status : E_NOINTERFACE;
            return ref;
        }
        ref.object_ = static_cast<T*>(answer);
        return ref;
    }
    HostRef(const HostRef& other) : object_(other.object_) {
        if (object_ != nullptr) unknown()->AddRef();
    }
    HostRef(HostRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    HostRef& operator=(HostRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~HostRef() {
        if (object_ != nullptr) unknown()->Release();
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    ::IUnknown* unknown() const { return reinterpret_cast<::IUnknown*>(object_); }
    T* object_ = nullptr;
};

}  // namespace kavora::standin
