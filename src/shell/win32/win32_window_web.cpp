// The webview side of a Win32 window: the controller and its settings, initialization scripts, navigation policy,
// the embedded pages, the bridge, permission prompts, downloads, renderer failures and script results.

#include <shlwapi.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include "log/log.hpp"
#include "shell/download_names.hpp"
#include "shell/download_policy.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/webview2_scripts.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/task_dialog.hpp"
#include "shell/win32/win32_window.hpp"
#include "url/url.hpp"

namespace kavora::shell::win32 {
namespace {

using namespace webview2;

// Remembers the first failed call of a sequence.
class FirstFailure {
public:
    // Feeds one call's result in. The sequence goes on after a failure, so the calls that follow
    // still run, and their pointers must be checked by the caller before use, as attachWebview()
    // does with its settings object.
    void operator()(HRESULT result, const char* call) {
        // The second test keeps an earlier failure in place: if a first call gives E_FAIL and a
        // later one E_NOINTERFACE, outcome() still names the first. Success codes other than S_OK,
        // such as S_FALSE, count as success.
        if (FAILED(result) && SUCCEEDED(result_)) {
            result_ = result;
            call_ = call;
        }
    }
    // Reading the outcome does not reset it, so one object can be asked at several points of a
    // sequence and fed again in between. With no call recorded the outcome is success.
    std::expected<void, ShellError> outcome() const {
        if (SUCCEEDED(result_)) return {};
        return std::unexpected(ShellError{call_ + " failed", hresultCause(result_)});
    }

private:
    HRESULT result_ = S_OK;
    std::string call_;
};

// Translates the runtime's permission kind into the shell's own, for the onPermission hook that
// subscribe() calls. Kinds without a case are still passed on, as Other, so the hook decides about
// them too.
PermissionKind kindOf(COREWEBVIEW2_PERMISSION_KIND kind) {
    switch (kind) {
        case COREWEBVIEW2_PERMISSION_KIND_MICROPHONE:
            return PermissionKind::Microphone;
        case COREWEBVIEW2_PERMISSION_KIND_CAMERA:
            return PermissionKind::Camera;
        case COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION:
            return PermissionKind::Location;
        case COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS:
            return PermissionKind::Notifications;
        case COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ:
            return PermissionKind::ClipboardRead;
        default:
            return PermissionKind::Other;  // sensors and whatever a newer runtime asks
    }
}

// The webview injects into frames too; the shell's scripts are for the top-level document only.
std::wstring topLevelOnly(const std::string& script) {
    return platform::toUtf16(webview2TopLevelOnly(script));
}

// The text that goes with a status in an answer built for an embedded page. A status that is not
// listed gets an empty phrase, while its number is still sent as it is.
const char* reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "";
    }
}

// A button label with its mnemonic as the task dialog writes it: "_Allow" -> "&Allow" ("__" is an underscore,
// "&" a literal ampersand).
std::wstring withMnemonic(std::string_view label) {
    // Worked examples: "Save__as" gives "Save_as", because the pair is consumed together by the
    // extra ++i, and "R&D" gives "R&&D", because the dialog would otherwise take the ampersand as
    // a mnemonic mark. Three underscores before an x give "_&x": the pair is read first, then the
    // single one.
    std::string out;
    // The label is walked byte by byte as UTF-8. That works for any language, since '_' and '&'
    // are single bytes that cannot occur inside a multi-byte character; the conversion to UTF-16
    // comes last.
    for (std::size_t i = 0; i < label.size(); ++i) {
        if (label[i] == '_') {
            // The length is tested before the next character is read, so an underscore at the very
            // end is not taken for half of a pair.
            if (i + 1 < label.size() && label[i + 1] == '_') {
                out += '_';
                ++i;
            } else {
                out += '&';
            }
        } else if (label[i] == '&') {
            out += "&&";
        } else {
            out += label[i];
        }
    }
    return platform::toUtf16(out);
}

}  // namespace

// Decides whether a failed load brings up the offline page: the NavigationCompleted handler passes
// a value on to the page controller and does nothing more on nullopt.
std::optional<LoadFailure> loadFailureOf(COREWEBVIEW2_WEB_ERROR_STATUS status) {
    switch (status) {
        // Certificate trouble is kept apart from the connection failures below, because here a
        // server did answer but its identity could not be accepted.
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID:
            return LoadFailure::Insecure;
        case COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT:
            return LoadFailure::Refused;
        case COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT:
            return LoadFailure::TimedOut;
        case COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED:
            return LoadFailure::NoNetwork;
        case COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET:
        case COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR:
            return LoadFailure::Broken;
        // Stopped, replaced or cancelled (by the policy too), or waiting for credentials: the person's business.
        // An unknown status is also what a page's own window.stop() ends with.
        case COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED:
        case COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN:
            return std::nullopt;
    }
    // The switch has no default, so a status number outside the listed ones, as a newer runtime
    // may report, ends here. It is treated as a broken load and not as a cancelled one, so the
    // failure is still shown.
    return LoadFailure::Broken;
}

template <class Interface, class Handler>
ComPtr<Interface> Win32BackendWindow::callback(Handler handler) {
    // The callback object holds a weak reference to the cell self_ points to, not to the window,
    // so a handler left registered in the webview does not keep anything of the window alive. Once
    // self_ is gone the handler is skipped and the runtime is told S_OK. The lock keeps the cell,
    // not the window, for the length of the call.
    return makeCallback<Interface>(
        [weak = std::weak_ptr<Win32BackendWindow*>(self_), handler](auto... args) -> HRESULT {
            const auto self = weak.lock();
            if (!self) return S_OK;
            return handler(**self, args...);
        });
}

// --- set-up ------------------------------------------------------------------------------------------------

std::expected<void, ShellError> Win32BackendWindow::attachWebview(ComPtr<ICoreWebView2Environment> environment) {
    // Kept as a member because the request handler for embedded pages builds its responses from it
    // and restartBrowser() names it as the lost one. When the webview is attached again after a
    // browser failure, this replaces the old environment.
    environment_ = std::move(environment);
    struct Outcome {
        bool finished = false;
        HRESULT result = E_PENDING;
        ComPtr<ICoreWebView2Controller> controller;
    };
    // Shared with the completion callback and not a plain local: if the wait below gives up, this
    // function returns while the runtime may still call back, and the callback must then have
    // somewhere to write.
    auto outcome = std::make_shared<Outcome>();
    const auto completed = makeCallback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [outcome](HRESULT result, ICoreWebView2Controller* controller) -> HRESULT {
            outcome->finished = true;
            outcome->result = result;
            // The runtime lends the controller for the length of the callback, so a reference of
            // our own is taken; without it the controller could be released before the wait ends.
            outcome->controller = ComPtr<ICoreWebView2Controller>::share(controller);
            return S_OK;
        });
    const std::string call = "CreateCoreWebView2Controller";
    // A failure here means that the creation did not start and no completion will come, so it must
    // be reported before the wait, which would have nothing to wait for.
    if (const HRESULT started = environment_->CreateCoreWebView2Controller(window_, completed.get()); FAILED(started))
        return std::unexpected(ShellError{call + " failed", hresultCause(started)});
    // The runtime delivers the completion through this thread's message queue, so the wait has to
    // keep messages moving. Other window messages can therefore be handled in the meantime, a
    // close among them.
    if (auto waited = awaitCompletion(call, [&] { return outcome->finished; }); !waited)
        return std::unexpected(ShellError{waited.error()});
    if (FAILED(outcome->result)) return std::unexpected(ShellError{call + " failed", hresultCause(outcome->result)});
    if (!outcome->controller) return std::unexpected(ShellError{call + " failed: the runtime gave no controller"});
    // The window may have been destroyed during the wait, which leaves window_ null. The new
    // controller then has no parent to live in, and outcome drops its reference on return instead
    // of handing it to controller_.
    if (window_ == nullptr) return std::unexpected(ShellError{"the window was closed while its webview was created"});
    controller_ = std::move(outcome->controller);

    FirstFailure failure;
    failure(controller_->get_CoreWebView2(webview_.put()), "ICoreWebView2Controller::get_CoreWebView2");
    // Covers a call that reports success and yet gives no webview. If the call itself failed, that
    // first result is the one kept, because FirstFailure ignores later ones.
    if (!webview_) failure(E_NOINTERFACE, "ICoreWebView2Controller::get_CoreWebView2");
    if (auto failed = failure.outcome(); !failed) return failed;

    const config::WindowConfig& c = spec_.config;
    ComPtr<ICoreWebView2Settings> settings;
    failure(webview_->get_Settings(settings.put()), "ICoreWebView2::get_Settings");
    // Null when get_Settings failed. That failure is recorded already and is returned after this
    // block, before any event is subscribed.
    if (settings) {
        // A configuration that says nothing about developer tools turns them off.
        failure(settings->put_AreDevToolsEnabled(c.devtools.value_or(false)),
                "ICoreWebView2Settings::put_AreDevToolsEnabled");
        failure(settings->put_IsZoomControlEnabled(c.zoomHotkeysEnabled),
                "ICoreWebView2Settings::put_IsZoomControlEnabled");
        failure(settings->put_AreDefaultContextMenusEnabled(TRUE),
                "ICoreWebView2Settings::put_AreDefaultContextMenusEnabled");
        failure(settings->put_IsScriptEnabled(!c.javascriptDisabled), "ICoreWebView2Settings::put_IsScriptEnabled");
        // The bridge depends on this: with web messages off, the WebMessageReceived handler that
        // subscribe() adds would get nothing from the page.
        failure(settings->put_IsWebMessageEnabled(TRUE), "ICoreWebView2Settings::put_IsWebMessageEnabled");
        failure(settings->put_AreDefaultScriptDialogsEnabled(TRUE),
                "ICoreWebView2Settings::put_AreDefaultScriptDialogsEnabled");
        // Autofill came with a later runtime; an older one simply has none to switch.
        if (const auto settings4 = settings.query<ICoreWebView2Settings4>())
            failure(settings4->put_IsGeneralAutofillEnabled(c.generalAutofillEnabled),
                    "ICoreWebView2Settings4::put_IsGeneralAutofillEnabled");
    }
    if (auto failed = failure.outcome(); !failed) return failed;
    // Subscribed before anything is loaded, so the first navigation already passes the navigation
    // policy and the embedded pages can be answered. The handlers use the page controller and the
    // load progress without a null check, so both must exist before the webview raises its first
    // event.
    if (auto subscribed = subscribe(); !subscribed) return subscribed;
    applyTheme();
    // Sized before it is made visible. The call needs controller_ to be set, as it returns at once
    // without one.
    fitWebview();
    failure(controller_->put_IsVisible(TRUE), "ICoreWebView2Controller::put_IsVisible");
    if (auto failed = failure.outcome(); !failed) return failed;
    // Last, because it waits for the runtime. The caller navigates only after this has returned,
    // on first creation and after a restart alike; a new webview has none of the scripts added to
    // an earlier one.
    return addScripts();
}

std::expected<void, ShellError> Win32BackendWindow::addScripts() {
    // Every script is in place before the first navigation, in order.
    struct Outcome {
        // Counts completions, failed ones included, so the wait ends even when a script is
        // refused. The first failure is kept in result and reported afterwards.
        std::size_t finished = 0;
        HRESULT result = S_OK;
    };
    auto outcome = std::make_shared<Outcome>();
    const std::string call = "AddScriptToExecuteOnDocumentCreated";
    // The runtime shows the page's dialogs itself, named after the frame that asks; the frames' print() is ours.
    std::vector<std::wstring> scripts{platform::toUtf16(pageDialogScript())};
    for (const std::string& script : spec_.initializationScripts) scripts.push_back(topLevelOnly(script));
    // The scripts are handed over without waiting for one before adding the next. With two
    // configured scripts the list has three entries, and the wait below ends when finished reaches
    // 3.
    for (const std::wstring& script : scripts) {
        // Each callback shares outcome, so completions of scripts added earlier can still arrive
        // after an early return from this loop.
        const auto completed = makeCallback<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
            [outcome](HRESULT result, LPCWSTR) -> HRESULT {
                ++outcome->finished;
                if (FAILED(result) && SUCCEEDED(outcome->result)) outcome->result = result;
                return S_OK;
            });
        if (const HRESULT added = webview_->AddScriptToExecuteOnDocumentCreated(script.c_str(), completed.get());
            FAILED(added))
            return std::unexpected(ShellError{call + " failed", hresultCause(added)});
    }
    if (auto waited = awaitCompletion(call, [&] { return outcome->finished == scripts.size(); }); !waited)
        return std::unexpected(ShellError{waited.error()});
    if (FAILED(outcome->result)) return std::unexpected(ShellError{call + " failed", hresultCause(outcome->result)});
    return {};
}

std::expected<void, ShellError> Win32BackendWindow::subscribe() {
    FirstFailure failure;
    // One token serves for all registrations and is overwritten by each. No handler is removed one
    // by one; they go with the webview, and callback() covers those that run after the window has
    // gone.
    EventRegistrationToken token{};

    // Judges a top-level navigation in two steps: the navigation policy sorts the address first,
    // then the page controller can still refuse one that would load in this window. What passes
    // both is noted for downloads and tracked until NavigationCompleted.
    failure(webview_->add_NavigationStarting(
                callback<ICoreWebView2NavigationStartingEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                         ICoreWebView2NavigationStartingEventArgs* args)
                                                                          -> HRESULT {
                    CoTaskString uri;
                    args->get_Uri(uri.put());
                    const std::string target = uri.utf8();
                    // Redirects arrive here too, each as a navigation of its own.
                    auto decision = judgeNavigation(self.spec_.navigation, target);
                    // Read and cleared in one step before the outcome is looked at, so a refused
                    // navigation uses the mark up too and a later one started by the page cannot
                    // inherit it. A redirect of the shell's own navigation comes after the mark
                    // was cleared.
                    const bool byShell = std::exchange(self.hostNavigationPending_, false);
                    if (decision.outcome == NavigationOutcome::Window) {
                        // The runtime does not keep web pages from the host's own origin: the controller says.
                        if (!self.pageController_->admitsNavigation(self.currentUrl(), target, byShell)) {
                            args->put_Cancel(TRUE);
                            return S_OK;
                        }
                        // Stays FALSE if the runtime cannot tell, so an unknown gesture counts as
                        // none.
                        BOOL gesture = FALSE;
                        args->get_IsUserInitiated(&gesture);
                        self.recentNavigations_.note(target, gesture != FALSE, true);
                        // A redirect keeps the id of the navigation it continues, with its new address.
                        UINT64 id = 0;
                        // Replaces whatever was in flight. If navigation 7 is loading and 8
                        // starts, the entry becomes 8, and the later end of 7 no longer matches
                        // and is ignored.
                        if (SUCCEEDED(args->get_NavigationId(&id))) self.topNavigation_.emplace(id, target);
                        self.loadProgress_->started();
                        return S_OK;
                    }
                    // Any outcome other than Window does not load here. When the policy names a
                    // target it goes to the onRefused hook, if one is set; otherwise the
                    // navigation just ends.
                    args->put_Cancel(TRUE);
                    if (decision.target && self.spec_.navigation.onRefused)
                        self.spec_.navigation.onRefused(*decision.target);
                    return S_OK;
                }).get(),
                &token),
            "ICoreWebView2::add_NavigationStarting");

    // A frame's navigation: only noted, for the downloads it may lead to.
    failure(webview_->add_FrameNavigationStarting(
                callback<ICoreWebView2NavigationStartingEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                         ICoreWebView2NavigationStartingEventArgs* args)
                                                                          -> HRESULT {
                    CoTaskString uri;
                    args->get_Uri(uri.put());
                    BOOL gesture = FALSE;  // what the runtime cannot say counts as no gesture
                    args->get_IsUserInitiated(&gesture);
                    self.recentNavigations_.note(uri.utf8(), gesture != FALSE);
                    return S_OK;
                }).get(),
                &token),
            "ICoreWebView2::add_FrameNavigationStarting");

    // Downloads: the runtime saves them with its own download dialog (Cancel, free names); the shell decides
    // which may start, and stops one that fills the disk.
    if (const auto webview4 = webview_.query<ICoreWebView2_4>()) {
        failure(webview4->add_DownloadStarting(
                    callback<ICoreWebView2DownloadStartingEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                           ICoreWebView2DownloadStartingEventArgs* args)
                                                                            -> HRESULT {
                        ComPtr<ICoreWebView2DownloadOperation> download;
                        args->get_DownloadOperation(download.put());
                        CoTaskString uri;
                        if (download) download->get_Uri(uri.put());
                        // Judged by address before the download is followed. If the runtime gives
                        // no operation object the address stays empty and is judged as such.
                        if (!self.admitsDownload(uri.utf8())) return args->put_Cancel(TRUE);
                        if (download) self.followDownload(download.get());
                        return S_OK;
                    }).get(),
                    &token),
                "ICoreWebView2_4::add_DownloadStarting");
    } else {
        // The target version asks for a runtime that has it; without it no frame's download could be refused.
        failure(E_NOINTERFACE, "ICoreWebView2::QueryInterface(ICoreWebView2_4)");
    }

    // A top-level load that failed for want of an answer: the runtime's error page makes way for the offline page.
    failure(
        webview_->add_NavigationCompleted(
            callback<ICoreWebView2NavigationCompletedEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                      ICoreWebView2NavigationCompletedEventArgs* args)
                                                                       -> HRESULT {
                UINT64 id = 0;
                BOOL success = TRUE;
                auto status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
                args->get_NavigationId(&id);
                args->get_IsSuccess(&success);
                args->get_WebErrorStatus(&status);
                // Ends that do not belong to the tracked navigation are dropped: those of a
                // replaced one, and those of one refused before it was tracked. A navigation
                // refused at a redirect does match, since the redirect keeps the id; it ends the
                // progress, and its cancelled status then yields no failure.
                if (!self.topNavigation_ || self.topNavigation_->first != id) return S_OK;
                // Takes the address out and clears the entry together, so one navigation is
                // reported as ended once. The address is the latest one after redirects, which is
                // the one that failed.
                const std::string address = std::exchange(self.topNavigation_, std::nullopt)->second;
                self.loadProgress_->ended();
                if (success) return S_OK;
                if (const auto kind = loadFailureOf(status)) self.pageController_->loadFailed(*kind, address);
                return S_OK;
            }).get(),
            &token),
        "ICoreWebView2::add_NavigationCompleted");

    // No other window opens: the target goes where a click on it would.
    failure(webview_->add_NewWindowRequested(
                callback<ICoreWebView2NewWindowRequestedEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                         ICoreWebView2NewWindowRequestedEventArgs* args)
                                                                          -> HRESULT {
                    CoTaskString uri;
                    args->get_Uri(uri.put());
                    // Marks the request as dealt with so that the runtime opens no window of its
                    // own. This comes before the controller acts on the address, and its result is
                    // what the handler returns.
                    const HRESULT handled = args->put_Handled(TRUE);
                    self.pageController_->newWindowRequested(uri.utf8());
                    return handled;
                }).get(),
                &token),
            "ICoreWebView2::add_NewWindowRequested");

    failure(webview_->add_WebMessageReceived(
                callback<ICoreWebView2WebMessageReceivedEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                         ICoreWebView2WebMessageReceivedEventArgs* args)
                                                                          -> HRESULT {
                    CoTaskString text;
                    // The call fails when the page posted something other than a string; such
                    // messages are ignored without an answer.
                    if (FAILED(args->TryGetWebMessageAsString(text.put())) || text.null()) return S_OK;
                    CoTaskString source;
                    args->get_Source(source.put());
                    if (!self.spec_.bridge || !self.webview_) return S_OK;
                    // The bridge gets the address of the sending document along with the text, so
                    // it can judge who is asking. It may return nothing, and then no reply is
                    // posted.
                    if (const auto reply = self.spec_.bridge(text.utf8(), source.utf8()))
                        self.webview_->PostWebMessageAsString(platform::toUtf16(reply->toJson()).c_str());
                    return S_OK;
                }).get(),
                &token),
            "ICoreWebView2::add_WebMessageReceived");

    failure(
        webview_->add_PermissionRequested(
            callback<ICoreWebView2PermissionRequestedEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                      ICoreWebView2PermissionRequestedEventArgs* args)
                                                                       -> HRESULT {
                COREWEBVIEW2_PERMISSION_KIND kind = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
                args->get_PermissionKind(&kind);
                CoTaskString uri;
                args->get_Uri(uri.put());
                const auto page = url::parse(uri.utf8());
                // Without a hook there is nobody to ask, so the request is denied at once and not
                // left to the runtime's own prompt.
                if (!self.spec_.onPermission) return args->put_State(COREWEBVIEW2_PERMISSION_STATE_DENY);
                // The answer may come after a prompt: the request waits on its deferral until then. An
                // answer that comes after the window has gone reaches a request the runtime has dropped.
                struct Pending {
                    ComPtr<ICoreWebView2PermissionRequestedEventArgs> args;
                    ComPtr<ICoreWebView2Deferral> deferral;
                };
                auto pending = std::make_shared<Pending>();
                pending->args = ComPtr<ICoreWebView2PermissionRequestedEventArgs>::share(args);
                // Must be taken before the handler returns, because the runtime otherwise settles
                // the request with the state it has by then. Taking it before the hook is called
                // also allows the hook to answer straight away.
                args->GetDeferral(pending->deferral.put());
                // The hook is given the origin of the asking page, or the raw address when that
                // cannot be parsed.
                self.spec_.onPermission({kindOf(kind), page ? page->origin() : uri.utf8()}, [pending](bool allow) {
                    if (!pending->args) return;  // answered already
                    pending->args->put_State(allow ? COREWEBVIEW2_PERMISSION_STATE_ALLOW
                                                   : COREWEBVIEW2_PERMISSION_STATE_DENY);
                    if (pending->deferral) pending->deferral->Complete();
                    // Dropping the arguments marks the request as answered, so a second answer
                    // does nothing, and gives the runtime's objects back even if the hook keeps
                    // its function.
                    pending->args.reset();
                    pending->deferral.reset();
                });
                return S_OK;
            }).get(),
            &token),
        "ICoreWebView2::add_PermissionRequested");

    failure(
        webview_->add_ProcessFailed(
            callback<ICoreWebView2ProcessFailedEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                ICoreWebView2ProcessFailedEventArgs* args) -> HRESULT {
                COREWEBVIEW2_PROCESS_FAILED_KIND kind = COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED;
                args->get_ProcessFailedKind(&kind);
                // A lost or stuck renderer leaves the controller usable, so the page controller
                // decides what happens to the page. The end of the browser process takes the
                // controller with it and needs the whole webview rebuilt.
                switch (kind) {
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
                        self.pageController_->rendererGone(RendererGone::Crashed);
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE:
                        // The runtime has waited already; it cannot end the renderer for us, a reload replaces it.
                        self.pageController_->rendererGone(RendererGone::Unresponsive);
                        break;
                    case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
                        self.restartBrowser();
                        break;
                    default:  // helper processes the runtime starts again by itself
                        break;
                }
                return S_OK;
            }).get(),
            &token),
        "ICoreWebView2::add_ProcessFailed");

    // The embedded pages, under the local origin's http host.
    failure(
        webview_->add_WebResourceRequested(
            callback<ICoreWebView2WebResourceRequestedEventHandler>([](Win32BackendWindow& self, ICoreWebView2*,
                                                                       ICoreWebView2WebResourceRequestedEventArgs* args)
                                                                        -> HRESULT {
                ComPtr<ICoreWebView2WebResourceRequest> request;
                // Without a request there is no address to serve. Returning with no response set
                // leaves the request to the runtime.
                if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
                CoTaskString uri;
                request->get_Uri(uri.put());
                const BackendSettings& settings = self.host_.settings();
                // With no page server configured the request is still answered, by an empty 500,
                // so that it does not go out to the network.
                const PageResponse page = settings.pageServer
                                              ? settings.pageServer(uri.utf8(), self.host_.localOrigin())
                                              : PageResponse{500, "text/plain", {}, {}};
                // SHCreateMemStream copies the bytes, so the stream does not depend on page after
                // the handler returns. It hands over a reference the caller owns, hence adopt;
                // share would add a second one and leak the stream.
                const auto stream =
                    ComPtr<IStream>::adopt(SHCreateMemStream(page.body.data(), static_cast<UINT>(page.body.size())));
                // The runtime takes the headers as one string with a line for each. The content
                // type leads, and the server's further headers follow, each put after a newline so
                // that none trails at the end.
                std::string headers = "Content-Type: " + page.contentType;
                for (const auto& [name, value] : page.headers) headers += "\n" + name + ": " + value;
                ComPtr<ICoreWebView2WebResourceResponse> response;
                const HRESULT made = self.environment_->CreateWebResourceResponse(
                    stream.get(), page.status, platform::toUtf16(reasonPhrase(page.status)).c_str(),
                    platform::toUtf16(headers).c_str(), response.put());
                if (FAILED(made)) {
                    logLine("could not answer " + uri.utf8() +
                            ": CreateWebResourceResponse failed: " + hresultText(made));
                    return S_OK;
                }
                return args->put_Response(response.get());
            }).get(),
            &token),
        "ICoreWebView2::add_WebResourceRequested");
    const std::wstring filter = platform::toUtf16(host_.localOrigin() + "/*");
    failure(webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
            "ICoreWebView2::AddWebResourceRequestedFilter");
    return failure.outcome();
}

// The runtime says neither which document started a download nor whether a person clicked there. A download is
// matched by its address to the latest navigation that went there: one of the top level (which the navigation
// policy allowed) is the window's own; one of a frame is that frame's, with the gesture the runtime reported for
// it. A download no navigation led to (a link with the download attribute, a script's blob) is judged as a
// frame's at its own address, without a gesture: of the top-level document's site it goes on, of any other not.
bool Win32BackendWindow::admitsDownload(const std::string& address) const {
    const std::string top = currentUrl();
    // Yields the reason as a text for the log, or nothing when the download may go on. The page
    // shown now is passed as well, because a download that matches no noted navigation is compared
    // with its site.
    const auto refusal = downloadRefusal(recentNavigations_.downloadStart(top, address));
    if (refusal) logLine(*refusal);
    return !refusal;
}

void Win32BackendWindow::followDownload(ICoreWebView2DownloadOperation* download) {
    EventRegistrationToken token{};
    // The handler works on the sender it is given and does not capture the download. A captured
    // reference would make the operation and its handler keep each other alive.
    download->add_StateChanged(
        callback<ICoreWebView2StateChangedEventHandler>([](Win32BackendWindow& self,
                                                           ICoreWebView2DownloadOperation* sender,
                                                           IUnknown*) -> HRESULT {
            auto state = COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS;
            auto reason = COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE;
            sender->get_State(&state);
            // The event also comes for a download that completes; one that was interrupted is the
            // sole case of interest. Other interruptions, such as a lost connection, return
            // further down and stay resumable in the runtime's dialog.
            if (state != COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED) return S_OK;
            sender->get_InterruptReason(&reason);
            if (reason != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE &&
                reason != COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE)
                return S_OK;
            // The runtime keeps what arrived so that the download can be resumed; on a full disk that file
            // only takes the space the person needs. Cancelling an interrupted download removes it.
            sender->Cancel();
            CoTaskString path;
            sender->get_ResultFilePath(path.put());
            const std::filesystem::path file(path.wide());
            const std::string text =
                downloadNotSavedText(platform::toUtf8(file.filename().wstring()), SaveFailure::DiskFull,
                                     file.parent_path(), std::filesystem::path());
            logLine(text);
            // Posts the message and returns at once, so the box opens after this event has ended.
            self.tell(text);
            return S_OK;
        }).get(),
        &token);
}

void Win32BackendWindow::fitWebview() const {
    // Does nothing while there is no controller, as before attachWebview() has got one or between
    // the two halves of a browser restart.
    if (!controller_ || window_ == nullptr) return;
    RECT bounds{};
    GetClientRect(window_, &bounds);
    // The client rectangle starts at 0,0, which is what the controller expects, as its bounds are
    // relative to the parent window. A client area of 1200 by 800 gives a webview of just that
    // size.
    controller_->put_Bounds(bounds);
}

void Win32BackendWindow::navigate(const std::string& url) {
    if (!webview_) return;
    // Set before the call so that the mark is there when NavigationStarting comes; that handler
    // uses it to tell the shell's own load from one the page began.
    hostNavigationPending_ = true;
    if (const HRESULT result = webview_->Navigate(platform::toUtf16(url).c_str()); FAILED(result))
        logLine("could not load " + url + ": " + hresultText(result));
}

// The browser process ended and took every webview of its environment along: a new environment, a new
// controller, and the page that was shown. The old controller is let go from a task of its own, not inside its
// webview's event.
void Win32BackendWindow::restartBrowser() {
    // Read now, while the old webview is still held, because the task below drops it. The runtime
    // may have no address left to give, and then the start page is loaded.
    std::string url = currentUrl();
    if (url.empty()) url = spec_.startUrl;
    logLine("the webview's browser process ended; starting it again");
    // Windows can share one environment and each may report its loss. Passing the lost one lets
    // the host see whether it has been replaced already, so that the second report does not
    // discard the new one.
    host_.environmentLost(environment_.get());
    host_.postToMainThread([weak = std::weak_ptr<Win32BackendWindow*>(self_), url] {
        const auto self = weak.lock();
        if (!self || (*self)->window_ == nullptr) return;
        Win32BackendWindow& window = **self;
        // The order matters: the controller is closed before its reference is dropped, and
        // webview_ is cleared too. From here until the new one is attached, currentUrl() is empty
        // and navigate() and reload() do nothing; if starting again fails, it stays that way.
        if (window.controller_) window.controller_->Close();
        window.controller_.reset();
        window.webview_.reset();
        auto environment = window.host_.environment();
        if (!environment) return logLine("could not start the webview again: " + environment.error().message());
        // Does the whole set-up again on the same native window, since subscriptions, settings and
        // scripts belonged to the old webview. The page is loaded after it has succeeded.
        if (auto attached = window.attachWebview(std::move(*environment)); !attached)
            return logLine("could not start the webview again: " + attached.error().message());
        window.navigate(url);
    });
}

// --- what the shell asks of the webview ------------------------------------------------------------------------

std::string Win32BackendWindow::currentUrl() const {
    // Empty when there is no webview or the runtime gives no address, so callers must be ready for
    // an empty string, as restartBrowser() is.
    CoTaskString uri;
    if (webview_) webview_->get_Source(uri.put());
    return uri.utf8();
}

std::string Win32BackendWindow::documentTitle() const {
    CoTaskString title;
    if (webview_) webview_->get_DocumentTitle(title.put());
    return title.utf8();
}

void Win32BackendWindow::reload() {
    // Does not set hostNavigationPending_, so the navigation this causes is judged as one that the
    // shell did not begin.
    if (webview_) webview_->Reload();
}

void Win32BackendWindow::evaluateScript(const std::string& script,
                                        std::function<void(std::expected<std::string, std::string>)> done) {
    // The callback runs here directly, before this function returns, so a caller must not rely on
    // being called back later. The same holds when the script cannot be started.
    if (!webview_) return done(std::unexpected(std::string("the window has been destroyed")));
    // Shared because two places may need it: the completion callback, and the branch below for a
    // script that did not start.
    auto finish = std::make_shared<std::function<void(std::expected<std::string, std::string>)>>(std::move(done));
    const auto completed =
        makeCallback<ICoreWebView2ExecuteScriptCompletedHandler>([finish](HRESULT result, LPCWSTR json) -> HRESULT {
            if (FAILED(result))
                (*finish)(std::unexpected(hresultText(result)));
            else
                (*finish)(json != nullptr ? platform::toUtf8(json) : std::string("null"));
            return S_OK;
        });
    if (const HRESULT started = webview_->ExecuteScript(platform::toUtf16(script).c_str(), completed.get());
        FAILED(started))
        (*finish)(std::unexpected(hresultText(started)));
}

void Win32BackendWindow::ask(const Question& question, std::function<void(bool)> answer) {
    // Shown from a task of its own: the dialog's loop must not run inside the webview's event that asked.
    host_.postToMainThread([weak = std::weak_ptr<Win32BackendWindow*>(self_), question, answer = std::move(answer)] {
        const auto self = weak.lock();
        // The window may have gone before the task runs. The question then counts as refused, so
        // whoever waits for the answer still gets one.
        if (!self || (*self)->window_ == nullptr) return answer(false);
        const HWND owner = (*self)->window_;
        const std::wstring title = platform::toUtf16(question.title);
        const std::wstring text = platform::toUtf16(question.text);
        const std::wstring refuse = withMnemonic(question.refuseLabel);
        const std::wstring accept = withMnemonic(question.acceptLabel);
        // Clear of the small numbers Windows uses for its standard buttons, such as IDCANCEL, so
        // that a dismissed dialog cannot be taken for either of these.
        constexpr int refuseButton = 100, acceptButton = 101;
        int pressed = IDCANCEL;
        if (const auto taskDialog = taskDialogFunction()) {
            // The buttons and the dialog structure point into the strings above, which must
            // therefore live until the dialog has closed.
            const TASKDIALOG_BUTTON buttons[] = {{refuseButton, refuse.c_str()}, {acceptButton, accept.c_str()}};
            TASKDIALOGCONFIG dialog{};
            dialog.cbSize = sizeof dialog;
            dialog.hwndParent = owner;
            dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
            dialog.pszWindowTitle = title.c_str();
            dialog.pszMainIcon = TD_WARNING_ICON;
            dialog.pszContent = text.c_str();
            dialog.cButtons = 2;
            dialog.pButtons = buttons;
            // Pressing Enter without choosing refuses. Escape and the close box give IDCANCEL,
            // which is not the accept button and so refuses as well.
            dialog.nDefaultButton = refuseButton;
            if (FAILED(taskDialog(&dialog, &pressed, nullptr, nullptr))) pressed = IDCANCEL;
        } else {
            // The plain message box cannot show the question's own labels, so OK stands for
            // accepting and Cancel for refusing. The second button is the default here, which
            // again makes Enter refuse.
            pressed =
                MessageBoxW(owner, text.c_str(), title.c_str(), MB_OKCANCEL | MB_ICONWARNING | MB_DEFBUTTON2) == IDOK
                    ? acceptButton
                    : refuseButton;
        }
        answer(pressed == acceptButton);
    });
}

void Win32BackendWindow::tell(const std::string& text) {
    // From a task of its own, as ask(): the box's loop must not run inside the webview's event.
    host_.postToMainThread([weak = std::weak_ptr<Win32BackendWindow*>(self_), text] {
        const auto self = weak.lock();
        // A notice has no one waiting for an answer, so it is dropped when the window has gone.
        if (!self || (*self)->window_ == nullptr) return;
        const HWND owner = (*self)->window_;
        const std::wstring title = platform::toUtf16((*self)->spec_.config.title);
        const std::wstring content = platform::toUtf16(text);
        if (const auto taskDialog = taskDialogFunction()) {
            TASKDIALOGCONFIG dialog{};
            dialog.cbSize = sizeof dialog;
            dialog.hwndParent = owner;
            dialog.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
            dialog.dwCommonButtons = TDCBF_OK_BUTTON;
            dialog.pszWindowTitle = title.c_str();
            dialog.pszMainIcon = TD_WARNING_ICON;
            dialog.pszContent = content.c_str();
            // Returns when the task dialog was shown. If it failed, control falls through to the
            // message box, so the text still reaches the person.
            if (SUCCEEDED(taskDialog(&dialog, nullptr, nullptr, nullptr))) return;
        }
        MessageBoxW(owner, content.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
    });
}

}  // namespace kavora::shell::win32
