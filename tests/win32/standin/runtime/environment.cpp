/*
 * Serves the host's calls on the environment object, making controllers asynchronously and web
 * resource responses at once. A controller request is checked when it comes in and finished in a
 * task posted to the runtime, which then calls the host's completion handler. A response is filled
 * from the arguments and its reference passes to the caller.
 */
#include "environment.hpp"

#include "binder.hpp"
#include "controller.hpp"
#include "event_args.hpp"
#include "host_ref.hpp"
#include "runtime.hpp"
#include "text.hpp"

namespace kavora::standin {

Environment::Environment() : ComObject("Environment", table()) {}

// Built by the lambda on the first call and kept for the life of the process, so the instances
// share one table.
const MethodTable& Environment::table() {
    static const MethodTable table = [] {
        MethodTable t(abi::Interface::ICoreWebView2Environment8);
        Binder<Environment>(t, "ICoreWebView2Environment")
            .method<&Environment::createController>("CreateCoreWebView2Controller")
            .method<&Environment::createWebResourceResponse>("CreateWebResourceResponse")
            .method<&Environment::browserVersionString>("get_BrowserVersionString")
            .event("NewBrowserVersionAvailable", &Environment::newBrowserVersionAvailable);
        return t;
    }();
    return table;
}

// S_OK here means only that the request was queued; the outcome reaches the host through the
// completion handler.
HRESULT Environment::createController(HWND parent,
                                      abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    Runtime::get().log("call CreateCoreWebView2Controller parent=" + hexHandle(parent));
    if (handler == nullptr) return E_POINTER;
    if (parent == nullptr || !IsWindow(parent)) return E_INVALIDARG;
    HRESULT status = S_OK;
    auto completion = HostRef<abi::ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::query(handler, &status);
    if (!completion) return status;
    // The task holds its own references to the environment and the handler, since the host may
    // release both before it runs.
    Runtime::get().post([self = Ref<Environment>::share(this), parent, completion] {
        // The parent can be destroyed between the call and this task, so it is tested again; the
        // handler then gets an error and no controller.
        if (!IsWindow(parent)) {
            Runtime::get().log("controller-failed parent window gone");
            abi::host::Invoke(completion.get(), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr);
            return;
        }
        auto controller = make<Controller>(*self, parent);
        Runtime::get().log("controller-created parent=" + hexHandle(parent));
        abi::host::Invoke(completion.get(), S_OK, controller->as<abi::ICoreWebView2Controller>());
    });
    return S_OK;
}

HRESULT Environment::createWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                                               abi::ICoreWebView2WebResourceResponse** response) {
    if (response == nullptr) return E_POINTER;
    auto created = make<WebResourceResponse>();
    created->content = StreamRef(content);
    created->statusCode = statusCode;
    // A null phrase becomes an empty one and replaces the default "OK".
    created->reasonPhrase = reasonPhrase == nullptr ? L"" : reasonPhrase;
    // With null headers the response keeps the empty list it was created with.
    if (headers != nullptr) created->headers->headers = Headers::parse(headers);
    Runtime::get().log("call CreateWebResourceResponse status=" + std::to_string(statusCode) +
                       " reason=" + utf8(created->reasonPhrase) +
                       " headers=" + std::to_string(created->headers->headers.entries.size()));
    *response = created.detachAs<abi::ICoreWebView2WebResourceResponse>();
    return S_OK;
}

HRESULT Environment::browserVersionString(LPWSTR* version) {
    return returnString(browserVersion, version);
}

}  // namespace kavora::standin
