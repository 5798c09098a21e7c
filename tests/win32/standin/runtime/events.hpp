#pragma once
// The handlers the host added for one event (add_X / remove_X), each asked for the handler IID of the facts.

#include <windows.h>

#include <utility>
#include <vector>

#include "host_ref.hpp"
#include "standin_abi.hpp"

namespace kavora::standin {

// Tokens are unique across all events of the process, as a host may keep them in one place.
inline INT64 nextEventToken() {
    static INT64 next = 0;
    return ++next;
}

template <class Handler>
class EventHandlers {
public:
    HRESULT add(Handler* handler, EventRegistrationToken* token) {
        if (handler == nullptr || token == nullptr) return E_POINTER;
        HRESULT status = S_OK;
        auto ref = HostRef<Handler>::query(handler, &status);
        if (!ref) return status;
        token->value = nextEventToken();
        handlers_.emplace_back(token->value, std::move(ref));
        return S_OK;
    }

    HRESULT remove(EventRegistrationToken token) {
        std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
        return S_OK;
    }

    std::size_t size() const { return handlers_.size(); }

    // Calls Invoke of every handler, in the order they were added. A handler added or removed meanwhile
    // changes the next event, not this one.
    template <class... A>
    void fire(A... args) const {
        const auto handlers = handlers_;
        for (const auto& [token, handler] : handlers) abi::host::Invoke(handler.get(), args...);
    }

private:
    std::vector<std::pair<INT64, HostRef<Handler>>> handlers_;
};

}  // namespace kavora::standin
