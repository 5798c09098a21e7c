/*
 * Plays the part of a browser view for tests: it serves the host's ICoreWebView2 calls and raises
 * the events of a page load without loading anything from a network. A load runs as a chain,
 * begin(), raiseStarting(), load(), commit() and complete(), whose later steps are posted to the
 * Runtime so that the host's handlers and calls can come in between. inFlight_ and attempt_ tie
 * the chain together: a posted step first asks current() and does nothing once another start, a
 * stop or a cancel has overtaken it. The test hooks raise events directly, and the Runtime's log
 * and action lists record what happened.
 */
#include "webview.hpp"

#include <algorithm>
#include <utility>

#include "binder.hpp"
#include "controller.hpp"
#include "environment.hpp"
#include "host_ref.hpp"
#include "runtime.hpp"
#include "text.hpp"

namespace kavora::standin {

using abi::Interface;

namespace {

std::string flag(bool value) {
    return value ? "1" : "0";
}

// Looks the value up in the enum table and cuts the common prefix, so
// COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT is logged as DOCUMENT. A value the table does not
// list comes out as its decimal number.
std::string contextName(abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    const auto* info = abi::findEnum("COREWEBVIEW2_WEB_RESOURCE_CONTEXT");
    for (int i = 0; i < info->count; ++i)
        if (info->values[i].value == context)
            return std::string(
                info->values[i].name.substr(std::string_view("COREWEBVIEW2_WEB_RESOURCE_CONTEXT_").size()));
    return std::to_string(static_cast<int>(context));
}

// Copies status, headers and the whole body out of the host's response, so the Document no longer
// depends on the response object afterwards.
Document documentOf(const WebResourceResponse& response) {
    Document document;
    document.status = response.statusCode;
    document.reason = utf8(response.reasonPhrase);
    document.headers = response.headers->headers.text();
    document.body = response.content.readAll();
    return document;
}

}  // namespace

// The environment is held through a Ref, the controller through a plain pointer that is valid only
// until detach() nulls it. The newest webview becomes Runtime's current one, which is how it takes
// over from an earlier one.
WebView::WebView(Environment& environment, Controller& controller)
    : ComObject("CoreWebView2", table()),
      environment_(Ref<Environment>::share(&environment)),
      controller_(&controller),
      settings_(make<Settings>()) {
    Runtime::get().current = this;
}

WebView::~WebView() {
    // A newer webview may have registered itself in the meantime; only an entry that still points
    // here may be cleared.
    if (Runtime::get().current == this) Runtime::get().current = nullptr;
}

// Navigation steps already posted hold a Ref to this object and can run after the close. They test
// detached_, so a navigation in flight ends here without a NavigationCompleted. controller_
// becomes null, which is why its uses in this code are guarded.
void WebView::detach() {
    detached_ = true;
    controller_ = nullptr;
    inFlight_.reset();
    if (Runtime::get().current == this) Runtime::get().current = nullptr;
}

const MethodTable& WebView::table() {
    // Built once, on the first call, and shared by all webviews. The names belong to the interface
    // given last, to the Binder or to in(), so an entry must stand in the section of the interface
    // that declares it. An event is named without the add_ and remove_ prefixes of its two
    // methods.
    static const MethodTable table = [] {
        MethodTable t(Interface::ICoreWebView2_10);
        Binder<WebView>(t, "ICoreWebView2")
            .method<&WebView::getSettings>("get_Settings")
            .method<&WebView::getSource>("get_Source")
            .method<&WebView::navigate>("Navigate")
            .method<&WebView::navigateToString>("NavigateToString")
            .event("NavigationStarting", &WebView::navigationStarting)
            .event("ContentLoading", &WebView::contentLoading)
            .event("SourceChanged", &WebView::sourceChanged)
            .event("HistoryChanged", &WebView::historyChanged)
            .event("NavigationCompleted", &WebView::navigationCompleted)
            .event("FrameNavigationStarting", &WebView::frameNavigationStarting)
            .event("PermissionRequested", &WebView::permissionRequested)
            .event("ProcessFailed", &WebView::processFailedHandlers)
            .method<&WebView::addScriptToExecuteOnDocumentCreated>("AddScriptToExecuteOnDocumentCreated")
            .method<&WebView::removeScriptToExecuteOnDocumentCreated>("RemoveScriptToExecuteOnDocumentCreated")
            .method<&WebView::executeScript>("ExecuteScript")
            .method<&WebView::reload>("Reload")
            .method<&WebView::postWebMessageAsJson>("PostWebMessageAsJson")
            .method<&WebView::postWebMessageAsString>("PostWebMessageAsString")
            .event("WebMessageReceived", &WebView::webMessageReceived)
            .method<&WebView::getBrowserProcessId>("get_BrowserProcessId")
            .method<&WebView::getCanGoBack>("get_CanGoBack")
            .method<&WebView::getCanGoForward>("get_CanGoForward")
            .method<&WebView::goBack>("GoBack")
            .method<&WebView::goForward>("GoForward")
            .method<&WebView::stop>("Stop")
            .event("NewWindowRequested", &WebView::newWindowRequested)
            .event("DocumentTitleChanged", &WebView::documentTitleChanged)
            .method<&WebView::getDocumentTitle>("get_DocumentTitle")
            .event("ContainsFullScreenElementChanged", &WebView::containsFullScreenElementChanged)
            .method<&WebView::getContainsFullScreenElement>("get_ContainsFullScreenElement")
            .event("WebResourceRequested", &WebView::webResourceRequested)
            .method<&WebView::addWebResourceRequestedFilter>("AddWebResourceRequestedFilter")
            .method<&WebView::removeWebResourceRequestedFilter>("RemoveWebResourceRequestedFilter")
            .event("WindowCloseRequested", &WebView::windowCloseRequested)
            .in("ICoreWebView2_2")
            .method<&WebView::getEnvironment>("get_Environment")
            .in("ICoreWebView2_4")
            .event("DownloadStarting", &WebView::downloadStarting);
        return t;
    }();
    return table;
}

// ---- Simulated loading

bool WebView::begin(Navigation navigation, bool now) {
    if (detached_) return false;
    // The replaced navigation still owes the host a NavigationCompleted, so its cancelled
    // completion is posted before the new id overwrites inFlight_. If its NavigationStarting was
    // itself still waiting in the queue, that one is dropped and the host sees only the
    // completion.
    if (inFlight_) {
        Runtime::get().log("navigation " + std::to_string(*inFlight_) + " replaced");
        completeLater(*inFlight_, false, abi::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    }
    inFlight_ = navigation.id;
    inFlightUri_ = navigation.uri;
    // Stamps the copy that travels through the posted steps. With navigation 1 at attempt 1 and
    // navigation 2 started after it, attempt_ is 2, so a step still carrying attempt 1 fails
    // current().
    navigation.attempt = ++attempt_;
    if (now) return raiseStarting(navigation);
    Runtime::get().post([self = Ref<WebView>::share(this), navigation] {
        if (self->current(navigation)) self->raiseStarting(navigation);
    });
    return false;
}

// Checks only detached_, not current(): it reports navigations that were cancelled, stopped or
// replaced, and these are by definition no longer current. The id is passed by value because
// inFlight_ may hold another one when the step runs.
void WebView::completeLater(UINT64 id, bool success, abi::COREWEBVIEW2_WEB_ERROR_STATUS status) {
    Runtime::get().post([self = Ref<WebView>::share(this), id, success, status] {
        if (!self->detached_) self->complete(id, success, status);
    });
}

bool WebView::raiseStarting(const Navigation& navigation) {
    auto args = make<NavigationStartingArgs>();
    args->uri = navigation.uri;
    args->userInitiated = navigation.user;
    args->redirected = navigation.redirect;
    args->navigationId = navigation.id;
    Runtime::get().log("event NavigationStarting id=" + std::to_string(navigation.id) + " uri=" + utf8(navigation.uri) +
                       " user=" + flag(navigation.user) + " redirect=" + flag(navigation.redirect));
    navigationStarting.fire(self(), args->as<abi::ICoreWebView2NavigationStartingEventArgs>());
    // The cancel flag is read right after the handlers return. Clearing inFlight_ makes loading()
    // false at once, while the NavigationCompleted for the cancelled id follows from the queue.
    if (args->cancel) {
        Runtime::get().log("navigation " + std::to_string(navigation.id) + " cancelled");
        inFlight_.reset();
        completeLater(navigation.id, false, abi::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        return true;
    }
    // The step is posted even if a handler started another navigation during the event; in that
    // case attempt_ has moved on and load() is not reached.
    Runtime::get().post([self = Ref<WebView>::share(this), navigation] {
        if (self->current(navigation)) self->load(navigation);
    });
    return false;
}

void WebView::load(const Navigation& navigation) {
    // Posting the commit keeps its events out of the caller's stack, which may be the host
    // completing a deferral. The navigation can be overtaken while the host prepares its answer,
    // hence the check when the step runs.
    const auto commitLater = [self = Ref<WebView>::share(this), navigation](Document document) {
        Runtime::get().post([self, navigation, document = std::move(document)] {
            if (self->current(navigation)) self->commit(navigation, document);
        });
    };
    // A document given as a string needs no address lookup, so it passes by the holds, the
    // unreachable rules and the resource filters below.
    if (navigation.html) {
        Document document;
        document.body = *navigation.html;
        document.headers = "Content-Type: text/html\n";
        commitLater(std::move(document));
        return;
    }
    // Holding is tested before unreachability: an address that matches both waits first and fails
    // only after releaseHeld() sends it through here again. Meanwhile inFlight_ stays set, so
    // loading() remains true.
    if (std::ranges::any_of(held_, [&](const auto& pattern) { return wildcardMatch(pattern, navigation.uri); })) {
        waiting_.push_back(navigation);
        return;
    }
    // The first matching rule in the list decides the status, so with overlapping patterns the
    // order in which they were added matters.
    const auto failing =
        std::ranges::find_if(unreachable_, [&](const auto& rule) { return wildcardMatch(rule.first, navigation.uri); });
    if (failing != unreachable_.end()) {
        // The runtime shows its own error page under the address it could not load.
        Document error;
        error.status = 0;
        error.reason = "error page";
        error.body = "<title>This page isn't working</title>";
        // The error page is committed like any document, changing source, history and title; the
        // status passed along only turns the later completion into a failure.
        Runtime::get().post([self = Ref<WebView>::share(this), navigation, error, status = failing->second] {
            if (self->current(navigation)) self->commit(navigation, error, status);
        });
        return;
    }
    requestResource(navigation.uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT,
                    [commitLater](ResourceOutcome outcome) { commitLater(std::move(outcome.document)); });
}

// `done` runs inside this call when no filter matches. Otherwise it runs from then(), which may be
// after this function has returned, so callers must not rely on either timing or capture locals by
// reference.
void WebView::requestResource(const std::wstring& uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                              std::function<void(ResourceOutcome)> done) {
    if (!matchesFilter(uri, context)) {
        // Nothing asks the host: the stand-in never goes to the network, the document is empty.
        done(ResourceOutcome{});
        return;
    }
    auto args = make<WebResourceRequestedArgs>();
    args->request = make<WebResourceRequest>();
    args->request->uri = uri;
    args->context = context;
    Runtime::get().log("event WebResourceRequested uri=" + utf8(uri) + " context=" + contextName(context));
    webResourceRequested.fire(self(), args->as<abi::ICoreWebView2WebResourceRequestedEventArgs>());
    if (args->pending()) Runtime::get().log("resource deferred uri=" + utf8(uri));
    args->then([args, uri, done = std::move(done)] {
        // When the host sets no response, `answered` stays false and the document keeps its
        // defaults: status 200, "OK", no body. The log then says "none" rather than 200, which
        // tells the two cases apart.
        ResourceOutcome outcome;
        outcome.matched = true;
        if (args->response) {
            outcome.answered = true;
            outcome.document = documentOf(*args->response);
        }
        Runtime::get().log("resource answered uri=" + utf8(uri) +
                           " status=" + (outcome.answered ? std::to_string(outcome.document.status) : "none") +
                           " bytes=" + std::to_string(outcome.document.body.size()));
        done(std::move(outcome));
    });
}

// The patterns must go first, or load() would put the same navigations back into waiting_. The
// list is swapped out before the loop so that load() never changes the vector being walked. A held
// load that was stopped or replaced meanwhile is dropped here; at most the latest start still
// passes.
void WebView::releaseHeld() {
    held_.clear();
    for (Navigation& navigation : std::exchange(waiting_, {}))
        if (current(navigation)) load(navigation);
}

void WebView::unreachable(std::wstring pattern, abi::COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // The comparison has to come before the move below empties `pattern`. A replaced rule goes to
    // the end of the list and so ranks behind the other patterns that match the same address.
    std::erase_if(unreachable_, [&](const auto& rule) { return rule.first == pattern; });
    unreachable_.emplace_back(std::move(pattern), status);
}

// Updates source, document and history before the first event, so a handler that asks for the
// source or for CanGoBack sees the new page. These changes stay even if a handler starts another
// navigation and the remaining events are dropped.
void WebView::commit(const Navigation& navigation, Document document,
                     std::optional<abi::COREWEBVIEW2_WEB_ERROR_STATUS> failure) {
    source_ = navigation.uri;
    crashed_.clear();
    document.appliedScripts.clear();
    // Records the scripts registered at this moment. One added or removed later affects the next
    // commit, not the list of this document.
    for (const auto& script : scripts_) document.appliedScripts.push_back(script.id);
    document_ = std::move(document);
    // Only a plain reload leaves the history alone; it also raises no HistoryChanged further down.
    const bool historyMoved = navigation.historyIndex.has_value() || !navigation.reload;
    // Back and forward only move the index, and the entries after it survive. A new address cuts
    // them off: with A, B, C and index 0, loading D keeps A, appends D and sets the index to 1. On
    // an empty history the resize is skipped, since it would create an empty entry in front of the
    // first page.
    if (navigation.historyIndex) {
        historyIndex_ = *navigation.historyIndex;
    } else if (!navigation.reload) {
        if (!history_.empty()) history_.resize(historyIndex_ + 1);
        history_.push_back(source_);
        historyIndex_ = history_.size() - 1;
    }
    const std::string id = std::to_string(navigation.id);
    Runtime::get().log("event SourceChanged id=" + id + " uri=" + utf8(source_));
    auto sourceArgs = make<SourceChangedArgs>();
    sourceChanged.fire(self(), sourceArgs->as<abi::ICoreWebView2SourceChangedEventArgs>());
    // A SourceChanged handler may navigate or stop. Going on would then report content for a page
    // that has already been overtaken, so the rest is abandoned; the same test follows
    // ContentLoading.
    if (!current(navigation)) return;
    Runtime::get().log("event ContentLoading id=" + id);
    auto loadingArgs = make<ContentLoadingArgs>();
    loadingArgs->navigationId = navigation.id;
    contentLoading.fire(self(), loadingArgs->as<abi::ICoreWebView2ContentLoadingEventArgs>());
    if (!current(navigation)) return;
    std::string applied;
    for (const auto& scriptId : document_.appliedScripts) applied += " " + utf8(scriptId);
    // Each id was appended with a leading space; substr(1) drops the first, so " 1 2" is logged as
    // "1 2".
    Runtime::get().log("scripts-applied id=" + id + " count=" + std::to_string(document_.appliedScripts.size()) +
                       (applied.empty() ? "" : " ids=" + applied.substr(1)));
    if (historyMoved) {
        Runtime::get().log("event HistoryChanged");
        // HistoryChanged carries no arguments. The cast gives the null the IUnknown pointer type
        // that the handler's Invoke expects; the other events without arguments do the same.
        historyChanged.fire(self(), static_cast<::IUnknown*>(nullptr));
    }
    const auto title = htmlTitle(document_.body);
    // A missing or empty title falls back to the address. The event is raised only on a change, so
    // a reload or a second page with the same title stays silent.
    const std::wstring newTitle = title && !title->empty() ? utf16(*title) : source_;
    if (newTitle != title_) {
        title_ = newTitle;
        Runtime::get().log("event DocumentTitleChanged title=" + utf8(title_));
        documentTitleChanged.fire(self(), static_cast<::IUnknown*>(nullptr));
    }
    if (controller_ != nullptr) controller_->repaint();
    // NavigationCompleted comes from a later step, so a navigation started by one of the handlers
    // above still suppresses it. A success is reported with the status UNKNOWN, since there is no
    // error to name.
    Runtime::get().post([self = Ref<WebView>::share(this), navigation, failure] {
        if (self->current(navigation))
            self->complete(navigation.id, !failure, failure.value_or(abi::COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN));
    });
}

void WebView::complete(UINT64 id, bool success, abi::COREWEBVIEW2_WEB_ERROR_STATUS status) {
    // The completion of an overtaken navigation must not end its successor: when 1 completes as
    // cancelled while 2 is loading, the ids differ and inFlight_ keeps 2.
    if (inFlight_ == id) inFlight_.reset();
    auto args = make<NavigationCompletedArgs>();
    args->success = success;
    args->status = status;
    args->navigationId = id;
    Runtime::get().log("event NavigationCompleted id=" + std::to_string(id) + " success=" + flag(success) +
                       " status=" + std::to_string(static_cast<int>(status)));
    navigationCompleted.fire(self(), args->as<abi::ICoreWebView2NavigationCompletedEventArgs>());
}

// A filter on context ALL accepts whatever context is asked for; any other must equal it. One
// matching filter is enough, so duplicates change nothing here.
bool WebView::matchesFilter(const std::wstring& uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) const {
    return std::ranges::any_of(filters_, [&](const Filter& filter) {
        return (filter.context == abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
               wildcardMatch(filter.pattern, uri);
    });
}

// ---- Test hooks

bool WebView::pageNavigation(const std::wstring& uri, bool user, bool redirect) {
    Navigation navigation;
    // A redirect goes on with the navigation it redirects.
    navigation.id = redirect && inFlight_ ? *inFlight_ : nextNavigationId_++;
    // Without this, begin() would treat the redirect as a replacement and post a cancelled
    // completion for an id that is still going on. The attempt still rises: navigation 3 at
    // attempt 4 goes on as navigation 3 at attempt 5, and its steps posted before the redirect do
    // nothing. A redirect with nothing in flight gets a fresh id.
    if (redirect && inFlight_) inFlight_.reset();
    navigation.uri = uri;
    navigation.user = user;
    navigation.redirect = redirect;
    return begin(navigation, true);
}

// Takes its id from the same counter as the page navigations, so ids do not collide, but leaves
// inFlight_ and attempt_ alone: a page load in progress continues. A cancel is only logged and
// returned; no NavigationCompleted follows.
bool WebView::frameNavigation(const std::wstring& uri, bool user, bool redirect) {
    auto args = make<NavigationStartingArgs>();
    args->uri = uri;
    args->userInitiated = user;
    args->redirected = redirect;
    args->navigationId = nextNavigationId_++;
    Runtime::get().log("event FrameNavigationStarting id=" + std::to_string(args->navigationId) + " uri=" + utf8(uri) +
                       " user=" + flag(user) + " redirect=" + flag(redirect));
    frameNavigationStarting.fire(self(), args->as<abi::ICoreWebView2NavigationStartingEventArgs>());
    if (args->cancel) Runtime::get().log("frame navigation " + std::to_string(args->navigationId) + " cancelled");
    return args->cancel != FALSE;
}

Ref<DownloadStartingArgs> WebView::download(const std::wstring& uri, const std::wstring& contentDisposition) {
    auto operation = make<DownloadOperation>();
    operation->uri = uri;
    operation->contentDisposition = contentDisposition;
    // Cuts the query and fragment, then takes what follows the last slash: /files/a.pdf?v=2 gives
    // a.pdf, while /files/ gives nothing and the name becomes "download". When no slash is found,
    // npos + 1 wraps to 0 and the whole text is kept.
    std::wstring path = uri.substr(0, uri.find_first_of(L"?#"));
    path = path.substr(path.find_last_of(L'/') + 1);
    auto args = make<DownloadStartingArgs>();
    args->operation = operation;
    args->resultFilePath = L"C:\\Downloads\\" + (path.empty() ? std::wstring(L"download") : path);
    // Only an exact match with the address in flight turns that navigation into the download; any
    // other download leaves the page load running. The cancelled completion is posted, so the host
    // gets DownloadStarting first.
    if (inFlight_ && inFlightUri_ == uri) {
        // The navigation became this download: its later steps (a held load's too) do nothing.
        const UINT64 id = *std::exchange(inFlight_, std::nullopt);
        ++attempt_;
        Runtime::get().log("navigation " + std::to_string(id) + " became a download");
        completeLater(id, false, abi::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
    }
    Runtime::get().log("event DownloadStarting uri=" + utf8(uri) + " content-disposition=" + utf8(contentDisposition));
    downloadStarting.fire(self(), args->as<abi::ICoreWebView2DownloadStartingEventArgs>());
    lastDownload = args;
    // The host may change the path or cancel until its deferral completes, so both are read here
    // and not right after the event. The operation receives its path only if the download was not
    // cancelled.
    args->then([args] {
        if (args->cancel) {
            Runtime::get().log("download cancelled uri=" + utf8(args->operation->uri));
            return;
        }
        args->operation->resultFilePath = args->resultFilePath;
        Runtime::get().log("download started uri=" + utf8(args->operation->uri) +
                           " path=" + utf8(args->resultFilePath) + " handled=" + flag(args->handled));
    });
    return args;
}

// Raises the event whatever IsWebMessageEnabled says; a caller that imitates a page has to ask
// webMessagesEnabled() first. The JSON is escaped for the log so that one message takes one line.
void WebView::webMessage(const std::wstring& source, const std::wstring& json,
                         const std::optional<std::wstring>& text) {
    auto args = make<WebMessageReceivedArgs>();
    args->source = source;
    args->json = json;
    args->text = text;
    Runtime::get().log("event WebMessageReceived source=" + utf8(source) + " json=" + oneLine(utf8(json)));
    webMessageReceived.fire(self(), args->as<abi::ICoreWebView2WebMessageReceivedEventArgs>());
}

// Returns as soon as the handlers do, so a deferral may still be open and the host's answer in the
// returned arguments not yet final.
Ref<NewWindowRequestedArgs> WebView::newWindow(const std::wstring& uri, bool user) {
    auto args = make<NewWindowRequestedArgs>();
    args->uri = uri;
    args->userInitiated = user;
    Runtime::get().log("event NewWindowRequested uri=" + utf8(uri) + " user=" + flag(user));
    newWindowRequested.fire(self(), args->as<abi::ICoreWebView2NewWindowRequestedEventArgs>());
    return args;
}

Ref<PermissionRequestedArgs> WebView::permission(const std::wstring& uri, abi::COREWEBVIEW2_PERMISSION_KIND kind,
                                                 bool user) {
    auto args = make<PermissionRequestedArgs>();
    args->uri = uri;
    args->kind = kind;
    args->userInitiated = user;
    Runtime::get().log("event PermissionRequested uri=" + utf8(uri) +
                       " kind=" + std::to_string(static_cast<int>(kind)) + " user=" + flag(user));
    permissionRequested.fire(self(), args->as<abi::ICoreWebView2PermissionRequestedEventArgs>());
    // Stored after the event, so during the handlers lastPermission still refers to the previous
    // request.
    lastPermission = args;
    return args;
}

void WebView::processFailed(abi::COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                            abi::COREWEBVIEW2_PROCESS_FAILED_REASON reason) {
    auto args = make<ProcessFailedArgs>();
    args->kind = kind;
    args->reason = reason;
    // The crash text is set and repainted before the event, so a handler already finds the crashed
    // state. It lasts until the next commit() clears it; a navigation in flight is not ended here.
    crashed_ = "process failed (kind " + std::to_string(static_cast<int>(kind)) + ")";
    if (controller_ != nullptr) controller_->repaint();
    Runtime::get().log("event ProcessFailed kind=" + std::to_string(static_cast<int>(kind)) +
                       " reason=" + std::to_string(static_cast<int>(reason)));
    processFailedHandlers.fire(self(), args->as<abi::ICoreWebView2ProcessFailedEventArgs>());
}

void WebView::closeRequested() {
    Runtime::get().log("event WindowCloseRequested");
    windowCloseRequested.fire(self(), static_cast<::IUnknown*>(nullptr));
}

void WebView::fullScreen(bool on) {
    // Setting the present state again raises nothing, as the event stands for a change.
    if (fullScreen_ == static_cast<BOOL>(on)) return;
    fullScreen_ = on;
    Runtime::get().log("event ContainsFullScreenElementChanged value=" + flag(on));
    containsFullScreenElementChanged.fire(self(), static_cast<::IUnknown*>(nullptr));
}

// Builds one "key value" line per fact, plus the settings' own text and one line per filter.
// Before the first load the document shows its defaults, status 200 and size 0, with an empty
// source.
std::string WebView::stateText() const {
    std::string text;
    text += "source " + utf8(source_) + "\n";
    text += "title " + utf8(title_) + "\n";
    text += "document-status " + std::to_string(document_.status) + " " + document_.reason + "\n";
    text += "document-size " + std::to_string(document_.body.size()) + "\n";
    text += "loading " + std::string(loading() ? "1" : "0") + "\n";
    text += "can-go-back " + flag(historyIndex_ > 0) + "\n";
    // Adding 1 to the index rather than subtracting 1 from the size keeps an empty history right:
    // 1 < 0 is false, whereas an unsigned 0 - 1 would wrap to a huge number.
    text += "can-go-forward " + flag(historyIndex_ + 1 < history_.size()) + "\n";
    text += "full-screen " + flag(fullScreen_) + "\n";
    text += "crashed " + (crashed_.empty() ? std::string("0") : "1") + "\n";
    text += settings_->text();
    for (const auto& filter : filters_)
        text += "filter " + utf8(filter.pattern) + " " + contextName(filter.context) + "\n";
    text += "scripts " + std::to_string(scripts_.size()) + "\n";
    text += "scripts-applied " + std::to_string(document_.appliedScripts.size()) + "\n";
    text += "executed-scripts " + std::to_string(executedScripts_.size()) + "\n";
    return text;
}

// Lists the scripts in the order they were added. Line feeds inside a script are escaped, so the
// number of lines equals the number of scripts.
std::string WebView::scriptsText() const {
    std::string text;
    for (const auto& script : scripts_) text += oneLine(utf8(script.text)) + "\n";
    return text;
}

// ---- The served methods

HRESULT WebView::getSettings(abi::ICoreWebView2Settings** out) {
    if (out == nullptr) return E_POINTER;
    *out = Ref<Settings>(settings_).detachAs<abi::ICoreWebView2Settings>();
    return S_OK;
}

// source_ changes only in commit(), so during NavigationStarting the host still reads the previous
// address, and an empty string before the first load.
HRESULT WebView::getSource(LPWSTR* out) {
    return returnString(source_, out);
}

// S_OK means only that the navigation was queued. Its NavigationStarting comes after this call has
// returned, and failures are reported through NavigationCompleted.
HRESULT WebView::navigate(LPCWSTR uri) {
    if (uri == nullptr) return E_INVALIDARG;
    Runtime::get().log("call Navigate " + utf8(uri));
    Runtime::get().action("navigate " + utf8(uri));
    Navigation navigation;
    navigation.id = nextNavigationId_++;
    navigation.uri = uri;
    begin(navigation, false);
    return S_OK;
}

HRESULT WebView::navigateToString(LPCWSTR html) {
    if (html == nullptr) return E_INVALIDARG;
    Runtime::get().log("call NavigateToString bytes=" + std::to_string(utf8(html).size()));
    Runtime::get().action("navigate-to-string");
    Navigation navigation;
    navigation.id = nextNavigationId_++;
    navigation.uri = L"about:blank";
    navigation.html = utf8(html);
    begin(navigation, false);
    return S_OK;
}

HRESULT WebView::addScriptToExecuteOnDocumentCreated(
    LPCWSTR script, abi::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    if (script == nullptr) return E_INVALIDARG;
    HRESULT status = S_OK;
    // The handler is checked before the script is registered, so a failing call leaves neither a
    // script nor a used id behind.
    auto completion =
        HostRef<abi::ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::query(handler, &status);
    if (FAILED(status)) return status;
    const std::wstring id = std::to_wstring(nextScriptId_++);
    scripts_.push_back({id, script});
    Runtime::get().log("call AddScriptToExecuteOnDocumentCreated id=" + utf8(id) +
                       " bytes=" + std::to_string(utf8(script).size()));
    if (completion) {
        // The callback comes from the queue, after this call has returned. The id is captured by
        // value because its characters must live until then; the script itself is already
        // registered and applies from the next commit.
        Runtime::get().post([completion, id] { abi::host::Invoke(completion.get(), S_OK, id.c_str()); });
    }
    return S_OK;
}

HRESULT WebView::removeScriptToExecuteOnDocumentCreated(LPCWSTR id) {
    if (id == nullptr) return E_INVALIDARG;
    Runtime::get().log("call RemoveScriptToExecuteOnDocumentCreated id=" + utf8(id));
    // An unknown id removes nothing and still gives S_OK. Ids come from a counter that only rises,
    // so an old id cannot hit a newer script.
    std::erase_if(scripts_, [&](const Script& script) { return script.id == id; });
    return S_OK;
}

HRESULT WebView::executeScript(LPCWSTR script, abi::ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (script == nullptr) return E_INVALIDARG;
    HRESULT status = S_OK;
    auto completion = HostRef<abi::ICoreWebView2ExecuteScriptCompletedHandler>::query(handler, &status);
    if (FAILED(status)) return status;
    executedScripts_.push_back(script);
    Runtime::get().log("call ExecuteScript " + oneLine(utf8(script)));
    Runtime::get().action("execute-script " + oneLine(utf8(script)));
    if (completion) {
        // The result is copied when the host makes the call, so changing scriptResult afterwards
        // affects only later calls.
        Runtime::get().post([completion, result = Runtime::get().scriptResult] {
            abi::host::Invoke(completion.get(), S_OK, result.c_str());
        });
    }
    return S_OK;
}

HRESULT WebView::reload() {
    Runtime::get().log("call Reload");
    Runtime::get().action("reload");
    // Before the first commit there is no page to reload, so the call succeeds without events.
    // Later it loads the last committed address, not one still in flight.
    if (source_.empty()) return S_OK;
    Navigation navigation;
    navigation.id = nextNavigationId_++;
    navigation.uri = source_;
    navigation.reload = true;
    begin(navigation, false);
    return S_OK;
}

HRESULT WebView::postWebMessageAsJson(LPCWSTR json) {
    if (json == nullptr) return E_INVALIDARG;
    // The same line goes to the action list and to `posted`, with the prefix telling JSON from
    // plain strings. The JSON is recorded as text and not parsed.
    const std::string line = "posted-json " + oneLine(utf8(json));
    Runtime::get().log("call PostWebMessageAsJson " + oneLine(utf8(json)));
    Runtime::get().action(line);
    Runtime::get().posted.push_back(line);
    return S_OK;
}

HRESULT WebView::postWebMessageAsString(LPCWSTR text) {
    if (text == nullptr) return E_INVALIDARG;
    const std::string line = "posted-string " + oneLine(utf8(text));
    Runtime::get().log("call PostWebMessageAsString " + oneLine(utf8(text)));
    Runtime::get().action(line);
    Runtime::get().posted.push_back(line);
    return S_OK;
}

HRESULT WebView::getBrowserProcessId(UINT32* out) {
    if (out == nullptr) return E_POINTER;
    *out = GetCurrentProcessId();
    return S_OK;
}

HRESULT WebView::getCanGoBack(BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = historyIndex_ > 0;
    return S_OK;
}

HRESULT WebView::getCanGoForward(BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = historyIndex_ + 1 < history_.size();
    return S_OK;
}

HRESULT WebView::goBack() {
    Runtime::get().log("call GoBack");
    Runtime::get().action("go-back");
    // Index 0 covers both the first entry and an empty history. The index moves only in commit(),
    // so two calls in a row from index 2 both aim at entry 1, the second replacing the first.
    if (historyIndex_ == 0) return S_OK;
    Navigation navigation;
    navigation.id = nextNavigationId_++;
    navigation.historyIndex = historyIndex_ - 1;
    navigation.uri = history_[historyIndex_ - 1];
    begin(navigation, false);
    return S_OK;
}

HRESULT WebView::goForward() {
    Runtime::get().log("call GoForward");
    Runtime::get().action("go-forward");
    // Nothing lies ahead when the index is at the last entry: with three pages and index 2, 3 >= 3
    // returns at once. An empty history ends here too.
    if (historyIndex_ + 1 >= history_.size()) return S_OK;
    Navigation navigation;
    navigation.id = nextNavigationId_++;
    navigation.historyIndex = historyIndex_ + 1;
    navigation.uri = history_[historyIndex_ + 1];
    begin(navigation, false);
    return S_OK;
}

HRESULT WebView::stop() {
    Runtime::get().log("call Stop");
    Runtime::get().action("stop");
    if (inFlight_) {
        // The id has to be read before the reset. The steps still queued, and a load waiting to be
        // released, then fail current() and vanish.
        completeLater(*inFlight_, false, abi::COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED);
        inFlight_.reset();
    }
    return S_OK;
}

HRESULT WebView::getDocumentTitle(LPWSTR* out) {
    return returnString(title_, out);
}

HRESULT WebView::getContainsFullScreenElement(BOOL* out) {
    if (out == nullptr) return E_POINTER;
    *out = fullScreen_;
    return S_OK;
}

HRESULT WebView::addWebResourceRequestedFilter(LPCWSTR uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (uri == nullptr) return E_INVALIDARG;
    Runtime::get().log("call AddWebResourceRequestedFilter " + utf8(uri) + " " + contextName(context));
    filters_.push_back({uri, context});
    return S_OK;
}

HRESULT WebView::removeWebResourceRequestedFilter(LPCWSTR uri, abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
    if (uri == nullptr) return E_INVALIDARG;
    Runtime::get().log("call RemoveWebResourceRequestedFilter " + utf8(uri) + " " + contextName(context));
    // Pattern text and context must both be equal; patterns are not matched against each other. If
    // the same filter was added twice, one call removes both.
    std::erase_if(filters_, [&](const Filter& filter) { return filter.pattern == uri && filter.context == context; });
    return S_OK;
}

HRESULT WebView::getEnvironment(abi::ICoreWebView2Environment** out) {
    if (out == nullptr) return E_POINTER;
    *out = Ref<Environment>(environment_).detachAs<abi::ICoreWebView2Environment>();
    return S_OK;
}

}  // namespace kavora::standin
