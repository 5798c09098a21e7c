/*
 * Lets the host call the WebView2 runtime, and be called by it, through ordinary C++ virtual
 * calls. Control runs from ICoreWebView2Environment to a controller, which a completed handler
 * receives, and from the controller to ICoreWebView2, where scripts, messages and event handlers
 * are attached. An event reaches the Invoke of a host object, mostly with an args object that
 * holds the details and, for some events, takes the host's answer. Later abilities sit in derived
 * interfaces, reached by asking an object for their iid. Method order, parameter types and iid
 * values are a binary contract: the compiler cannot notice when they are wrong.
 */
#pragma once
// Our declarations of the Microsoft Edge WebView2 COM interfaces that the Windows backend uses. They follow the
// ABI of WebView2 SDK level 1.0.1150.38: each interface is declared with its whole method table in slot order
// (parents first, through inheritance), and the methods the host never calls keep their slots as `unused_`
// placeholders, so that every used method lands in its slot. The host's own objects (handlers, the options
// object) implement the interfaces whose Invoke or getters the runtime calls.

#include <windows.h>
// After windows.h, which it needs.
#include <objidl.h>

#include <cstdint>

// COM objects end through Release, never through delete: the interfaces have no virtual destructor, which would
// take a slot of the method table.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace kavora::shell::win32::webview2 {

// The token of an event subscription (the Windows Runtime's EventRegistrationToken).
struct EventRegistrationToken {
    // Filled in by the add_ methods. The matching remove_ methods are all placeholders here, so a
    // subscription cannot be undone through these declarations, and a handler must stay usable for
    // as long as its source may raise the event.
    std::int64_t value;
};

// The fixed 32-bit type, here and on the enums below, is the width the runtime passes and writes
// through out pointers. It also makes a number without a name here legal to hold, so a switch over
// such a value needs a default.
enum COREWEBVIEW2_MOVE_FOCUS_REASON : std::int32_t {
    COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
    // NEXT enters the page as Tab would and PREVIOUS as Shift+Tab would, which decides the end of
    // the page's tab order that gets the focus.
    COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
    COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
};

// What a page asks for, read with get_PermissionKind and answered with a
// COREWEBVIEW2_PERMISSION_STATE. A newer runtime can send numbers beyond this list, so a decision
// needs a branch for kinds it does not know.
enum COREWEBVIEW2_PERMISSION_KIND : std::int32_t {
    COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
    COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
    COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
    COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
    COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
    COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
    COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
};

enum COREWEBVIEW2_PERMISSION_STATE : std::int32_t {
    // DEFAULT leaves the decision to the runtime, which may show a prompt of its own; only ALLOW
    // and DENY settle it in the host.
    COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
    COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
    COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
};

// Why a navigation failed, read with get_WebErrorStatus. It has a meaning only when get_IsSuccess
// gave FALSE.
enum COREWEBVIEW2_WEB_ERROR_STATUS : std::int32_t {
    COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN = 0,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT = 1,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED = 2,
    COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS = 3,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED = 4,
    COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID = 5,
    COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE = 6,
    COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT = 7,
    COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE = 8,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED = 9,
    COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET = 10,
    COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED = 11,
    COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT = 12,
    COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED = 13,
    // Also the status of a navigation that the host itself stopped with put_Cancel, so it does not
    // by itself mean that the network or the server failed.
    COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED = 14,
    COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED = 15,
    COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR = 16,
    COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED = 17,
    COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED = 18,
};

// INTERRUPTED covers every end other than success, a cancelled download included;
// get_InterruptReason then tells the cause.
enum COREWEBVIEW2_DOWNLOAD_STATE : std::int32_t {
    COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS = 0,
    COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED = 1,
    COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED = 2,
};

// Only the reasons the host tells apart; the runtime has more (network, server, the person's own).
enum COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON : std::int32_t {
    // The numbers are the runtime's own and therefore have gaps. Numbered in sequence,
    // FILE_NO_SPACE would become 1 and a full disk would no longer be recognized, as the runtime
    // reports it as 3.
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE = 0,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE = 3,
    COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE = 5,
};

// A colour as the runtime takes it: four bytes, alpha first.
struct COREWEBVIEW2_COLOR {
    // The struct crosses the call by value, so the order of the bytes is its meaning. It differs
    // from COLORREF, which keeps red in its lowest byte and has no alpha: RGB(0x0d, 0x94, 0x88),
    // made opaque, is {0xff, 0x0d, 0x94, 0x88} here.
    BYTE A;
    BYTE R;
    BYTE G;
    BYTE B;
};

// Tells which process ended or, for RENDER_PROCESS_UNRESPONSIVE, stopped answering. The kinds call
// for different reactions: after BROWSER_PROCESS_EXITED the webview is closed and has to be
// created anew, after RENDER_PROCESS_EXITED a Reload can bring the page back, and a helper such as
// the GPU process is restarted by the runtime.
enum COREWEBVIEW2_PROCESS_FAILED_KIND : std::int32_t {
    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED = 0,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED = 1,
    COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE = 2,
    COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED = 3,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED = 4,
    COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED = 5,
    COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED = 6,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED = 7,
    COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED = 8,
    COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED = 9,
};

// Only ALL is used; the others name single kinds of resources (document, stylesheet, ...).
enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT : std::int32_t {
    // Passed to AddWebResourceRequestedFilter, it makes a filter match on the URI alone, whatever
    // kind of resource is loaded.
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
};

// Declared ahead because the interfaces refer to one another in circles: ICoreWebView2 takes
// handlers whose Invoke receives an ICoreWebView2. Pointers to incomplete types are enough for
// that, but an interface used as a base has to be fully defined before the one derived from it.
struct ICoreWebView2;
struct ICoreWebView2Controller;
struct ICoreWebView2Environment;
struct ICoreWebView2Settings;
struct ICoreWebView2Settings2;
struct ICoreWebView2Settings3;
struct ICoreWebView2Settings4;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NavigationCompletedEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2Deferral;
struct ICoreWebView2ProcessFailedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NavigationCompletedEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2ProcessFailedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler;
struct ICoreWebView2ExecuteScriptCompletedHandler;
struct ICoreWebView2DownloadStartingEventArgs;
struct ICoreWebView2DownloadStartingEventHandler;
struct ICoreWebView2DownloadOperation;
struct ICoreWebView2StateChangedEventHandler;

// ICoreWebView2: slots 3-60 of 61
struct ICoreWebView2 : IUnknown {
    // IUnknown's QueryInterface, AddRef and Release fill slots 0 to 2 and the 58 methods here
    // follow, which gives a table of 3 + 58 = 61 entries. The iid is a static member and takes no
    // slot. ComPtr::query hands it to QueryInterface, and Callback compares the requested IID with
    // it.
    static constexpr IID iid = {0x76eceacb, 0x0462, 0x4d94, {0xac, 0x83, 0x42, 0x3a, 0x67, 0x93, 0x77, 0x5e}};
    // An object handed out through a double pointer comes with a reference that the caller owns;
    // ComPtr::put receives it without adding another.
    virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
    // A string handed out through LPWSTR* belongs to the caller, who frees it with CoTaskMemFree;
    // CoTaskString::put does so for its owner.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
    // Returns once the navigation is requested. S_OK does not say that the page loaded; that comes
    // later through add_NavigationCompleted.
    virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
    // A placeholder has no parameters because it only fills its slot. To call such a method, give
    // it its real parameters in this same position. Taking this one out would move
    // add_NavigationStarting from slot 7 to 6, and every later call would reach the wrong
    // function. A wrong parameter list is as harmful: on 32-bit x86 the callee removes the
    // arguments, so the stack would no longer match.
    virtual HRESULT STDMETHODCALLTYPE unused_NavigateToString() = 0;
    // The runtime takes its own reference to the handler, so the host may drop its one after the
    // call. The event comes before the top-level document loads, and again for each redirect on
    // the way.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler,
                                                             EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_NavigationStarting() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_ContentLoading() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_ContentLoading() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_SourceChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_SourceChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_HistoryChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_HistoryChanged() = 0;
    // Raised for failed loads as well as successful ones; the args tell which it was.
    virtual HRESULT STDMETHODCALLTYPE add_NavigationCompleted(
        ICoreWebView2NavigationCompletedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_NavigationCompleted() = 0;
    // Takes the same handler interface as add_NavigationStarting, but is raised for documents
    // inside frames. The args do not say which of the two events they belong to, so a host that
    // treats them differently needs a separate function for each.
    virtual HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
        ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_FrameNavigationStarting() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_FrameNavigationCompleted() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_FrameNavigationCompleted() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_ScriptDialogOpening() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_ScriptDialogOpening() = 0;
    // Without a handler, or with one that leaves the state at DEFAULT, the runtime decides by its
    // own rules.
    virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(
        ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_PermissionRequested() = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* eventHandler,
                                                        EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_ProcessFailed() = 0;
    // Registration is asynchronous and its handler reports when it is done. A document created
    // before that point does not run the script, so the first Navigate has to wait for the
    // completion when the script must be in the first page.
    virtual HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR javaScript, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_RemoveScriptToExecuteOnDocumentCreated() = 0;
    // Runs once in the document shown at that moment, whereas a script added with
    // AddScriptToExecuteOnDocumentCreated runs in each later one.
    virtual HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR javaScript,
                                                    ICoreWebView2ExecuteScriptCompletedHandler* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_CapturePreview() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reload() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_PostWebMessageAsJson() = 0;
    // The page receives a "message" event on window.chrome.webview whose data is the string
    // itself. The JSON variant one slot earlier would deliver a parsed value instead, so the two
    // cannot be exchanged without changing the page's side.
    virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR webMessageAsString) = 0;
    // Raised only while put_IsWebMessageEnabled is on in the settings.
    virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                             EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_WebMessageReceived() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_CallDevToolsProtocolMethod() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_BrowserProcessId() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_CanGoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_CanGoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_GoBack() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_GoForward() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_GetDevToolsProtocolEventReceiver() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_Stop() = 0;
    // Raised when a page calls window.open or follows a link that asks for a new window. If it is
    // not handled, the runtime opens a window of its own.
    virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler,
                                                             EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_NewWindowRequested() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_DocumentTitleChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_DocumentTitleChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_AddHostObjectToScript() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_RemoveHostObjectFromScript() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_OpenDevToolsWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_ContainsFullScreenElementChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_ContainsFullScreenElementChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ContainsFullScreenElement() = 0;
    // Attaching the handler is not enough: the event is raised only for requests that match a
    // filter added with AddWebResourceRequestedFilter.
    virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
        ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_WebResourceRequested() = 0;
    // The URI is a pattern in which * stands for any run of characters and ? for a single one.
    virtual HRESULT STDMETHODCALLTYPE
    AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_RemoveWebResourceRequestedFilter() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_WindowCloseRequested() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_WindowCloseRequested() = 0;
};

// ICoreWebView2_2: slots 61-67 of 68
struct ICoreWebView2_2 : ICoreWebView2 {
    // No method here is called, yet the seven slots have to exist: they make ICoreWebView2_3 start
    // at 68 instead of 61. The interface needs its own iid as well, since without one the name
    // would resolve to the parent's and query would compile but ask for ICoreWebView2.
    static constexpr IID iid = {0x9e8f0cf8, 0xe670, 0x4b5e, {0xb2, 0xbc, 0x73, 0xe0, 0x61, 0xe3, 0x18, 0x4c}};
    virtual HRESULT STDMETHODCALLTYPE unused_add_WebResourceResponseReceived() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_WebResourceResponseReceived() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_NavigateWithWebResourceRequest() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_DOMContentLoaded() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_DOMContentLoaded() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_CookieManager() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Environment() = 0;
};

// ICoreWebView2_3: slots 68-72 of 73
struct ICoreWebView2_3 : ICoreWebView2_2 {
    // These five slots are held for the same reason, so that ICoreWebView2_4 starts at 73.
    static constexpr IID iid = {0xa0d6df20, 0x3b92, 0x416d, {0xaa, 0x0c, 0x43, 0x7a, 0x9c, 0x72, 0x78, 0x57}};
    virtual HRESULT STDMETHODCALLTYPE unused_TrySuspend() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsSuspended() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_SetVirtualHostNameToFolderMapping() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_ClearVirtualHostNameToFolderMapping() = 0;
};

// ICoreWebView2_4: slots 73-76 of 77
struct ICoreWebView2_4 : ICoreWebView2_3 {
    // An older runtime may not offer this interface. QueryInterface then fails and ComPtr::query
    // gives null, which has to be checked before downloads can be followed.
    static constexpr IID iid = {0x20d02d59, 0x6df2, 0x42dc, {0xbd, 0x06, 0xf9, 0x8a, 0x69, 0x4b, 0x13, 0x02}};
    virtual HRESULT STDMETHODCALLTYPE unused_add_FrameCreated() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_FrameCreated() = 0;
    // Slot 75: 3 for IUnknown, 58, 7 and 5 for the three parents, and the 2 methods just above.
    virtual HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* eventHandler,
                                                           EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_DownloadStarting() = 0;
};

// ICoreWebView2Controller: slots 3-25 of 26
struct ICoreWebView2Controller : IUnknown {
    // The window side of a webview: its visibility, place and keyboard focus. Its content is
    // reached through get_CoreWebView2.
    static constexpr IID iid = {0x4d00c0d1, 0x9434, 0x4eb6, {0x80, 0x78, 0x86, 0x97, 0xa5, 0x60, 0x33, 0x4f}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsVisible() = 0;
    // Minimizing the parent does not change this by itself. The host passes the change on, so that
    // the runtime can save work while nothing is seen.
    virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Bounds() = 0;
    // The rectangle is in the client coordinates of the parent window. The webview does not follow
    // the parent's size, so a resize of the parent needs another call.
    virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ZoomFactor() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_ZoomFactor() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_ZoomFactorChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_ZoomFactorChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_SetBoundsAndZoomFactor() = 0;
    // Focus on the parent window does not by itself reach the page; this call hands it over.
    virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_MoveFocusRequested() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_MoveFocusRequested() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_GotFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_GotFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_LostFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_LostFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_AcceleratorKeyPressed() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_AcceleratorKeyPressed() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ParentWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_ParentWindow() = 0;
    // For a parent that moves without changing size, when put_Bounds has nothing new to say. The
    // runtime places some of its own popups and dialogs by the screen position it last learned.
    virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
    // Shuts the webview down but does not drop the host's references, which still have to be
    // released. Most calls on the webview fail afterwards.
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};

// ICoreWebView2Controller2: slots 26-27 of 28
struct ICoreWebView2Controller2 : ICoreWebView2Controller {
    // Asked for from the controller with query. The slots 3 to 25 are inherited unchanged, so the
    // base methods can be called through this pointer too.
    static constexpr IID iid = {0xc979903e, 0xd4ca, 0x4228, {0x92, 0xeb, 0x47, 0xee, 0x3f, 0xa9, 0x6e, 0xab}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_DefaultBackgroundColor() = 0;
    // Alpha has to be 0 or 255, as the runtime refuses partly transparent colours. The colour
    // shows before a page has painted and behind a page without a background.
    virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR backgroundColor) = 0;
};

// ICoreWebView2Environment: slots 3-7 of 8
struct ICoreWebView2Environment : IUnknown {
    // The factory for controllers and for the responses that answer WebResourceRequested.
    static constexpr IID iid = {0xb96d755e, 0x0319, 0x4e92, {0xa2, 0x96, 0x23, 0x43, 0x6f, 0x46, 0xa1, 0xfc}};
    // Returns before the controller exists. The handler receives it, or the failure, through the
    // message loop of the calling thread, which therefore has to keep dispatching messages while
    // it waits.
    virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
    // `headers` is one string with a line for each header, not a list. The response comes with a
    // reference for the caller and has an effect only once it is passed to put_Response.
    virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                                LPCWSTR headers,
                                                                ICoreWebView2WebResourceResponse** response) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_BrowserVersionString() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_NewBrowserVersionAvailable() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_NewBrowserVersionAvailable() = 0;
};

// ICoreWebView2Settings: slots 3-20 of 21
struct ICoreWebView2Settings : IUnknown {
    // The object returned by get_Settings is the webview's live settings, not a copy. Changes
    // generally take hold at the next navigation, so they have to be made before the first
    // Navigate to cover the first page.
    static constexpr IID iid = {0xe562e4f0, 0xd7fa, 0x43ac, {0x8d, 0x71, 0xc0, 0x51, 0x50, 0x49, 0x9f, 0x00}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsScriptEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsWebMessageEnabled() = 0;
    // Governs both directions: with FALSE the page's messages do not reach the host, and
    // PostWebMessageAsString fails.
    virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_AreDefaultScriptDialogsEnabled() = 0;
    // With FALSE the runtime does not show the page's alert, confirm and prompt boxes.
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsStatusBarEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_IsStatusBarEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_AreDevToolsEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_AreDefaultContextMenusEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_AreHostObjectsAllowed() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_AreHostObjectsAllowed() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsZoomControlEnabled() = 0;
    // Concerns zooming by the person, with the keyboard or the mouse wheel, not a zoom factor set
    // by the host.
    virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsBuiltInErrorPageEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_IsBuiltInErrorPageEnabled() = 0;
};

// ICoreWebView2Settings2: slots 21-22 of 23
struct ICoreWebView2Settings2 : ICoreWebView2Settings {
    // Held so that ICoreWebView2Settings3 starts at 23; neither method is called.
    static constexpr IID iid = {0xee9a0f68, 0xf46c, 0x4e32, {0xac, 0x23, 0xef, 0x8c, 0xac, 0x22, 0x4d, 0x2a}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_UserAgent() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_UserAgent() = 0;
};

// ICoreWebView2Settings3: slots 23-24 of 25
struct ICoreWebView2Settings3 : ICoreWebView2Settings2 {
    // Held in the same way for ICoreWebView2Settings4, which starts at 25.
    static constexpr IID iid = {0xfdb5ab74, 0xaf33, 0x4854, {0x84, 0xf0, 0x0a, 0x63, 0x1d, 0xeb, 0x5e, 0xba}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_AreBrowserAcceleratorKeysEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_AreBrowserAcceleratorKeysEnabled() = 0;
};

// ICoreWebView2Settings4: slots 25-28 of 29
struct ICoreWebView2Settings4 : ICoreWebView2Settings3 {
    // Asked for from the settings object with query, which gives null where the runtime does not
    // have it.
    static constexpr IID iid = {0xcb56846c, 0x4168, 0x4d53, {0xb0, 0x4f, 0x03, 0xb6, 0xd6, 0x79, 0x6f, 0xf2}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsPasswordAutosaveEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_IsPasswordAutosaveEnabled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsGeneralAutofillEnabled() = 0;
    // Slot 28: 3 for IUnknown, 18, 2 and 2 for the parents, and the 3 methods just above. It
    // covers form data such as names and addresses; saving passwords is the separate pair at 25
    // and 26.
    virtual HRESULT STDMETHODCALLTYPE put_IsGeneralAutofillEnabled(BOOL value) = 0;
};

// ICoreWebView2NavigationStartingEventArgs: slots 3-9 of 10
struct ICoreWebView2NavigationStartingEventArgs : IUnknown {
    // The answer has to be given before Invoke returns, since this interface offers no deferral.
    static constexpr IID iid = {0x5b495469, 0xe119, 0x438a, {0x9b, 0x18, 0x76, 0x04, 0xf2, 0x5f, 0x2e, 0x49}};
    // The target of the load that is about to start, while get_Source on the webview still names
    // the current document.
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsRedirected() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_RequestHeaders() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Cancel() = 0;
    // TRUE stops the load and leaves the current page in place. NavigationCompleted still follows,
    // with the status OPERATION_CANCELED.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    // The same number comes back in the matching NavigationCompleted and stays the same over
    // redirects. When load 8 starts before load 7 has ended, a host that remembers 8 can ignore
    // the end of 7.
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
};

// ICoreWebView2NavigationCompletedEventArgs: slots 3-5 of 6
struct ICoreWebView2NavigationCompletedEventArgs : IUnknown {
    static constexpr IID iid = {0x30d68b7d, 0x20d9, 0x4752, {0xa9, 0xca, 0xec, 0x84, 0x48, 0xfb, 0xb5, 0xc1}};
    // FALSE for a cancelled load too, so get_WebErrorStatus has to be read before an error is
    // shown.
    virtual HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* isSuccess) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* webErrorStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
};

// ICoreWebView2NewWindowRequestedEventArgs: slots 3-10 of 11
struct ICoreWebView2NewWindowRequestedEventArgs : IUnknown {
    static constexpr IID iid = {0x34acb11c, 0xfc37, 0x4418, {0x91, 0x32, 0xf9, 0xc2, 0x1d, 0x1e, 0xaf, 0xb9}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_NewWindow() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_NewWindow() = 0;
    // TRUE tells the runtime that the host has dealt with the request, so that it opens no window
    // of its own. The host can still open the URI elsewhere.
    virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Handled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_GetDeferral() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_WindowFeatures() = 0;
};

// ICoreWebView2WebMessageReceivedEventArgs: slots 3-5 of 6
struct ICoreWebView2WebMessageReceivedEventArgs : IUnknown {
    static constexpr IID iid = {0x0f99a40c, 0xe962, 0x4207, {0x9e, 0x92, 0xe3, 0xd5, 0x42, 0xef, 0xf8, 0x49}};
    // The URI of the document that posted the message. It lets the handler decide whether to
    // accept a message from that page before it reads the text.
    virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_WebMessageAsJson() = 0;
    // Fails when the page posted something other than a string, such as an object or a number, so
    // the result has to be checked before the text is used.
    virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};

// ICoreWebView2PermissionRequestedEventArgs: slots 3-8 of 9
struct ICoreWebView2PermissionRequestedEventArgs : IUnknown {
    static constexpr IID iid = {0x973ae2ef, 0xff18, 0x4894, {0x8f, 0xb2, 0x3c, 0x75, 0x8f, 0x04, 0x68, 0x10}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* permissionKind) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_IsUserInitiated() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_State() = 0;
    // The answer counts when Invoke returns or, if a deferral was taken, when that is completed.
    virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
    // Allows the answer to come after Invoke has returned, for example once a person has chosen.
    // The host keeps references to the deferral and to these args, calls put_State, and calls
    // Complete last.
    virtual HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) = 0;
};

// ICoreWebView2Deferral: slots 3-3 of 4
struct ICoreWebView2Deferral : IUnknown {
    static constexpr IID iid = {0xc10e7f7b, 0xb585, 0x46f0, {0xa6, 0x23, 0x8b, 0xef, 0xbf, 0x3e, 0x4e, 0xe0}};
    // Until this is called the page's request stays pending, so each path that took a deferral has
    // to end here, a refusal or an error included.
    virtual HRESULT STDMETHODCALLTYPE Complete() = 0;
};

// ICoreWebView2ProcessFailedEventArgs: slots 3-3 of 4
struct ICoreWebView2ProcessFailedEventArgs : IUnknown {
    static constexpr IID iid = {0x8155a9a4, 0x1474, 0x4a86, {0x8c, 0xae, 0x15, 0x1b, 0x0f, 0xa6, 0xb8, 0xca}};
    // Read this before reacting: the event also comes for helper processes whose loss leaves the
    // webview usable.
    virtual HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND* processFailedKind) = 0;
};

// ICoreWebView2WebResourceRequestedEventArgs: slots 3-7 of 8
struct ICoreWebView2WebResourceRequestedEventArgs : IUnknown {
    static constexpr IID iid = {0x453e667f, 0x12c7, 0x49d4, {0xbe, 0x6d, 0xdd, 0xbe, 0x79, 0x56, 0xf5, 0x7a}};
    // Gives a reference that the caller releases.
    virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Response() = 0;
    // Answers the request from the host. If no response is set, the request goes on as usual.
    virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_GetDeferral() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ResourceContext() = 0;
};

// ICoreWebView2WebResourceRequest: slots 3-9 of 10
struct ICoreWebView2WebResourceRequest : IUnknown {
    // Only the URI can be read through this declaration. A host that has to tell GET from POST
    // would need to give slot 5, get_Method, its real parameter.
    static constexpr IID iid = {0x97055cd4, 0x512c, 0x4264, {0x8b, 0x5f, 0xe3, 0xf4, 0x46, 0xce, 0xa6, 0xa5}};
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_Uri() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Method() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_Method() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Content() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_Content() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Headers() = 0;
};

// ICoreWebView2WebResourceResponse: slots 3-9 of 10
struct ICoreWebView2WebResourceResponse : IUnknown {
    // The host calls none of these methods: content, status and headers are given to
    // CreateWebResourceResponse, and the finished object is only handed on to put_Response.
    static constexpr IID iid = {0xaafcc94f, 0xfa27, 0x48fd, {0x97, 0xdf, 0x83, 0x0e, 0xf7, 0x5a, 0xae, 0xc9}};
    virtual HRESULT STDMETHODCALLTYPE unused_get_Content() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_Content() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Headers() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_StatusCode() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_StatusCode() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ReasonPhrase() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_ReasonPhrase() = 0;
};

// ICoreWebView2DownloadStartingEventArgs: slots 3-10 of 11
struct ICoreWebView2DownloadStartingEventArgs : IUnknown {
    static constexpr IID iid = {0xe99bbe21, 0x43e9, 0x4544, {0xa7, 0x32, 0x28, 0x27, 0x64, 0xea, 0xfa, 0x60}};
    // The operation lives on after this event. With its own reference the host can follow the
    // download through add_StateChanged once Invoke has returned.
    virtual HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** downloadOperation) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Cancel() = 0;
    // Refuses the download as it starts; one that is already running is stopped with Cancel on the
    // operation.
    virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ResultFilePath() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_ResultFilePath() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_Handled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_put_Handled() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_GetDeferral() = 0;
};

// ICoreWebView2DownloadOperation: slots 3-21 of 22
struct ICoreWebView2DownloadOperation : IUnknown {
    static constexpr IID iid = {0x3d6b6cf2, 0xafe1, 0x44c7, {0xa9, 0x95, 0xc6, 0x51, 0x17, 0x71, 0x43, 0x36}};
    virtual HRESULT STDMETHODCALLTYPE unused_add_BytesReceivedChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_BytesReceivedChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_add_EstimatedEndTimeChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_EstimatedEndTimeChanged() = 0;
    // Slot 7, after the two pairs for progress events. This declaration therefore reports that a
    // download ended, but not how far it has come.
    virtual HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* eventHandler,
                                                       EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_remove_StateChanged() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_ContentDisposition() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_MimeType() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_TotalBytesToReceive() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_BytesReceived() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_EstimatedEndTime() = 0;
    // CoTaskString::wide keeps the path exactly as given, which matters for a file name that is
    // not valid UTF-16.
    virtual HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* resultFilePath) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_DOWNLOAD_STATE* downloadState) = 0;
    // Worth reading once get_State gives INTERRUPTED. Causes without a name in the enum arrive as
    // plain numbers and have to fall into a general case.
    virtual HRESULT STDMETHODCALLTYPE get_InterruptReason(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON* interruptReason) = 0;
    // The download then ends as INTERRUPTED, so a StateChanged handler has to tell the host's own
    // cancelling from a failure if it reports errors.
    virtual HRESULT STDMETHODCALLTYPE Cancel() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_Pause() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_Resume() = 0;
    virtual HRESULT STDMETHODCALLTYPE unused_get_CanResume() = 0;
};

// ICoreWebView2EnvironmentOptions: slots 3-10 of 11
struct ICoreWebView2EnvironmentOptions : IUnknown {
    // The roles are reversed here: the host implements this interface, in EnvironmentOptions, and
    // the runtime calls it. All eight methods therefore need their real signatures, and none can
    // be a placeholder.
    static constexpr IID iid = {0x2fde08a8, 0x1e9a, 0x4766, {0x8c, 0x05, 0x95, 0xa9, 0xce, 0xb9, 0xd1, 0xc5}};
    // The runtime frees the string with CoTaskMemFree, so a getter may hand out neither its own
    // buffer nor memory from new; coTaskCopy makes a fitting copy.
    virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) = 0;
};

// ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler: slots 3-3 of 4
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : IUnknown {
    // Like the handlers below, this has a single method in slot 3, which makeCallback implements
    // with a function. InvokeSignature reads the parameters from &Interface::Invoke, so Invoke has
    // to stay without overloads, return HRESULT and use STDMETHODCALLTYPE. A second pure virtual
    // method would leave Callback abstract.
    static constexpr IID iid = {0x4e8a3389, 0xc9d8, 0x4bd2, {0xb6, 0xb5, 0x12, 0x4f, 0xee, 0x6c, 0xc1, 0x4d}};
    // The pointer is only lent for the call and is of use only when `errorCode` reports success.
    // To keep the environment, take a reference with ComPtr::share; adopt would release one that
    // the host does not own.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;
};

// ICoreWebView2CreateCoreWebView2ControllerCompletedHandler: slots 3-3 of 4
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : IUnknown {
    static constexpr IID iid = {0x6c4819f3, 0xc9b7, 0x4260, {0x81, 0x27, 0xc9, 0xf5, 0xbd, 0xe7, 0xf6, 0x8c}};
    // The same rule holds for the controller: check `errorCode` first, then share the pointer.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;
};

// ICoreWebView2NavigationStartingEventHandler: slots 3-3 of 4
struct ICoreWebView2NavigationStartingEventHandler : IUnknown {
    static constexpr IID iid = {0x9adbe429, 0xf36d, 0x432b, {0x9d, 0xdc, 0xf8, 0x88, 0x1f, 0xbd, 0x76, 0xe3}};
    // The load waits until Invoke returns, so a slow handler delays the page.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};

// ICoreWebView2NavigationCompletedEventHandler: slots 3-3 of 4
struct ICoreWebView2NavigationCompletedEventHandler : IUnknown {
    static constexpr IID iid = {0xd33a35bf, 0x1c49, 0x4f98, {0x93, 0xab, 0x00, 0x6e, 0x05, 0x33, 0xfe, 0x1c}};
    // `sender` and `args` are lent for the call, as in the other event handlers.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2NavigationCompletedEventArgs* args) = 0;
};

// ICoreWebView2NewWindowRequestedEventHandler: slots 3-3 of 4
struct ICoreWebView2NewWindowRequestedEventHandler : IUnknown {
    static constexpr IID iid = {0xd4c185fe, 0xc81c, 0x4989, {0x97, 0xaf, 0x2d, 0x3f, 0xa7, 0xab, 0x56, 0x51}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};

// ICoreWebView2WebMessageReceivedEventHandler: slots 3-3 of 4
struct ICoreWebView2WebMessageReceivedEventHandler : IUnknown {
    static constexpr IID iid = {0x57213f19, 0x00e6, 0x49fa, {0x8e, 0x07, 0x89, 0x8e, 0xa0, 0x1e, 0xcb, 0xd2}};
    // Runs on the thread that created the webview, as the other callbacks do. A handler that
    // blocks therefore holds up the later ones as well.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};

// ICoreWebView2PermissionRequestedEventHandler: slots 3-3 of 4
struct ICoreWebView2PermissionRequestedEventHandler : IUnknown {
    static constexpr IID iid = {0x15e1c6a3, 0xc72a, 0x4df3, {0x91, 0xd7, 0xd0, 0x97, 0xfb, 0xec, 0x6b, 0xfd}};
    // Returning without a deferral settles the request with whatever state is set by then.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};

// ICoreWebView2ProcessFailedEventHandler: slots 3-3 of 4
struct ICoreWebView2ProcessFailedEventHandler : IUnknown {
    static constexpr IID iid = {0x79e0aea4, 0x990b, 0x42d9, {0xaa, 0x1d, 0x0f, 0xcc, 0x2e, 0x5b, 0xc7, 0xf1}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2ProcessFailedEventArgs* args) = 0;
};

// ICoreWebView2WebResourceRequestedEventHandler: slots 3-3 of 4
struct ICoreWebView2WebResourceRequestedEventHandler : IUnknown {
    static constexpr IID iid = {0xab00b74c, 0x15f1, 0x4646, {0x80, 0xe8, 0xe7, 0x63, 0x41, 0xd2, 0x5d, 0x71}};
    // The response has to be set before Invoke returns, as GetDeferral is a placeholder in these
    // args.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender,
                                             ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};

// ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler: slots 3-3 of 4
struct ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler : IUnknown {
    static constexpr IID iid = {0xb99369f3, 0x9b11, 0x47b5, {0xbc, 0x6f, 0x8e, 0x78, 0x95, 0xfc, 0xea, 0x17}};
    // Success here is the sign that documents created from now on run the script. `id` serves only
    // to remove it again, for which there is just a placeholder.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR id) = 0;
};

// ICoreWebView2ExecuteScriptCompletedHandler: slots 3-3 of 4
struct ICoreWebView2ExecuteScriptCompletedHandler : IUnknown {
    static constexpr IID iid = {0x49511172, 0xcc67, 0x4bca, {0x99, 0x23, 0x13, 0x71, 0x12, 0xf4, 0xc4, 0xcc}};
    // The result is JSON text: a script that yields the number 2 gives 2, a string arrives inside
    // its quotes, and undefined gives null. The text is lent for the call and has to be copied to
    // be kept.
    virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, LPCWSTR resultObjectAsJson) = 0;
};

// ICoreWebView2DownloadStartingEventHandler: slots 3-3 of 4
struct ICoreWebView2DownloadStartingEventHandler : IUnknown {
    static constexpr IID iid = {0xefedc989, 0xc396, 0x41ca, {0x83, 0xf7, 0x07, 0xf8, 0x45, 0xa5, 0x57, 0x24}};
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2DownloadStartingEventArgs* args) = 0;
};

// ICoreWebView2StateChangedEventHandler: slots 3-3 of 4
struct ICoreWebView2StateChangedEventHandler : IUnknown {
    static constexpr IID iid = {0x81336594, 0x7ede, 0x4ba9, {0xbf, 0x71, 0xac, 0xf0, 0xa9, 0x5b, 0x58, 0xdd}};
    // The event carries no data, so `args` is a bare IUnknown, and the handler asks `sender` for
    // get_State. A handler that itself holds a counted reference to the operation forms a cycle
    // with it, since the operation also holds the handler.
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2DownloadOperation* sender, IUnknown* args) = 0;
};

}  // namespace kavora::shell::win32::webview2

#pragma GCC diagnostic pop
