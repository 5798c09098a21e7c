#pragma once
// The objects the stand-in hands to the host's event handlers, and the web resource request/response objects.
// Their fields are what the host reads and writes through the served interfaces.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "com_object.hpp"
#include "events.hpp"
#include "standin_abi.hpp"

namespace kavora::standin {

// A held-up event: the stand-in goes on when the host calls Complete.
struct Deferral final : ComObject {
    Deferral();
    ~Deferral() override;
    static const MethodTable& table();
    HRESULT complete();

    bool completed = false;
    // Run (posted) when Complete is called; set by whoever waits.
    std::function<void()> onComplete;
};

// Event arguments that may be deferred.
struct Deferrable {
    Ref<Deferral> deferral;
    HRESULT getDeferral(abi::ICoreWebView2Deferral** out);
    // Whether a deferral was taken and is not completed yet.
    bool pending() const { return deferral && !deferral->completed; }
    // Runs `next` now, or on Complete when the host took a deferral it has not completed.
    void then(std::function<void()> next);
};

// HTTP headers in order; names compare case-insensitively.
struct Headers {
    std::vector<std::pair<std::wstring, std::wstring>> entries;
    const std::wstring* find(LPCWSTR name) const;
    HRESULT getHeader(LPCWSTR name, LPWSTR* value) const;
    HRESULT contains(LPCWSTR name, BOOL* result) const;
    // "Name: value" lines, CRLF or LF separated (the text CreateWebResourceResponse takes).
    static Headers parse(std::wstring_view text);
    std::string text() const;
};

struct RequestHeaders final : ComObject {
    RequestHeaders();
    static const MethodTable& table();
    Headers headers;
};

struct ResponseHeaders final : ComObject {
    ResponseHeaders();
    static const MethodTable& table();
    Headers headers;
};

// A COM stream reference (IStream is the system's interface, not a WebView2 one).
class StreamRef {
public:
    StreamRef() = default;
    explicit StreamRef(IStream* stream) : stream_(stream) {
        if (stream_ != nullptr) stream_->AddRef();
    }
    StreamRef(const StreamRef& other) : StreamRef(other.stream_) {}
    StreamRef& operator=(StreamRef other) noexcept {
        std::swap(stream_, other.stream_);
        return *this;
    }
    ~StreamRef() {
        if (stream_ != nullptr) stream_->Release();
    }
    IStream* get() const { return stream_; }
    HRESULT give(IStream** out) const;
    // Everything from the stream's position to its end.
    std::string readAll() const;

private:
    IStream* stream_ = nullptr;
};

struct WebResourceRequest final : ComObject {
    WebResourceRequest();
    static const MethodTable& table();
    std::wstring uri;
    std::wstring method = L"GET";
    StreamRef content;
    Ref<RequestHeaders> headers;
};

struct WebResourceResponse final : ComObject {
    WebResourceResponse();
    static const MethodTable& table();
    StreamRef content;
    Ref<ResponseHeaders> headers;
    int statusCode = 200;
    std::wstring reasonPhrase = L"OK";
};

struct WebResourceRequestedArgs final : ComObject, Deferrable {
    WebResourceRequestedArgs();
    static const MethodTable& table();
    Ref<WebResourceRequest> request;
    Ref<WebResourceResponse> response;
    abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
};

struct NavigationStartingArgs final : ComObject {
    NavigationStartingArgs();
    static const MethodTable& table();
    std::wstring uri;
    BOOL userInitiated = FALSE;
    BOOL redirected = FALSE;
    Ref<RequestHeaders> headers;
    BOOL cancel = FALSE;
    UINT64 navigationId = 0;
    std::wstring additionalAllowedFrameAncestors;
};

struct NavigationCompletedArgs final : ComObject {
    NavigationCompletedArgs();
    static const MethodTable& table();
    BOOL success = FALSE;
    abi::COREWEBVIEW2_WEB_ERROR_STATUS status = abi::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
    UINT64 navigationId = 0;
};

struct ContentLoadingArgs final : ComObject {
    ContentLoadingArgs();
    static const MethodTable& table();
    BOOL errorPage = FALSE;
    UINT64 navigationId = 0;
};

struct SourceChangedArgs final : ComObject {
    SourceChangedArgs();
    static const MethodTable& table();
    BOOL newDocument = TRUE;
};

struct WebMessageReceivedArgs final : ComObject {
    WebMessageReceivedArgs();
    static const MethodTable& table();
    HRESULT tryGetWebMessageAsString(LPWSTR* out);
    std::wstring source;
    std::wstring json;
    // Set for a message the page posted as a string.
    std::optional<std::wstring> text;
};

struct NewWindowRequestedArgs final : ComObject, Deferrable {
    NewWindowRequestedArgs();
    ~NewWindowRequestedArgs() override;
    static const MethodTable& table();
    HRESULT putNewWindow(abi::ICoreWebView2* window);
    HRESULT getNewWindow(abi::ICoreWebView2** out);
    std::wstring uri;
    ::IUnknown* newWindow = nullptr;
    BOOL handled = FALSE;
    BOOL userInitiated = FALSE;
    std::wstring name;
};

struct PermissionRequestedArgs final : ComObject, Deferrable {
    PermissionRequestedArgs();
    static const MethodTable& table();
    std::wstring uri;
    abi::COREWEBVIEW2_PERMISSION_KIND kind = abi::COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    BOOL userInitiated = FALSE;
    abi::COREWEBVIEW2_PERMISSION_STATE state = abi::COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
};

struct ProcessFailedArgs final : ComObject {
    ProcessFailedArgs();
    static const MethodTable& table();
    abi::COREWEBVIEW2_PROCESS_FAILED_KIND kind = abi::COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    abi::COREWEBVIEW2_PROCESS_FAILED_REASON reason = abi::COREWEBVIEW2_PROCESS_FAILED_REASON_UNEXPECTED;
    int exitCode = 1;
    std::wstring processDescription;
};

// A download the runtime saves by itself. Nothing is fetched or written: the test moves it along.
struct DownloadOperation final : ComObject {
    DownloadOperation();
    static const MethodTable& table();
    // Cancel: the download ends (INTERRUPTED, USER_CANCELED) and what arrived is gone; StateChanged follows,
    // posted.
    HRESULT cancel();
    // Moves it to `state` (with `reason`) and raises StateChanged.
    void change(abi::COREWEBVIEW2_DOWNLOAD_STATE state, abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON reason);
    std::wstring uri;
    std::wstring contentDisposition;
    std::wstring mimeType = L"application/octet-stream";
    INT64 totalBytes = -1;
    INT64 bytesReceived = 0;
    std::wstring resultFilePath;
    abi::COREWEBVIEW2_DOWNLOAD_STATE state = abi::COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
    abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON interruptReason = abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
    BOOL canResume = FALSE;
    bool cancelled = false;  // the host called Cancel
    EventHandlers<abi::ICoreWebView2StateChangedEventHandler> stateChanged;
};

struct DownloadStartingArgs final : ComObject, Deferrable {
    DownloadStartingArgs();
    static const MethodTable& table();
    Ref<DownloadOperation> operation;
    BOOL cancel = FALSE;
    std::wstring resultFilePath;
    BOOL handled = FALSE;
};

}  // namespace kavora::standin
