#pragma once
// Binds an object class's implementations to the slots of its served interface, by the method names of the
// facts: plain properties kept in fields, events kept in EventHandlers, and member functions.

#include <windows.h>

#include <string>
#include <string_view>

#include "com_object.hpp"
#include "events.hpp"
#include "text.hpp"

namespace kavora::standin {

template <class C>
class Binder {
public:
    Binder(MethodTable& table, std::string_view iface) : table_(table), iface_(iface) {}

    // The following bindings are methods that `interface` declares (the served one or an ancestor).
    Binder& in(std::string_view iface) {
        iface_ = iface;
        return *this;
    }

    // get_<name>, reading a field.
    template <class T>
    Binder& get(std::string_view name, T C::* field) {
        table_.bind<C, T*>(iface_, "get_" + std::string(name), [field](C& object, T* out) {
            if (out == nullptr) return E_POINTER;
            *out = object.*field;
            return S_OK;
        });
        return *this;
    }
    Binder& get(std::string_view name, std::wstring C::* field) {
        table_.bind<C, LPWSTR*>(iface_, "get_" + std::string(name),
                                [field](C& object, LPWSTR* out) { return returnString(object.*field, out); });
        return *this;
    }

    // get_<name> and put_<name> of a field.
    template <class T>
    Binder& property(std::string_view name, T C::* field) {
        get(name, field);
        table_.bind<C, T>(iface_, "put_" + std::string(name), [field](C& object, T value) {
            object.*field = value;
            return S_OK;
        });
        return *this;
    }
    Binder& property(std::string_view name, std::wstring C::* field) {
        get(name, field);
        table_.bind<C, LPCWSTR>(iface_, "put_" + std::string(name), [field](C& object, LPCWSTR value) {
            object.*field = value == nullptr ? L"" : value;
            return S_OK;
        });
        return *this;
    }

    // add_<name> and remove_<name>.
    template <class Handler>
    Binder& event(std::string_view name, EventHandlers<Handler> C::* handlers) {
        table_.bind<C, Handler*, EventRegistrationToken*>(
            iface_, "add_" + std::string(name), [handlers](C& object, Handler* handler, EventRegistrationToken* token) {
                return (object.*handlers).add(handler, token);
            });
        table_.bind<C, EventRegistrationToken>(
            iface_, "remove_" + std::string(name),
            [handlers](C& object, EventRegistrationToken token) { return (object.*handlers).remove(token); });
        return *this;
    }

    // A member function HRESULT (C::*)(Args...).
    template <auto Member>
    Binder& method(std::string_view name) {
        table_.bind<Member>(iface_, name);
        return *this;
    }

private:
    MethodTable& table_;
    std::string_view iface_;
};

}  // namespace kavora::standin
