// The webview side of a GTK window: navigation policy, load failures, downloads of documents it cannot show, the
// bridge, permission prompts, script results.

#include <algorithm>
#include <type_traits>
#include <utility>

#include <libsoup/soup.h>

#include "log/log.hpp"
#include "shell/download_policy.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/retry_after.hpp"
#include "shell/zoom_steps.hpp"

namespace kavora::shell::gtk {
namespace {

// Why a load failed, in the shell's terms; nullopt for failures that are no want of an answer (a load that was
// stopped or replaced, a policy decision, an address the webview cannot load).
std::optional<LoadFailure> loadFailureOf(const GError* error) {
    if (!error) return std::nullopt;
    if (error->domain == G_TLS_ERROR) return LoadFailure::Insecure;
    if (error->domain == G_RESOLVER_ERROR) return LoadFailure::NoNetwork;
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            case G_IO_ERROR_CONNECTION_REFUSED:
                return LoadFailure::Refused;
            case G_IO_ERROR_TIMED_OUT:
                return LoadFailure::TimedOut;
            case G_IO_ERROR_HOST_NOT_FOUND:
            case G_IO_ERROR_HOST_UNREACHABLE:
            case G_IO_ERROR_NETWORK_UNREACHABLE:
                return LoadFailure::NoNetwork;
            case G_IO_ERROR_CANCELLED:
                return std::nullopt;
            default:
                return LoadFailure::Broken;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR &&
        (error->code == WEBKIT_NETWORK_ERROR_TRANSPORT || error->code == WEBKIT_NETWORK_ERROR_FAILED))
        return LoadFailure::Broken;
    return std::nullopt;
}

// A top-level response in the shell's terms.
ResponseStarted responseOf(const char* address, WebKitURIResponse* answer, bool engineCanShow) {
    ResponseStarted response{.address = address,
                             .status = static_cast<int>(webkit_uri_response_get_status_code(answer)),
                             .engineCanShow = engineCanShow,
                             .carriesPage = false,
                             .retryAfterSeconds = std::nullopt};
    SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(answer);
    const char* mime = webkit_uri_response_get_mime_type(answer);
    const bool page = mime && (g_str_equal(mime, "text/html") || g_str_equal(mime, "application/xhtml+xml"));
    // Without a length (chunked) the body may still hold a page; only a stated length of 0 says it is empty.
    const char* length = headers ? soup_message_headers_get_one(headers, "Content-Length") : nullptr;
    response.carriesPage =
        page && !(length && std::string_view(length).find_first_not_of(" \t0") == std::string_view::npos);
    if (const char* retry = headers ? soup_message_headers_get_one(headers, "Retry-After") : nullptr)
        response.retryAfterSeconds = readRetryAfter(retry, std::chrono::system_clock::now());
    return response;
}

// Adds `item` as the newest of a short list of the latest ones.
template <typename T>
void keepLatest(std::vector<T>& items, std::type_identity_t<T> item) {
    constexpr std::size_t kept = 32;
    if (items.size() == kept) items.erase(items.begin());
    items.push_back(std::move(item));
}

// Whether WebKit saves this answer in place of showing it (an attachment).
bool attachmentOf(WebKitURIResponse* answer) {
    SoupMessageHeaders* headers = answer ? webkit_uri_response_get_http_headers(answer) : nullptr;
    const char* disposition = headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
    return disposition && isAttachment(disposition);
}

// The webview's request in the shell's terms.
PermissionKind kindOf(WebKitPermissionRequest* request) {
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        if (webkit_user_media_permission_is_for_display_device(media)) return PermissionKind::ScreenCapture;
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return PermissionKind::CameraAndMicrophone;
        return video ? PermissionKind::Camera : PermissionKind::Microphone;
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Location;
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::Notifications;
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::ClipboardRead;
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return PermissionKind::SiteData;
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::PointerLock;
    return PermissionKind::Other;  // device lists, media plug-ins, media keys
}

}  // namespace

// WebKitGTK asks for every navigation, in the top-level document and in frames alike, and does not say which
// frame is navigating. Its content rules do know: the window's allow-list is also a rule list that blocks every
// top-level document load it does not allow, whatever the scheme, before the load is sent
// (webkit/navigation_rules.hpp). So:
// - an allowed target loads;
// - a refused target is let through where the policy is asked. In a frame it loads, or fails, as the page's own
//   business: nothing is handed on for it. As the top-level document it is blocked by the rules, which WebKit
//   reports as a failed load of the main frame: that is where it is refused and handed on (onLoadFailed). A
//   blocked redirect fails under the address it came from, so the last refused redirect target is kept;
// - a response for the top-level document from a refused target is refused too, a last guard that should
//   never be needed.
// Until the rules are in place, or when there are none, a refused target is refused where it is asked for, in
// frames as well.
gboolean GtkBackendWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                          gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
            // No other window opens; the target goes where a click on it would.
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            const std::string target = text ? text : "";
            webkit_policy_decision_ignore(decision);
            self->controller_->newWindowRequested(target);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            self->recentNavigations_.note(text ? text : "", webkit_navigation_action_is_user_gesture(action));
            auto judged = judgeNavigation(self->spec_.navigation, text ? text : "");
            if (judged.outcome == NavigationOutcome::Window) return FALSE;  // the default: use
            if (!judged.target) {                                           // unreadable: cancelled, nothing more
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            if (self->rulesActive_) {
                // A blocked redirect fails under the address of the request it came from (onLoadFailed).
                if (webkit_navigation_action_is_redirect(action)) self->refusedRedirect_ = judged.target;
                return FALSE;
            }
            webkit_policy_decision_ignore(decision);
            self->refuse(*judged.target);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
                if (self->admitsFrameDownload(response)) return FALSE;
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            const auto target =
                self->refusedTarget(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
            if (target) {
                webkit_policy_decision_ignore(decision);
                self->refuse(*target);
                return TRUE;
            }
            WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
            const char* address = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
            switch (self->controller_->responseStarted(responseOf(
                address ? address : "", answer, webkit_response_policy_decision_is_mime_type_supported(response)))) {
                // The top-level document's own downloads need no gesture (WebKit saves an attachment by itself).
                case ResponseVerdict::Show:
                    if (attachmentOf(answer)) keepLatest(self->judgedDownloads_, address ? address : "");
                    return FALSE;
                case ResponseVerdict::Download:
                    keepLatest(self->judgedDownloads_, address ? address : "");
                    webkit_policy_decision_download(decision);
                    return TRUE;
                case ResponseVerdict::Replaced:
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
            }
            return FALSE;
        }
        default:
            return FALSE;
    }
}

// WebKit saves a frame's document that comes as an attachment, and says neither which frame asked for it nor
// whether the person clicked there: the frame is judged by the address its navigation went to, and the gesture is
// the one WebKit reported for the latest navigation to that address (none known: none).
bool GtkBackendWindow::admitsFrameDownload(WebKitResponsePolicyDecision* decision) {
    if (!attachmentOf(webkit_response_policy_decision_get_response(decision))) return true;
    const char* requested = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(decision));
    const std::string address = requested ? requested : "";
    const char* top = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
    if (const auto refusal = downloadRefusal(recentNavigations_.downloadStart(top ? top : "", address))) {
        logLine(*refusal);
        return false;
    }
    keepLatest(judgedDownloads_, address);
    return true;
}

// A download judged at its response goes on. One that began at its navigation (a link with the download
// attribute, which WebKit honours only for the linking document's own site) did not pass a response: WebKit does
// not say which document asked, so it is judged as a frame's at the address it downloads.
bool GtkBackendWindow::admitsDownload(WebKitDownload* download) {
    const char* requested = webkit_uri_request_get_uri(webkit_download_get_request(download));
    const std::string address = requested ? requested : "";
    if (const auto judged = std::ranges::find(judgedDownloads_, address); judged != judgedDownloads_.end()) {
        judgedDownloads_.erase(judged);
        return true;
    }
    const char* top = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
    const auto refusal = downloadRefusal(recentNavigations_.downloadStart(top ? top : "", address));
    if (refusal) logLine(*refusal);
    return !refusal;
}

std::optional<url::Url> GtkBackendWindow::refusedTarget(const char* text) const {
    auto judged = judgeNavigation(spec_.navigation, text ? text : "");
    if (judged.outcome == NavigationOutcome::Window) return std::nullopt;
    return std::move(judged.target);
}

void GtkBackendWindow::refuse(const url::Url& target) {
    // A load stopped here fails afterwards, and the failure names it again: remembered, so that it is handed on
    // once.
    refusedLoad_ = target.href();
    if (spec_.navigation.onRefused) spec_.navigation.onRefused(target);
}

void GtkBackendWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (event == WEBKIT_LOAD_FINISHED) {
        if (self->loadProgressSource_) g_source_remove(std::exchange(self->loadProgressSource_, 0));
        gtk_widget_hide(GTK_WIDGET(self->loadProgress_));
        return;
    }
    if (event == WEBKIT_LOAD_COMMITTED) self->pageDialogs_.documentChanged();
    if (event != WEBKIT_LOAD_STARTED) return;
    self->refusedLoad_.reset();
    self->refusedRedirect_.reset();
    if (!self->loadProgressSource_)
        self->loadProgressSource_ = g_timeout_add(loadProgressDelayMs, showLoadProgress, self);
}

gboolean GtkBackendWindow::showLoadProgress(gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    self->loadProgressSource_ = 0;
    if (self->webView_ && webkit_web_view_is_loading(self->webView_)) {
        gtk_progress_bar_set_fraction(self->loadProgress_, webkit_web_view_get_estimated_load_progress(self->webView_));
        gtk_widget_show(GTK_WIDGET(self->loadProgress_));
    }
    return G_SOURCE_REMOVE;
}

void GtkBackendWindow::onLoadProgress(WebKitWebView* view, GParamSpec*, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    gtk_progress_bar_set_fraction(self->loadProgress_, webkit_web_view_get_estimated_load_progress(view));
}

gboolean GtkBackendWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                        gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    // A refused target whose top-level load was blocked or stopped: the current page simply stays.
    if (const auto target = self->refusedTarget(failingUri)) {
        if (self->refusedLoad_ == target->href())
            self->refusedLoad_.reset();
        else
            self->refuse(*target);
        return TRUE;
    }
    // An allowed address whose redirect to a refused one was blocked by the rules (a policy failure, but not
    // one of a download or of a load we stopped): the redirect's target is what was refused.
    const bool blocked = error && error->domain == WEBKIT_POLICY_ERROR &&
                         error->code != WEBKIT_POLICY_ERROR_CANNOT_SHOW_MIME_TYPE &&
                         error->code != WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE;
    if (blocked && self->refusedRedirect_) {
        self->refuse(*std::exchange(self->refusedRedirect_, std::nullopt));
        return TRUE;
    }
    if (const auto failure = loadFailureOf(error))
        return self->controller_->loadFailed(*failure, failingUri ? failingUri : "");
    return FALSE;  // WebKit shows its error page
}

gboolean GtkBackendWindow::onLoadFailedWithTlsErrors(WebKitWebView*, gchar* failingUri, GTlsCertificate*,
                                                     GTlsCertificateFlags, gpointer data) {
    return static_cast<GtkBackendWindow*>(data)->controller_->loadFailed(LoadFailure::Insecure,
                                                                         failingUri ? failingUri : "");
}

GtkWidget* GtkBackendWindow::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no new windows
}

gboolean GtkBackendWindow::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const auto page = url::parse(uri ? uri : "");
    if (!self->spec_.onPermission) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    // The request is kept until it is answered; answering it after its view has gone does nothing.
    support::GObjectPtr<WebKitPermissionRequest> pending(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    self->spec_.onPermission(
        {kindOf(request), page ? page->origin() : std::string(uri ? uri : "")},
        [pending = std::make_shared<support::GObjectPtr<WebKitPermissionRequest>>(std::move(pending))](bool allow) {
            if (allow)
                webkit_permission_request_allow(pending->get());
            else
                webkit_permission_request_deny(pending->get());
        });
    return TRUE;
}

// A click on one of the page's notifications reaches the page (which usually shows what it was about) and brings
// the window forward, as a browser does when its page calls window.focus() on that click.
gboolean GtkBackendWindow::onShowNotification(WebKitWebView*, WebKitNotification* notification, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (self->window_)
        g_signal_connect_object(notification, "clicked", G_CALLBACK(+[](WebKitNotification*, gpointer window) {
                                    gtk_window_present(GTK_WINDOW(window));
                                }),
                                self->window_, static_cast<GConnectFlags>(0));
    return FALSE;  // shown by the webview, on the desktop's notification service
}

void GtkBackendWindow::ask(const Question& question, std::function<void(bool)> answer) {
    GtkWidget* dialog =
        gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.refuseLabel.c_str(), GTK_RESPONSE_REJECT,
                           question.acceptLabel.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    auto* pending = new std::function<void(bool)>(std::move(answer));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
            // The refusing button, Escape and the close button all refuse.
            (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_ACCEPT);
            gtk_widget_destroy(GTK_WIDGET(self));
        }),
        pending, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        static_cast<GConnectFlags>(0));
    gtk_widget_show(dialog);
}

gboolean GtkBackendWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                           gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    // Only the sender script posts here: `{ page: <its document's address>, request: <text> }`. Anything else is
    // dropped unanswered, and nothing of it is turned into text (a nested value would be walked recursively).
    const auto textMember = [value](const char* name) -> std::optional<std::string> {
        if (!jsc_value_is_object(value)) return std::nullopt;
        auto member = support::adopt(jsc_value_object_get_property(value, name));
        if (!member || !jsc_value_is_string(member.get())) return std::nullopt;
        support::GCharPtr text(jsc_value_to_string(member.get()));
        return text ? std::optional<std::string>(text.get()) : std::nullopt;
    };
    const auto page = textMember("page");
    const auto request = textMember("request");
    if (!page || !request || !self->spec_.bridge) return TRUE;
    if (const auto answer = self->spec_.bridge(*request, *page)) {
        auto result = support::adopt(jsc_value_new_string(jsc_value_get_context(value), answer->toJson().c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
    }
    return TRUE;
}

void GtkBackendWindow::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for by the controller, which knows why
    static_cast<GtkBackendWindow*>(data)->controller_->rendererGone(
        reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? RendererGone::OutOfMemory : RendererGone::Crashed);
}

void GtkBackendWindow::onResponsivenessChanged(WebKitWebView* view, GParamSpec*, gpointer data) {
    static_cast<GtkBackendWindow*>(data)->controller_->responsivenessChanged(
        webkit_web_view_get_is_web_process_responsive(view));
}

// --- the commands of the page controller ----------------------------------------------------------------------

void GtkBackendWindow::load(const std::string& url) {
    if (webView_) webkit_web_view_load_uri(webView_, url.c_str());
}

void GtkBackendWindow::reload(bool bypassCache) {
    if (!webView_) return;
    bypassCache ? webkit_web_view_reload_bypass_cache(webView_) : webkit_web_view_reload(webView_);
}

void GtkBackendWindow::goInHistory(int direction) {
    if (!webView_) return;
    if (direction < 0 && webkit_web_view_can_go_back(webView_)) webkit_web_view_go_back(webView_);
    if (direction > 0 && webkit_web_view_can_go_forward(webView_)) webkit_web_view_go_forward(webView_);
}

double GtkBackendWindow::zoomLevel() const {
    return webView_ ? webkit_web_view_get_zoom_level(webView_) : defaultZoomLevel;
}

void GtkBackendWindow::setZoomLevel(double level) {
    if (webView_) webkit_web_view_set_zoom_level(webView_, level);
}

void GtkBackendWindow::openFind() {
    findBar_->open();
}

void GtkBackendWindow::findStep(int direction) {
    findBar_->step(direction);
}

bool GtkBackendWindow::findOpen() const {
    return findBar_->isOpen();
}

void GtkBackendWindow::closeFind() {
    findBar_->close();
}

bool GtkBackendWindow::rendererResponsive() const {
    return !webView_ || webkit_web_view_get_is_web_process_responsive(webView_);
}

void GtkBackendWindow::terminateRenderer() {
    if (webView_) webkit_web_view_terminate_web_process(webView_);
}

namespace {

struct Timer {
    GtkBackendWindow* window;
    std::uint64_t id;
    std::function<void()> work;
};

}  // namespace

std::uint64_t GtkBackendWindow::startTimer(std::chrono::milliseconds delay, std::function<void()> work) {
    const std::uint64_t id = ++lastTimer_;
    auto* timer = new Timer{this, id, std::move(work)};
    timers_[id] = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
        +[](gpointer data) -> gboolean {
            auto* fired = static_cast<Timer*>(data);
            fired->window->timers_.erase(fired->id);
            fired->work();
            return G_SOURCE_REMOVE;
        },
        timer, [](gpointer data) { delete static_cast<Timer*>(data); });
    return id;
}

void GtkBackendWindow::cancelTimer(std::uint64_t id) {
    if (const auto it = timers_.find(id); it != timers_.end()) {
        g_source_remove(it->second);
        timers_.erase(it);
    }
}

void GtkBackendWindow::cancelAllTimers() {
    for (const auto& [id, source] : timers_) g_source_remove(source);
    timers_.clear();
}

void GtkBackendWindow::reload() {
    reload(false);
}

std::string GtkBackendWindow::currentUrl() const {
    const char* uri = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
    return uri ? uri : "";
}

std::string GtkBackendWindow::documentTitle() const {
    const char* title = webView_ ? webkit_web_view_get_title(webView_) : nullptr;
    return title ? title : "";
}

void GtkBackendWindow::evaluateScript(const std::string& script,
                                      std::function<void(std::expected<std::string, std::string>)> done) {
    if (!webView_) {
        done(std::unexpected(std::string("the window has been destroyed")));
        return;
    }
    auto* callback = new std::function<void(std::expected<std::string, std::string>)>(std::move(done));
    webkit_web_view_evaluate_javascript(
        webView_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<std::function<void(std::expected<std::string, std::string>)>> finish(
                static_cast<std::function<void(std::expected<std::string, std::string>)>*>(data));
            GError* rawError = nullptr;
            auto value =
                support::adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
            support::GErrorPtr error(rawError);
            if (!value) {
                (*finish)(std::unexpected(std::string(error ? error->message : "the script failed")));
                return;
            }
            support::GCharPtr json(jsc_value_to_json(value.get(), 0));
            (*finish)(std::string(json ? json.get() : "null"));
        },
        callback);
}

}  // namespace kavora::shell::gtk
