#include "event_args.hpp"

#include "binder.hpp"
#include "runtime.hpp"
#include "text.hpp"

namespace kavora::standin {

using abi::Interface;

// ---- Deferral

Deferral::Deferral() : ComObject("Deferral", table()) {}

// Runs when the last reference goes. The event arguments hold one too, so a host that drops its
// pointer without Complete is reported once the arguments have let go as well.
Deferral::~Deferral() {
    if (!completed) Runtime::get().fail("broken expectation: a deferral was released without Complete");
}

// The static is filled by the lambda on the first call and reused afterwards; the other tables
// below are built the same way.
const MethodTable& Deferral::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2Deferral);
        Binder<Deferral>(t, "ICoreWebView2Deferral").method<&Deferral::complete>("Complete");
        return t;
    }();
    return table;
}

// Marks the deferral done and posts the waiting continuation, if there is one. When Complete comes
// before then(), nothing is posted here, and then() finds nothing pending and runs its step
// directly.
HRESULT Deferral::complete() {
    // A second call is reported as a failed expectation and leaves the continuation alone, so the
    // held-up step cannot run twice.
    if (completed) {
        Runtime::get().fail("broken expectation: a deferral was completed twice");
        return E_UNEXPECTED;
    }
    completed = true;
    Runtime::get().log("deferral completed");
    // The exchange empties the member as the function moves to the queue, so the deferral no
    // longer keeps alive whatever the function captured, which may include the arguments that own
    // this deferral.
    if (onComplete) Runtime::get().post(std::exchange(onComplete, nullptr));
    return S_OK;
}

// Creates the deferral on first use. Later calls hand out the same object, so one Complete covers
// all the pointers taken from these arguments.
HRESULT Deferrable::getDeferral(abi::ICoreWebView2Deferral** out) {
    if (out == nullptr) return E_POINTER;
    if (!deferral) deferral = make<Deferral>();
    *out = Ref<Deferral>(deferral).detachAs<abi::ICoreWebView2Deferral>();
    Runtime::get().log("deferral taken");
    return S_OK;
}

// To be called after the host's handlers have run, because it looks once at whether a deferral is
// pending. There is one slot: a second call while pending replaces the earlier continuation.
void Deferrable::then(std::function<void()> next) {
    if (pending())
        deferral->onComplete = std::move(next);
    else
        next();
}

// ---- Headers

namespace {

// Ordinal comparison that ignores case (the TRUE), independent of the user's locale:
// "content-type" equals "Content-Type". The lengths are passed because a view need not end in a
// null character.
bool sameName(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

// Returns a view into the caller's text, so it must not outlive that text.
std::wstring_view trimmed(std::wstring_view text) {
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) text.remove_prefix(1);
    // The carriage return is dropped at the end only: it is what remains of a CRLF after splitting
    // at the line feed.
    while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\r'))
        text.remove_suffix(1);
    return text;
}

}  // namespace

// Gives the first match when a name occurs more than once. The pointer goes into the entries and
// is valid only until they are changed.
const std::wstring* Headers::find(LPCWSTR name) const {
    for (const auto& [key, value] : entries)
        if (sameName(key, name)) return &value;
    return nullptr;
}

// A missing header is an error result, and the output is then left untouched; use contains() to
// ask without an error.
HRESULT Headers::getHeader(LPCWSTR name, LPWSTR* value) const {
    if (name == nullptr || value == nullptr) return E_POINTER;
    const std::wstring* found = find(name);
    if (found == nullptr) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    return returnString(*found, value);
}

HRESULT Headers::contains(LPCWSTR name, BOOL* result) const {
    if (name == nullptr || result == nullptr) return E_POINTER;
    *result = find(name) != nullptr;
    return S_OK;
}

// Splits at line feeds, then at the first colon of each line. "A: 1\r\nbad\nHost: a:80" gives (A,
// 1) and (Host, a:80): "bad" has no colon and is skipped, and the second colon stays in the value.
Headers Headers::parse(std::wstring_view text) {
    Headers headers;
    while (!text.empty()) {
        const std::size_t end = text.find(L'\n');
        const std::wstring_view line = text.substr(0, end);
        // Without a further line feed the rest of the text is the last line, and removing all of
        // it ends the loop; otherwise the line feed goes too, hence the + 1.
        text.remove_prefix(end == std::wstring_view::npos ? text.size() : end + 1);
        const std::size_t colon = line.find(L':');
        if (colon == std::wstring_view::npos) continue;
        // The views are copied into strings here, so the result does not depend on the parsed
        // text.
        headers.entries.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    }
    return headers;
}

// Every entry ends in a bare line feed, the last one included; no entries give an empty string.
std::string Headers::text() const {
    std::string text;
    for (const auto& [name, value] : entries) text += utf8(name) + ": " + utf8(value) + "\n";
    return text;
}

RequestHeaders::RequestHeaders() : ComObject("HttpRequestHeaders", table()) {}

// The entries are lambdas because the work is done by the nested Headers value, which the response
// headers use as well.
const MethodTable& RequestHeaders::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2HttpRequestHeaders);
        t.bind<RequestHeaders, LPCWSTR, LPWSTR*>(
            "ICoreWebView2HttpRequestHeaders", "GetHeader",
            [](RequestHeaders& self, LPCWSTR name, LPWSTR* value) { return self.headers.getHeader(name, value); });
        t.bind<RequestHeaders, LPCWSTR, BOOL*>(
            "ICoreWebView2HttpRequestHeaders", "Contains",
            [](RequestHeaders& self, LPCWSTR name, BOOL* result) { return self.headers.contains(name, result); });
        t.bind<RequestHeaders, LPCWSTR, LPCWSTR>(
            "ICoreWebView2HttpRequestHeaders", "SetHeader", [](RequestHeaders& self, LPCWSTR name, LPCWSTR value) {
                if (name == nullptr || value == nullptr) return E_POINTER;
                // Setting replaces all entries of that name, whatever their case, and puts the new
                // one at the end: with A and B present, setting "a" leaves B, a.
                std::erase_if(self.headers.entries, [&](const auto& entry) { return sameName(entry.first, name); });
                self.headers.entries.emplace_back(name, value);
                return S_OK;
            });
        t.bind<RequestHeaders, LPCWSTR>(
            "ICoreWebView2HttpRequestHeaders", "RemoveHeader", [](RequestHeaders& self, LPCWSTR name) {
                if (name == nullptr) return E_POINTER;
                // Removing a name that is not there also succeeds.
                std::erase_if(self.headers.entries, [&](const auto& entry) { return sameName(entry.first, name); });
                return S_OK;
            });
        return t;
    }();
    return table;
}

ResponseHeaders::ResponseHeaders() : ComObject("HttpResponseHeaders", table()) {}

// Unlike the request headers, these have no set or remove: the host can append and look up.
const MethodTable& ResponseHeaders::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2HttpResponseHeaders);
        t.bind<ResponseHeaders, LPCWSTR, LPCWSTR>("ICoreWebView2HttpResponseHeaders", "AppendHeader",
                                                  [](ResponseHeaders& self, LPCWSTR name, LPCWSTR value) {
                                                      if (name == nullptr || value == nullptr) return E_POINTER;
                                                      // Appending keeps earlier entries of the same name,
                                                      // as repeated response headers need. GetHeader still
                                                      // answers with the first one.
                                                      self.headers.entries.emplace_back(name, value);
                                                      return S_OK;
                                                  });
        t.bind<ResponseHeaders, LPCWSTR, BOOL*>(
            "ICoreWebView2HttpResponseHeaders", "Contains",
            [](ResponseHeaders& self, LPCWSTR name, BOOL* result) { return self.headers.contains(name, result); });
        t.bind<ResponseHeaders, LPCWSTR, LPWSTR*>(
            "ICoreWebView2HttpResponseHeaders", "GetHeader",
            [](ResponseHeaders& self, LPCWSTR name, LPWSTR* value) { return self.headers.getHeader(name, value); });
        return t;
    }();
    return table;
}

// ---- Streams, requests, responses

HRESULT StreamRef::give(IStream** out) const {
    // Having no stream is not an error: the caller gets null and S_OK.
    if (out == nullptr) return E_POINTER;
    *out = stream_;
    // This reference belongs to the caller, who must release it; the holder keeps its own.
    if (stream_ != nullptr) stream_->AddRef();
    return S_OK;
}

// Reads in blocks until the stream has nothing more. With full reads, 20000 bytes arrive as 8192,
// 8192 and 3616, and a fourth read of 0 ends the loop. The stream's position moves along, so a
// second call does not return the same bytes unless someone seeks back.
std::string StreamRef::readAll() const {
    std::string content;
    if (stream_ == nullptr) return content;
    char buffer[8192];
    for (;;) {
        // Reset before each read, so that a call which fails without setting the count adds
        // nothing.
        ULONG read = 0;
        const HRESULT status = stream_->Read(buffer, sizeof buffer, &read);
        content.append(buffer, read);
        // A short read does not end the loop, since a stream may deliver less than was asked for.
        // On failure the content read so far is returned and the error is not passed on.
        if (FAILED(status) || read == 0) break;
    }
    return content;
}

namespace {

// Binds the content getter and setter for a class C that keeps its stream in the given field, so
// requests and responses share the code.
template <class C>
void bindStream(MethodTable& t, std::string_view iface, StreamRef C::* field) {
    t.bind<C, IStream**>(iface, "get_Content", [field](C& self, IStream** out) { return (self.*field).give(out); });
    t.bind<C, IStream*>(iface, "put_Content", [field](C& self, IStream* stream) {
        // The new stream is referenced before the old one is released, so putting the same stream
        // again does not destroy it. Null clears the content.
        self.*field = StreamRef(stream);
        return S_OK;
    });
}

template <class C, class H, class I>
void bindHeaders(MethodTable& t, std::string_view iface, std::string_view getter, Ref<H> C::* field) {
    t.bind<C, I**>(iface, getter, [field](C& self, I** out) {
        if (out == nullptr) return E_POINTER;
        *out = Ref<H>(self.*field).template detachAs<I>();
        return S_OK;
    });
}

}  // namespace

// The headers object is made along with the request, so get_Headers has something to hand out
// before anyone fills it.
WebResourceRequest::WebResourceRequest() : ComObject("WebResourceRequest", table()), headers(make<RequestHeaders>()) {}

const MethodTable& WebResourceRequest::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2WebResourceRequest);
        Binder<WebResourceRequest>(t, "ICoreWebView2WebResourceRequest")
            .property("Uri", &WebResourceRequest::uri)
            .property("Method", &WebResourceRequest::method);
        bindStream(t, "ICoreWebView2WebResourceRequest", &WebResourceRequest::content);
        bindHeaders<WebResourceRequest, RequestHeaders, abi::ICoreWebView2HttpRequestHeaders>(
            t, "ICoreWebView2WebResourceRequest", "get_Headers", &WebResourceRequest::headers);
        return t;
    }();
    return table;
}

WebResourceResponse::WebResourceResponse()
    : ComObject("WebResourceResponse", table()), headers(make<ResponseHeaders>()) {}

// Status and reason can be read and written by the host after creation, so whoever uses the
// response should read them when needed rather than early.
const MethodTable& WebResourceResponse::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2WebResourceResponse);
        Binder<WebResourceResponse>(t, "ICoreWebView2WebResourceResponse")
            .property("StatusCode", &WebResourceResponse::statusCode)
            .property("ReasonPhrase", &WebResourceResponse::reasonPhrase);
        bindStream(t, "ICoreWebView2WebResourceResponse", &WebResourceResponse::content);
        bindHeaders<WebResourceResponse, ResponseHeaders, abi::ICoreWebView2HttpResponseHeaders>(
            t, "ICoreWebView2WebResourceResponse", "get_Headers", &WebResourceResponse::headers);
        return t;
    }();
    return table;
}

WebResourceRequestedArgs::WebResourceRequestedArgs() : ComObject("WebResourceRequestedEventArgs", table()) {}

// The context and the request are for the host to read; its answer is the response, set directly
// or later under a deferral.
const MethodTable& WebResourceRequestedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2WebResourceRequestedEventArgs);
        constexpr std::string_view i = "ICoreWebView2WebResourceRequestedEventArgs";
        Binder<WebResourceRequestedArgs>(t, i).get("ResourceContext", &WebResourceRequestedArgs::context);
        t.bind<WebResourceRequestedArgs, abi::ICoreWebView2WebResourceRequest**>(
            i, "get_Request", [](WebResourceRequestedArgs& self, abi::ICoreWebView2WebResourceRequest** out) {
                if (out == nullptr) return E_POINTER;
                *out = Ref<WebResourceRequest>(self.request).detachAs<abi::ICoreWebView2WebResourceRequest>();
                return S_OK;
            });
        // Until the host sets a response there is none: the request would go on to the network.
        t.bind<WebResourceRequestedArgs, abi::ICoreWebView2WebResourceResponse**>(
            i, "get_Response", [](WebResourceRequestedArgs& self, abi::ICoreWebView2WebResourceResponse** out) {
                // Null with S_OK is the normal answer here, so the host must test the pointer
                // before using it.
                if (out == nullptr) return E_POINTER;
                *out = self.response
                           ? Ref<WebResourceResponse>(self.response).detachAs<abi::ICoreWebView2WebResourceResponse>()
                           : nullptr;
                return S_OK;
            });
        t.bind<WebResourceRequestedArgs, abi::ICoreWebView2WebResourceResponse*>(
            i, "put_Response", [](WebResourceRequestedArgs& self, abi::ICoreWebView2WebResourceResponse* response) {
                if (response == nullptr) {
                    // Putting null withdraws a response set earlier.
                    self.response = {};
                    return S_OK;
                }
                auto* own = ownObject<WebResourceResponse>(response, Interface::ICoreWebView2WebResourceResponse);
                if (own == nullptr) {
                    Runtime::get().fail(
                        "broken expectation: put_Response with a response the environment did not create");
                    return E_INVALIDARG;
                }
                // Takes a reference of its own, so the host can release its pointer after the
                // call.
                self.response = Ref<WebResourceResponse>::share(own);
                return S_OK;
            });
        // GetDeferral goes through a lambda because getDeferral is inherited from Deferrable, not
        // declared in this class; the other deferrable arguments do the same.
        t.bind<WebResourceRequestedArgs, abi::ICoreWebView2Deferral**>(
            i, "GetDeferral",
            [](WebResourceRequestedArgs& self, abi::ICoreWebView2Deferral** out) { return self.getDeferral(out); });
        return t;
    }();
    return table;
}

// ---- Navigation events

NavigationStartingArgs::NavigationStartingArgs()
    : ComObject("NavigationStartingEventArgs", table()), headers(make<RequestHeaders>()) {}

// The table is made for the second version of the interface, which extends the first. Names are
// registered under the interface that declares them, and in() switches that for the entries after
// it. Cancel is the host's answer, to be read after the handlers have run.
const MethodTable& NavigationStartingArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2NavigationStartingEventArgs2);
        Binder<NavigationStartingArgs>(t, "ICoreWebView2NavigationStartingEventArgs")
            .get("Uri", &NavigationStartingArgs::uri)
            .get("IsUserInitiated", &NavigationStartingArgs::userInitiated)
            .get("IsRedirected", &NavigationStartingArgs::redirected)
            .property("Cancel", &NavigationStartingArgs::cancel)
            .get("NavigationId", &NavigationStartingArgs::navigationId)
            .in("ICoreWebView2NavigationStartingEventArgs2")
            .property("AdditionalAllowedFrameAncestors", &NavigationStartingArgs::additionalAllowedFrameAncestors);
        bindHeaders<NavigationStartingArgs, RequestHeaders, abi::ICoreWebView2HttpRequestHeaders>(
            t, "ICoreWebView2NavigationStartingEventArgs", "get_RequestHeaders", &NavigationStartingArgs::headers);
        return t;
    }();
    return table;
}

NavigationCompletedArgs::NavigationCompletedArgs() : ComObject("NavigationCompletedEventArgs", table()) {}

// Getters only: the navigation is over and the host has nothing to decide. The fields must be
// filled before the event is raised, since they start out as a failure with an unknown status.
const MethodTable& NavigationCompletedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2NavigationCompletedEventArgs);
        Binder<NavigationCompletedArgs>(t, "ICoreWebView2NavigationCompletedEventArgs")
            .get("IsSuccess", &NavigationCompletedArgs::success)
            .get("WebErrorStatus", &NavigationCompletedArgs::status)
            .get("NavigationId", &NavigationCompletedArgs::navigationId);
        return t;
    }();
    return table;
}

ContentLoadingArgs::ContentLoadingArgs() : ComObject("ContentLoadingEventArgs", table()) {}

// The navigation id lets the host match this event with the starting and completed events, so all
// three need the same value.
const MethodTable& ContentLoadingArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2ContentLoadingEventArgs);
        Binder<ContentLoadingArgs>(t, "ICoreWebView2ContentLoadingEventArgs")
            .get("IsErrorPage", &ContentLoadingArgs::errorPage)
            .get("NavigationId", &ContentLoadingArgs::navigationId);
        return t;
    }();
    return table;
}

SourceChangedArgs::SourceChangedArgs() : ComObject("SourceChangedEventArgs", table()) {}

const MethodTable& SourceChangedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2SourceChangedEventArgs);
        Binder<SourceChangedArgs>(t, "ICoreWebView2SourceChangedEventArgs")
            .get("IsNewDocument", &SourceChangedArgs::newDocument);
        return t;
    }();
    return table;
}

// ---- Web messages, new windows, permissions, process failures

WebMessageReceivedArgs::WebMessageReceivedArgs() : ComObject("WebMessageReceivedEventArgs", table()) {}

// The JSON form is there for any message, while the string form depends on what the page posted
// and therefore needs a method that can fail.
const MethodTable& WebMessageReceivedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2WebMessageReceivedEventArgs);
        Binder<WebMessageReceivedArgs>(t, "ICoreWebView2WebMessageReceivedEventArgs")
            .get("Source", &WebMessageReceivedArgs::source)
            .get("WebMessageAsJson", &WebMessageReceivedArgs::json)
            .method<&WebMessageReceivedArgs::tryGetWebMessageAsString>("TryGetWebMessageAsString");
        return t;
    }();
    return table;
}

// Succeeds only for a message posted as a string. An empty string still counts as one, because the
// test is whether the optional is set, not whether it has characters.
HRESULT WebMessageReceivedArgs::tryGetWebMessageAsString(LPWSTR* out) {
    if (out == nullptr) return E_POINTER;
    // The output is cleared as well, so a host that frees the pointer without looking at the
    // result frees null.
    if (!text) {
        *out = nullptr;
        return E_INVALIDARG;
    }
    return returnString(*text, out);
}

NewWindowRequestedArgs::NewWindowRequestedArgs() : ComObject("NewWindowRequestedEventArgs", table()) {}

// Gives back the reference putNewWindow took; the member is a raw pointer, so nothing else does
// it.
NewWindowRequestedArgs::~NewWindowRequestedArgs() {
    if (newWindow != nullptr) newWindow->Release();
}

// Handled and the new window are the host's answers, and GetDeferral lets it give them later, for
// example once it has created another webview.
const MethodTable& NewWindowRequestedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2NewWindowRequestedEventArgs2);
        Binder<NewWindowRequestedArgs>(t, "ICoreWebView2NewWindowRequestedEventArgs")
            .get("Uri", &NewWindowRequestedArgs::uri)
            .method<&NewWindowRequestedArgs::putNewWindow>("put_NewWindow")
            .method<&NewWindowRequestedArgs::getNewWindow>("get_NewWindow")
            .property("Handled", &NewWindowRequestedArgs::handled)
            .get("IsUserInitiated", &NewWindowRequestedArgs::userInitiated)
            .in("ICoreWebView2NewWindowRequestedEventArgs2")
            .get("Name", &NewWindowRequestedArgs::name);
        t.bind<NewWindowRequestedArgs, abi::ICoreWebView2Deferral**>(
            "ICoreWebView2NewWindowRequestedEventArgs", "GetDeferral",
            [](NewWindowRequestedArgs& self, abi::ICoreWebView2Deferral** out) { return self.getDeferral(out); });
        return t;
    }();
    return table;
}

// Keeps a counted reference to the window, or none for null. It is stored as plain IUnknown, since
// reference counting is all that is done with it here.
HRESULT NewWindowRequestedArgs::putNewWindow(abi::ICoreWebView2* window) {
    auto* unknown = reinterpret_cast<::IUnknown*>(window);
    // Adding before releasing matters when the same window is put twice: the other order could
    // drop its last reference.
    if (unknown != nullptr) unknown->AddRef();
    if (newWindow != nullptr) newWindow->Release();
    newWindow = unknown;
    return S_OK;
}

// Gives null and S_OK while no window was put; otherwise the caller owns the added reference.
HRESULT NewWindowRequestedArgs::getNewWindow(abi::ICoreWebView2** out) {
    if (out == nullptr) return E_POINTER;
    if (newWindow != nullptr) newWindow->AddRef();
    *out = reinterpret_cast<abi::ICoreWebView2*>(newWindow);
    return S_OK;
}

PermissionRequestedArgs::PermissionRequestedArgs() : ComObject("PermissionRequestedEventArgs", table()) {}

// State is the one value the host can write. It starts as the default state, so a host that does
// nothing is told apart from one that allows or denies.
const MethodTable& PermissionRequestedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2PermissionRequestedEventArgs);
        Binder<PermissionRequestedArgs>(t, "ICoreWebView2PermissionRequestedEventArgs")
            .get("Uri", &PermissionRequestedArgs::uri)
            .get("PermissionKind", &PermissionRequestedArgs::kind)
            .get("IsUserInitiated", &PermissionRequestedArgs::userInitiated)
            .property("State", &PermissionRequestedArgs::state);
        t.bind<PermissionRequestedArgs, abi::ICoreWebView2Deferral**>(
            "ICoreWebView2PermissionRequestedEventArgs", "GetDeferral",
            [](PermissionRequestedArgs& self, abi::ICoreWebView2Deferral** out) { return self.getDeferral(out); });
        return t;
    }();
    return table;
}

ProcessFailedArgs::ProcessFailedArgs() : ComObject("ProcessFailedEventArgs", table()) {}

// The kind belongs to the first interface version; the entries after in() are registered under the
// second.
const MethodTable& ProcessFailedArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2ProcessFailedEventArgs2);
        Binder<ProcessFailedArgs>(t, "ICoreWebView2ProcessFailedEventArgs")
            .get("ProcessFailedKind", &ProcessFailedArgs::kind)
            .in("ICoreWebView2ProcessFailedEventArgs2")
            .get("Reason", &ProcessFailedArgs::reason)
            .get("ExitCode", &ProcessFailedArgs::exitCode)
            .get("ProcessDescription", &ProcessFailedArgs::processDescription);
        return t;
    }();
    return table;
}

// ---- Downloads

DownloadOperation::DownloadOperation() : ComObject("DownloadOperation", table()) {}

// The getters read the current fields, so a host that keeps the operation sees progress and state
// move on. The path is read-only here; the host chooses it through the starting arguments.
const MethodTable& DownloadOperation::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2DownloadOperation);
        Binder<DownloadOperation>(t, "ICoreWebView2DownloadOperation")
            .event("StateChanged", &DownloadOperation::stateChanged)
            .get("Uri", &DownloadOperation::uri)
            .get("ContentDisposition", &DownloadOperation::contentDisposition)
            .get("MimeType", &DownloadOperation::mimeType)
            .get("TotalBytesToReceive", &DownloadOperation::totalBytes)
            .get("BytesReceived", &DownloadOperation::bytesReceived)
            .get("ResultFilePath", &DownloadOperation::resultFilePath)
            .get("State", &DownloadOperation::state)
            .get("InterruptReason", &DownloadOperation::interruptReason)
            .get("CanResume", &DownloadOperation::canResume)
            .method<&DownloadOperation::cancel>("Cancel");
        return t;
    }();
    return table;
}

// Logs and records the request in every case, then lets the state change follow in a posted task,
// so StateChanged is not raised inside the host's own call.
HRESULT DownloadOperation::cancel() {
    Runtime::get().log("call Cancel download uri=" + utf8(uri));
    Runtime::get().action("cancel-download " + utf8(uri));
    // A finished download stays finished: the call succeeds, but neither the flag nor the state
    // changes and no event follows.
    if (state == abi::COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED) return S_OK;
    // Set at once, while the state still reads as before until the task runs; code that moves the
    // download along can tell from it that the host has cancelled.
    cancelled = true;
    // The shared reference keeps the operation alive until the task has run, even if the host
    // releases it right after cancelling.
    Runtime::get().post([self = Ref<DownloadOperation>::share(this)] {
        self->change(abi::COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                     abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED);
    });
    return S_OK;
}

// Does not check whether the step makes sense from the present state; that is up to the caller.
// Byte counts are not touched, so they have to be set before the call if handlers are to see them.
void DownloadOperation::change(abi::COREWEBVIEW2_DOWNLOAD_STATE newState,
                               abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason) {
    // The fields are updated before the event is raised because handlers receive no values with it
    // and query the operation instead.
    state = newState;
    interruptReason = reason;
    // As the runtime: an interrupted download keeps what arrived so that it can be resumed, unless cancelled.
    canResume = newState == abi::COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED &&
                reason != abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_USER_CANCELED;
    Runtime::get().log("event StateChanged uri=" + utf8(uri) + " state=" + std::to_string(static_cast<int>(state)) +
                       " reason=" + std::to_string(static_cast<int>(reason)));
    // The sender is the operation itself. This event has no argument object, hence the null, which
    // is cast so that it has an interface pointer type.
    stateChanged.fire(as<abi::ICoreWebView2DownloadOperation>(), static_cast<::IUnknown*>(nullptr));
}

DownloadStartingArgs::DownloadStartingArgs() : ComObject("DownloadStartingEventArgs", table()) {}

// Cancel, the path and Handled are the host's decisions and are final only once a deferral, if
// taken, is completed; then() is the way to wait for that.
const MethodTable& DownloadStartingArgs::table() {
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2DownloadStartingEventArgs);
        constexpr std::string_view i = "ICoreWebView2DownloadStartingEventArgs";
        Binder<DownloadStartingArgs>(t, i)
            .property("Cancel", &DownloadStartingArgs::cancel)
            .property("ResultFilePath", &DownloadStartingArgs::resultFilePath)
            .property("Handled", &DownloadStartingArgs::handled);
        t.bind<DownloadStartingArgs, abi::ICoreWebView2DownloadOperation**>(
            i, "get_DownloadOperation", [](DownloadStartingArgs& self, abi::ICoreWebView2DownloadOperation** out) {
                // The operation must be set before the event is raised, as there is no check for a
                // missing one. The host gets a reference to the same object that later reports
                // StateChanged, so it can subscribe from within this event.
                if (out == nullptr) return E_POINTER;
                *out = Ref<DownloadOperation>(self.operation).detachAs<abi::ICoreWebView2DownloadOperation>();
                return S_OK;
            });
        t.bind<DownloadStartingArgs, abi::ICoreWebView2Deferral**>(
            i, "GetDeferral",
            [](DownloadStartingArgs& self, abi::ICoreWebView2Deferral** out) { return self.getDeferral(out); });
        return t;
    }();
    return table;
}

}  // namespace kavora::standin
