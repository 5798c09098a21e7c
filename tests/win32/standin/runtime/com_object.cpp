#include "com_object.hpp"

#include <map>
#include <mutex>

#include "runtime.hpp"

namespace kavora::standin {
namespace {

// Objects alive, by kind: the leak report and DllCanUnloadNow read it.
std::mutex liveMutex;
// The keys are views, so the text of a kind must outlive its entry here.
std::map<std::string_view, int> live;

const abi::InterfaceInfo* parentOf(const abi::InterfaceInfo& iface) {
    return iface.parent < 0 ? nullptr : &abi::info(static_cast<abi::Interface>(iface.parent));
}

}  // namespace

MethodTable::MethodTable(abi::Interface served)
    : served_(served), slots_(static_cast<std::size_t>(abi::info(served).vtableSlots)) {}

// Climbs from the served interface through its parents until the name matches, then takes the slot
// from that interface's own methods. Placing a method twice keeps the later implementation. An
// unknown interface or method falls out of the loop and is reported.
void MethodTable::place(std::string_view iface, std::string_view method, std::any implementation) {
    for (const auto* i = &abi::info(served_); i != nullptr; i = parentOf(*i)) {
        if (i->name != iface) continue;
        for (int m = 0; m < i->methodCount; ++m) {
            if (i->methods[m].name == method) {
                slots_[static_cast<std::size_t>(i->methods[m].slot)] = std::move(implementation);
                return;
            }
        }
    }
    Runtime::get().fail("broken expectation: the stand-in implements " + std::string(iface) +
                        "::" + std::string(method) + ", which " + std::string(abi::info(served_).name) +
                        " does not have in the facts");
}

// Only the address of the table is kept, so it must outlive the object. The back pointer in iface_
// is how the thunks find the object again.
ComObject::ComObject(std::string_view kind, const MethodTable& methods)
    : iface_{abi::vtable(methods.served()), this}, methods_(&methods), kind_(kind) {
    std::lock_guard lock(liveMutex);
    ++live[kind_];
}

ComObject::~ComObject() {
    std::lock_guard lock(liveMutex);
    // Dropping the entry at zero keeps finished kinds out of the leak report.
    if (--live[kind_] == 0) live.erase(kind_);
}

ULONG ComObject::release() {
    // The count is held in a local because no member may be read after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT ComObject::queryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    bool served = IsEqualIID(iid, IID_IUnknown);
    // Ancestors are accepted too, and all of them get the same pointer: a derived COM interface's
    // vtable begins with its parent's slots.
    for (const auto* i = &abi::info(methods_->served()); i != nullptr && !served; i = parentOf(*i))
        served = IsEqualIID(iid, i->iid);
    if (!served) {
        // A GUID in text form has 38 characters, 39 with the terminator, and is plain ASCII, so
        // narrowing it below loses nothing.
        wchar_t text[40] = L"";
        StringFromGUID2(iid, text, 40);
        std::string shownIid;
        for (const wchar_t* c = text; *c != 0; ++c) shownIid += static_cast<char>(*c);
        Runtime::get().log("query-interface " + std::string(kind_) + " refused " + shownIid);
        return E_NOINTERFACE;
    }
    addRef();
    *out = &iface_;
    return S_OK;
}

// Searches only the methods that declaredBy itself declares; a slot belonging to a parent would be
// shown as "?".
HRESULT unexpectedCall(abi::Interface declaredBy, int slot, bool signatureDiffers) {
    const auto& iface = abi::info(declaredBy);
    std::string method = "?";
    for (int m = 0; m < iface.methodCount; ++m)
        if (iface.methods[m].slot == slot) method = iface.methods[m].name;
    Runtime::get().fail("unexpected call " + std::string(iface.name) + "::" + method + " (slot " +
                        std::to_string(slot) + ")" +
                        (signatureDiffers ? ": the implementation's signature differs from the facts" : ""));
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE queryInterfaceThunk(ComInterface* self, REFIID iid, void** out) {
    return self->owner->queryInterface(iid, out);
}

ULONG STDMETHODCALLTYPE addRefThunk(ComInterface* self) {
    return self->owner->addRef();
}

ULONG STDMETHODCALLTYPE releaseThunk(ComInterface* self) {
    return self->owner->release();
}

int liveObjects() {
    std::lock_guard lock(liveMutex);
    int count = 0;
    for (const auto& [kind, number] : live) count += number;
    return count;
}

// Each line is a kind and its count, such as "Controller 2" for two live objects of that kind,
// sorted by kind because the map is.
std::vector<std::string> liveObjectReport() {
    std::lock_guard lock(liveMutex);
    std::vector<std::string> lines;
    for (const auto& [kind, number] : live) lines.push_back(std::string(kind) + " " + std::to_string(number));
    return lines;
}

}  // namespace kavora::standin
