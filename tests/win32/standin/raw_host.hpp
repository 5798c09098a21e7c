#pragma once
// A minimal WebView2 host for the stand-in's own tests, written by hand from the facts (IIDs and slot numbers
// typed here, not taken from the generated tables), so that the tables are checked against an independent
// reading: raw slot calls on the runtime's objects, and host objects whose Invoke sits at slot 3.

#include <windows.h>

#include <atomic>
#include <functional>
#include <string>

namespace kavora::standin::test {

// IIDs from the facts.
inline constexpr GUID iidEnvironment = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
inline constexpr GUID iidController = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
inline constexpr GUID iidController2 = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
inline constexpr GUID iidController3 = {0xf9614724, 0x5d2b, 0x41dc, {0xae, 0xf7, 0x73, 0xd6, 0x2b, 0x51, 0x54, 0x3b}};
inline constexpr GUID iidWebView = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
inline constexpr GUID iidWebView2 = {0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
inline constexpr GUID iidEnvironmentOptions = {
    0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
inline constexpr GUID iidEnvironmentCompleted = {
    0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
inline constexpr GUID iidControllerCompleted = {
    0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
inline constexpr GUID iidNavigationStartingHandler = {
    0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
inline constexpr GUID iidNavigationCompletedHandler = {
    0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
inline constexpr GUID iidSourceChangedHandler = {
    0x3c067f9f, 0x5388, 0x4772, {0x8b, 0x48, 0x79, 0xf7, 0xef, 0x1a, 0xb3, 0x7c}};
inline constexpr GUID iidContentLoadingHandler = {
    0x364471e7, 0xf2be, 0x4910, {0xbd, 0xba, 0xd7, 0x20, 0x77, 0xd5, 0x1c, 0x4b}};
inline constexpr GUID iidDocumentTitleChangedHandler = {
    0xf5f2b923, 0x953e, 0x4042, {0x9f, 0x95, 0xf3, 0xa1, 0x18, 0xe1, 0xaf, 0xd4}};
inline constexpr GUID iidWebResourceRequestedHandler = {
    0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
inline constexpr GUID iidWebMessageReceivedHandler = {
    0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
inline constexpr GUID iidPermissionRequestedHandler = {
    0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
inline constexpr GUID iidProcessFailedHandler = {
    0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
inline constexpr GUID iidNewWindowRequestedHandler = {
    0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};

// Slot `slot` of a COM object, called with these arguments.
template <class... A>
HRESULT call(void* object, int slot, A... args) {
    using Function = HRESULT(STDMETHODCALLTYPE*)(void*, A...);
    return reinterpret_cast<Function>((*static_cast<void***>(object))[slot])(object, args...);
}
ULONG release(void* object);
// QueryInterface, the pointer it gave in *out.
HRESULT query(void* object, const GUID& iid, void** out);
// A string from an LPWSTR* getter at `slot`, freed with CoTaskMemFree.
std::wstring getString(void* object, int slot);

// A host object that answers QueryInterface for one IID (and IUnknown), with `Invoke` at slot 3.
template <class... A>
class HostObject {
public:
    using Invoke = std::function<HRESULT(A...)>;
    // Starts with one reference, the caller's.
    static HostObject* make(const GUID& iid, Invoke invoke) { return new HostObject(iid, std::move(invoke)); }
    void* com() { return this; }
    ULONG references() const { return references_; }
    void release() { releaseThunk(this); }

private:
    HostObject(const GUID& iid, Invoke invoke) : vtable_(vtable), iid_(iid), invoke_(std::move(invoke)) {}
    static HRESULT STDMETHODCALLTYPE queryInterfaceThunk(HostObject* self, REFIID iid, void** out) {
        if (!IsEqualIID(iid, self->iid_) && !IsEqualIID(iid, IID_IUnknown)) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        ++self->references_;
        *out = self;
        return S_OK;
    }
    static ULONG STDMETHODCALLTYPE addRefThunk(HostObject* self) { return ++self->references_; }
    static ULONG STDMETHODCALLTYPE releaseThunk(HostObject* self) {
        const ULONG left = --self->references_;
        if (left == 0) delete self;
        return left;
    }
    static HRESULT STDMETHODCALLTYPE invokeThunk(HostObject* self, A... args) { return self->invoke_(args...); }
    using Slot = void (*)();
    static inline const Slot vtable[] = {reinterpret_cast<Slot>(&queryInterfaceThunk),
                                         reinterpret_cast<Slot>(&addRefThunk), reinterpret_cast<Slot>(&releaseThunk),
                                         reinterpret_cast<Slot>(&invokeThunk)};

    const Slot* vtable_;  // first: a pointer to the object is its COM pointer
    GUID iid_;
    Invoke invoke_;
    std::atomic<ULONG> references_{1};
};

// Completion handlers take (HRESULT, result); event handlers (sender, args).
using CompletionHandler = HostObject<HRESULT, void*>;
using EventHandler = HostObject<void*, void*>;

// The host's ICoreWebView2EnvironmentOptions: slots 3..10, string getters hand out CoTaskMemAlloc copies.
class Options {
    const void* const* vtable_;  // first: a pointer to the object is its COM pointer

public:
    static Options* make() { return new Options(); }
    void* com() { return this; }
    void release();
    const wchar_t* browserArguments = L"--a-flag";
    const wchar_t* language = L"en-GB";
    const wchar_t* targetVersion = L"99.0.1150.38";
    BOOL allowSingleSignOn = TRUE;

private:
    Options();
    std::atomic<ULONG> references_{1};
    friend struct OptionsSlots;
};

// Handles the thread's messages until `done` holds or `timeoutMs` passed; whether `done` holds.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);

}  // namespace kavora::standin::test
