/*
 * Gives the tests the host's side of the COM boundary: calls on objects known only as void
 * pointers, an options object with a hand-laid vtable, and a message loop to wait in. Strings
 * cross the boundary as CoTaskMemAlloc memory that the receiver frees: copyString allocates for
 * the options' getters, and getString frees what a getter gave it. The options object starts with
 * one reference and deletes itself when the last is released.
 */
#include "raw_host.hpp"

#include <objbase.h>

#include <cstring>
#include <cwchar>

namespace kavora::standin::test {

ULONG release(void* object) {
    return static_cast<IUnknown*>(object)->Release();
}

HRESULT query(void* object, const GUID& iid, void** out) {
    return static_cast<IUnknown*>(object)->QueryInterface(iid, out);
}

// A failed call and a null string both come back as "(failed)", so a test cannot tell them apart
// by this result.
std::wstring getString(void* object, int slot) {
    LPWSTR value = nullptr;
    if (FAILED(call(object, slot, &value)) || value == nullptr) return L"(failed)";
    std::wstring text = value;
    CoTaskMemFree(value);
    return text;
}

namespace {

// A null text is a success that yields a null string. Otherwise the size includes the terminator:
// "en-GB" takes (5 + 1) * 2 = 12 bytes.
HRESULT copyString(const wchar_t* text, LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (text == nullptr) return S_OK;
    const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
    *out = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    std::memcpy(*out, text, bytes);
    return S_OK;
}

}  // namespace

struct OptionsSlots {
    static HRESULT STDMETHODCALLTYPE queryInterface(Options* self, REFIID iid, void** out) {
        if (!IsEqualIID(iid, iidEnvironmentOptions) && !IsEqualIID(iid, IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out carries its own reference, which the receiver must release.
        ++self->references_;
        *out = self;
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRef(Options* self) { return ++self->references_; }
    static ULONG STDMETHODCALLTYPE release(Options* self) {
        const ULONG left = --self->references_;
        if (left == 0) delete self;
        return left;
    }
    static HRESULT STDMETHODCALLTYPE getArguments(Options* self, LPWSTR* out) {
        return copyString(self->browserArguments, out);
    }
    static HRESULT STDMETHODCALLTYPE getLanguage(Options* self, LPWSTR* out) { return copyString(self->language, out); }
    static HRESULT STDMETHODCALLTYPE getTarget(Options* self, LPWSTR* out) {
        return copyString(self->targetVersion, out);
    }
    static HRESULT STDMETHODCALLTYPE getSingleSignOn(Options* self, BOOL* out) {
        *out = self->allowSingleSignOn;
        return S_OK;
    }
    // The setters are not called by a runtime.
    static HRESULT STDMETHODCALLTYPE unused(Options*) { return E_NOTIMPL; }

    using Slot = void (*)();
    // The position is the slot number: IUnknown fills 0 to 2, then each getter is followed by its
    // setter, from the arguments at 3 and 4 to single sign-on at 9 and 10. Reordering entries
    // would send calls to the wrong function.
    static inline const Slot vtable[] = {
        reinterpret_cast<Slot>(&queryInterface), reinterpret_cast<Slot>(&addRef),
        reinterpret_cast<Slot>(&release),        reinterpret_cast<Slot>(&getArguments),
        reinterpret_cast<Slot>(&unused),         reinterpret_cast<Slot>(&getLanguage),
        reinterpret_cast<Slot>(&unused),         reinterpret_cast<Slot>(&getTarget),
        reinterpret_cast<Slot>(&unused),         reinterpret_cast<Slot>(&getSingleSignOn),
        reinterpret_cast<Slot>(&unused)};
};

Options::Options() : vtable_(reinterpret_cast<const void* const*>(OptionsSlots::vtable)) {}

void Options::release() {
    OptionsSlots::release(this);
}

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (!done()) {
        const ULONGLONG now = GetTickCount64();
        if (now >= end) return false;
        // Sleeps until input arrives or the remaining time is over; with 10000 ms allowed and 4000
        // gone, at most 6000.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
        MSG message;
        // The queue is emptied before the next wait, because that wait does not wake for messages
        // an earlier peek has already seen.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

}  // namespace kavora::standin::test
