#pragma once
// The webview (ICoreWebView2 and its successors): simulated loading without a network or a script engine, the
// events a host listens to, and the hooks the test commands drive it through.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "com_object.hpp"
#include "event_args.hpp"
#include "events.hpp"
#include "settings.hpp"

namespace kavora::standin {

struct Environment;
class Controller;

// What a navigation loaded: the response's status line, headers and body.
struct Document {
    int status = 200;
    std::string reason = "OK";
    std::string headers;  // "Name: value" lines
    std::string body;
    // The document-created scripts "run" in it, in order (their ids).
    std::vector<std::wstring> appliedScripts;
};

// A web resource answer, for the resource command and the loads.
struct ResourceOutcome {
    bool matched = false;   // a filter matched, WebResourceRequested was raised
    bool answered = false;  // the host set a response
    bool completed = true;  // false when a deferral was not completed in time
    Document document;
};

class WebView final : public ComObject {
public:
    WebView(Environment& environment, Controller& controller);
    ~WebView() override;
    static const MethodTable& table();

    // The controller closed; the webview raises nothing after this.
    void detach();
    Controller* controller() const { return controller_; }

    // --- what the surface and the state command show
    const std::wstring& source() const { return source_; }
    const std::wstring& title() const { return title_; }
    const Document& document() const { return document_; }
    bool loading() const { return inFlight_.has_value(); }
    std::string stateText() const;
    std::string scriptsText() const;
    std::string crashText() const { return crashed_; }
    // A page can post to the host only while IsWebMessageEnabled is TRUE.
    bool webMessagesEnabled() const { return settings_->isWebMessageEnabled; }

    // --- the test hooks
    // Raises NavigationStarting for a navigation the page starts; true when the host cancelled it. Otherwise the
    // simulated load goes on (posted).
    bool pageNavigation(const std::wstring& uri, bool user, bool redirect);
    void webMessage(const std::wstring& source, const std::wstring& json, const std::optional<std::wstring>& text);
    // Raises NewWindowRequested; `done` is set when the handler returned and any deferral completed.
    Ref<NewWindowRequestedArgs> newWindow(const std::wstring& uri, bool user);
    Ref<PermissionRequestedArgs> permission(const std::wstring& uri, abi::COREWEBVIEW2_PERMISSION_KIND kind, bool user);
    void processFailed(abi::COREWEBVIEW2_PROCESS_FAILED_KIND kind, abi::COREWEBVIEW2_PROCESS_FAILED_REASON reason);
    void closeRequested();
    void fullScreen(bool on);
    // Loads of an address that matches `pattern` (`*` any run of characters) end in the runtime's error page and
    // NavigationCompleted with IsSuccess FALSE and `status`, as when the server cannot be reached. A later call
    // for the same pattern replaces it; clearUnreachable() ends them all.
    void unreachable(std::wstring pattern, abi::COREWEBVIEW2_WEB_ERROR_STATUS status);
    void clearUnreachable() { unreachable_.clear(); }
    // Loads of an address that matches `pattern` stay in flight after NavigationStarting, as on a slow server,
    // until releaseHeld() lets every held one go on (and ends the holding).
    void hold(std::wstring pattern) { held_.push_back(std::move(pattern)); }
    void releaseHeld();
    // Raises WebResourceRequested for `uri` when a filter matches; calls `done` when the host answered (after a
    // deferral, if it took one).
    void requestResource(const std::wstring& uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                         std::function<void(ResourceOutcome)> done);
    Ref<PermissionRequestedArgs> lastPermission;
    // Raises FrameNavigationStarting for a navigation of a frame; true when the host cancelled it. Nothing loads:
    // the stand-in keeps no frames.
    bool frameNavigation(const std::wstring& uri, bool user, bool redirect);
    // Raises DownloadStarting for a download of `uri` (as a navigation that turned into one, or a link with the
    // download attribute). Unless the host cancels it, it is in progress under the path the host set, else
    // under the runtime's own choice (`C:\Downloads\` and the last segment of the URI's path).
    Ref<DownloadStartingArgs> download(const std::wstring& uri, const std::wstring& contentDisposition);
    Ref<DownloadStartingArgs> lastDownload;

    // --- the methods of the served interfaces
    HRESULT getSettings(abi::ICoreWebView2Settings** out);
    HRESULT getSource(LPWSTR* out);
    HRESULT navigate(LPCWSTR uri);
    HRESULT navigateToString(LPCWSTR html);
    HRESULT addScriptToExecuteOnDocumentCreated(
        LPCWSTR script, abi::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler);
    HRESULT removeScriptToExecuteOnDocumentCreated(LPCWSTR id);
    HRESULT executeScript(LPCWSTR script, abi::ICoreWebView2ExecuteScriptCompletedHandler* handler);
    HRESULT reload();
    HRESULT postWebMessageAsJson(LPCWSTR json);
    HRESULT postWebMessageAsString(LPCWSTR text);
    HRESULT getBrowserProcessId(UINT32* out);
    HRESULT getCanGoBack(BOOL* out);
    HRESULT getCanGoForward(BOOL* out);
    HRESULT goBack();
    HRESULT goForward();
    HRESULT stop();
    HRESULT getDocumentTitle(LPWSTR* out);
    HRESULT getContainsFullScreenElement(BOOL* out);
    HRESULT addWebResourceRequestedFilter(LPCWSTR uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    HRESULT removeWebResourceRequestedFilter(LPCWSTR uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context);
    HRESULT getEnvironment(abi::ICoreWebView2Environment** out);

    EventHandlers<abi::ICoreWebView2NavigationStartingEventHandler> navigationStarting;
    EventHandlers<abi::ICoreWebView2ContentLoadingEventHandler> contentLoading;
    EventHandlers<abi::ICoreWebView2SourceChangedEventHandler> sourceChanged;
    EventHandlers<abi::ICoreWebView2HistoryChangedEventHandler> historyChanged;
    EventHandlers<abi::ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
    EventHandlers<abi::ICoreWebView2PermissionRequestedEventHandler> permissionRequested;
    EventHandlers<abi::ICoreWebView2ProcessFailedEventHandler> processFailedHandlers;
    EventHandlers<abi::ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
    EventHandlers<abi::ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested;
    EventHandlers<abi::ICoreWebView2DocumentTitleChangedEventHandler> documentTitleChanged;
    EventHandlers<abi::ICoreWebView2ContainsFullScreenElementChangedEventHandler> containsFullScreenElementChanged;
    EventHandlers<abi::ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
    EventHandlers<abi::ICoreWebView2WindowCloseRequestedEventHandler> windowCloseRequested;
    EventHandlers<abi::ICoreWebView2NavigationStartingEventHandler> frameNavigationStarting;
    EventHandlers<abi::ICoreWebView2DownloadStartingEventHandler> downloadStarting;

private:
    struct Navigation {
        UINT64 id = 0;
        UINT64 attempt = 0;  // which start of navigation `id` this is (a redirect starts it again)
        std::wstring uri;
        bool user = false;
        bool redirect = false;
        std::optional<std::string> html;          // NavigateToString's document
        std::optional<std::size_t> historyIndex;  // a move in the history (back, forward)
        bool reload = false;
    };
    struct Filter {
        std::wstring pattern;
        abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
    };
    struct Script {
        std::wstring id;
        std::wstring text;
    };

    abi::ICoreWebView2* self() { return as<abi::ICoreWebView2>(); }
    // Starts a navigation: NavigationStarting posted (or raised at once when `now`); a navigation in flight
    // ends as cancelled. Returns whether the host cancelled it (only known when `now`).
    bool begin(Navigation navigation, bool now);
    bool raiseStarting(const Navigation& navigation);
    void load(const Navigation& navigation);
    // Makes `document` the current one; the navigation then completes, successfully unless `failure` says why not.
    void commit(const Navigation& navigation, Document document,
                std::optional<abi::COREWEBVIEW2_WEB_ERROR_STATUS> failure = std::nullopt);
    void complete(UINT64 id, bool success, abi::COREWEBVIEW2_WEB_ERROR_STATUS status);
    // Whether `navigation` is the one in flight: a step posted for a navigation that was replaced, cancelled,
    // stopped or redirected since does nothing.
    bool current(const Navigation& navigation) const {
        return !detached_ && inFlight_ && attempt_ == navigation.attempt;
    }
    void completeLater(UINT64 id, bool success, abi::COREWEBVIEW2_WEB_ERROR_STATUS status);
    bool matchesFilter(const std::wstring& uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const;

    Ref<Environment> environment_;
    Controller* controller_;
    Ref<Settings> settings_;
    bool detached_ = false;
    UINT64 nextNavigationId_ = 1;
    std::optional<UINT64> inFlight_;  // the id of the navigation in flight
    std::wstring inFlightUri_;        // and its address
    UINT64 attempt_ = 0;
    std::wstring source_;
    std::wstring title_;
    Document document_;
    std::vector<std::wstring> history_;
    std::size_t historyIndex_ = 0;
    std::vector<Filter> filters_;
    std::vector<std::pair<std::wstring, abi::COREWEBVIEW2_WEB_ERROR_STATUS>> unreachable_;
    std::vector<std::wstring> held_;
    std::vector<Navigation> waiting_;  // loads held
    std::vector<Script> scripts_;
    int nextScriptId_ = 1;
    std::vector<std::wstring> executedScripts_;
    BOOL fullScreen_ = FALSE;
    std::string crashed_;
};

}  // namespace kavora::standin
