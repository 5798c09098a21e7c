#pragma once
// The stand-in's COM objects. Each object serves one interface (with its ancestors) through the vtable generated
// for it from the facts; every slot of that vtable dispatches by slot number to the implementation bound to that
// slot in the object's MethodTable. A slot with no implementation, or with one whose signature is not the one
// the facts give, is an unexpected call: reported, recorded, answered with E_NOTIMPL.

#include <windows.h>

#include <any>
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "standin_abi.hpp"

namespace kavora::standin {

class ComObject;

// What a COM pointer to a stand-in object points at: the vtable pointer, then the object it belongs to.
struct ComInterface {
    const abi::Slot* vtable;
    ComObject* owner;
};

// The implementations of one served interface's slots. Built once per object class.
class MethodTable {
public:
    explicit MethodTable(abi::Interface served);

    abi::Interface served() const { return served_; }
    // The implementation bound to `slot`: a std::function<HRESULT(ComObject&, Args...)>, or empty.
    const std::any& at(int slot) const { return slots_[static_cast<std::size_t>(slot)]; }

    // Binds `function` (HRESULT(Class&, Args...)) to the method `method` that the served interface or one of its
    // ancestors, named `iface`, declares. A name the facts do not have there is recorded as a failure.
    template <class Class, class... Args>
    void bind(std::string_view iface, std::string_view method,
              std::type_identity_t<std::function<HRESULT(Class&, Args...)>> function) {
        std::function<HRESULT(ComObject&, Args...)> erased = [function](ComObject& object, Args... args) {
            return function(static_cast<Class&>(object), args...);
        };
        place(iface, method, std::any(std::move(erased)));
    }

    // Binds a member function HRESULT (Class::*)(Args...).
    template <auto Member>
    void bind(std::string_view iface, std::string_view method) {
        bindMember(iface, method, Member);
    }

private:
    template <class Class, class... Args>
    void bindMember(std::string_view iface, std::string_view method, HRESULT (Class::*member)(Args...)) {
        bind<Class, Args...>(iface, method,
                             [member](Class& object, Args... args) { return (object.*member)(args...); });
    }
    void place(std::string_view iface, std::string_view method, std::any implementation);

    abi::Interface served_;
    std::vector<std::any> slots_;
};

class ComObject {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    // The COM pointer of this object, as the served interface or any of its ancestors.
    template <class T>
    T* as() {
        return reinterpret_cast<T*>(&iface_);
    }

    ULONG addRef() { return ++references_; }
    ULONG release();
    HRESULT queryInterface(REFIID iid, void** out);

    const MethodTable& methods() const { return *methods_; }

protected:
    // `kind` names the class in the log and the leak report. The object starts with one reference.
    ComObject(std::string_view kind, const MethodTable& methods);
    virtual ~ComObject();

private:
    ComInterface iface_;
    const MethodTable* methods_;
    std::string_view kind_;
    std::atomic<ULONG> references_{1};
};

// A counted reference to a stand-in object.
template <class T>
class Ref {
public:
    Ref() = default;
    // Takes over the reference `object` carries (as a new object's first one).
    static Ref adopt(T* object) {
        Ref ref;
        ref.object_ = object;
        return ref;
    }
    // Adds a reference of its own.
    static Ref share(T* object) {
        if (object != nullptr) object->addRef();
        return adopt(object);
    }
    Ref(const Ref& other) : object_(other.object_) {
        if (object_ != nullptr) object_->addRef();
    }
    Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    Ref& operator=(Ref other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~Ref() {
        if (object_ != nullptr) object_->release();
    }
    T* get() const { return object_; }
    T* operator->() const { return object_; }
    T& operator*() const { return *object_; }
    explicit operator bool() const { return object_ != nullptr; }
    // Hands out a new reference as the COM pointer of interface I.
    template <class I>
    I* detachAs() {
        return std::exchange(object_, nullptr)->template as<I>();
    }

private:
    T* object_ = nullptr;
};

// Makes a new object (one reference, held by the result).
template <class T, class... A>
Ref<T> make(A&&... args) {
    return Ref<T>::adopt(new T(std::forward<A>(args)...));
}

// The stand-in object behind a COM pointer the host passes back, or nullptr when it is not one of ours (a host
// passing its own implementation where the runtime expects one of the runtime's objects).
template <class T>
T* ownObject(const void* pointer, abi::Interface served) {
    if (pointer == nullptr) return nullptr;
    const auto* com = static_cast<const ComInterface*>(pointer);
    if (abi::vtable(served) == nullptr || com->vtable != abi::vtable(served)) return nullptr;
    return static_cast<T*>(com->owner);
}

// Reports an unexpected call (no implementation, or one of another signature) and answers E_NOTIMPL.
HRESULT unexpectedCall(abi::Interface declaredBy, int slot, bool signatureDiffers);

template <class... Args>
HRESULT dispatch(ComInterface* self, abi::Interface declaredBy, int slot, Args... args) {
    ComObject& object = *self->owner;
    const std::any& entry = object.methods().at(slot);
    if (const auto* function = std::any_cast<std::function<HRESULT(ComObject&, Args...)>>(&entry))
        return (*function)(object, args...);
    return unexpectedCall(declaredBy, slot, entry.has_value());
}

HRESULT STDMETHODCALLTYPE queryInterfaceThunk(ComInterface* self, REFIID iid, void** out);
ULONG STDMETHODCALLTYPE addRefThunk(ComInterface* self);
ULONG STDMETHODCALLTYPE releaseThunk(ComInterface* self);

// The number of stand-in objects alive, and a line per kind ("Controller 1") for the leak report.
int liveObjects();
std::vector<std::string> liveObjectReport();

}  // namespace kavora::standin
