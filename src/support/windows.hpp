#pragma once
// Owners for Windows handles, loaded libraries and the thread's COM apartment.

#include <windows.h>
#include <objbase.h>

#include <expected>
#include <utility>

#include "support/unique_handle.hpp"

namespace kavora::support {

inline HANDLE invalidHandleValue() {
    return INVALID_HANDLE_VALUE;
}

// A file handle as CreateFileW returns it: INVALID_HANDLE_VALUE, not null, is "none".
using FileHandle = UniqueHandle<HANDLE, CloseHandle, invalidHandleValue>;
// A handle whose "none" is null (processes, threads, events).
using KernelHandle = UniqueHandle<HANDLE, CloseHandle, nullptr>;
// A library from LoadLibraryW: the functions taken from it stay valid as long as the owner lives.
using LoadedLibrary = UniquePtr<HINSTANCE__, FreeLibrary>;
// Memory that a system function allocated with LocalAlloc and handed over.
template <class T>
using LocalPtr = UniquePtr<T, LocalFree>;

// The calling thread's membership in a COM apartment: CoUninitialize when it goes, once for each successful
// CoInitializeEx. Objects of the apartment must be released before it.
class ComApartment {
public:
    // Joins (or creates) an apartment of the kind `flags` asks for. Error: CoInitializeEx's result (for example
    // RPC_E_CHANGED_MODE when the thread is in an apartment of the other kind).
    static std::expected<ComApartment, HRESULT> enter(DWORD flags) {
        const HRESULT result = CoInitializeEx(nullptr, flags);
        if (FAILED(result)) return std::unexpected(result);
        ComApartment apartment;
        apartment.entered_ = true;
        return apartment;
    }

    ComApartment() = default;
    ComApartment(ComApartment&& other) noexcept : entered_(std::exchange(other.entered_, false)) {}
    ComApartment& operator=(ComApartment&& other) noexcept {
        std::swap(entered_, other.entered_);
        return *this;
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment() {
        if (entered_) CoUninitialize();
    }

private:
    bool entered_ = false;
};

}  // namespace kavora::support
