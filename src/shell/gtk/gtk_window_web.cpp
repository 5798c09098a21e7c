// The webview side of a GTK window: navigation policy, the bridge, permission prompts, zoom, script results.

#include "shell/gtk/gtk_window.hpp"
#include "shell/zoom_steps.hpp"

#include <utility>

namespace kavora::shell::gtk {
namespace {

void stepZoom(WebKitWebView* view, int direction) {
    webkit_web_view_set_zoom_level(view, nextZoomLevel(webkit_web_view_get_zoom_level(view), direction));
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
// top-level document load it does not allow, whatever the scheme, before the load is sent (navigation_rules.hpp).
// So:
// - an allowed target loads;
// - a refused target is let through where the policy is asked. In a frame it loads, or fails, as the page's own
//   business: nothing is handed on for it. As the top-level document it is blocked by the rules, which WebKit
//   reports as a failed load of the main frame: that is where it is refused and handed on (onLoadFailed). A
//   blocked redirect fails under the address it came from, so the last refused redirect target is kept;
// - a response for the top-level document from a refused target is refused too, a last guard that should
//   never be needed.
// Until the rules are in place, or when there are none, a refused target is refused where it is asked for, in
// frames as well.
gboolean GtkShellWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    switch (type) {
        case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
            // New windows are never opened; the link-target script turns the usual ones into navigations.
            webkit_policy_decision_ignore(decision);
            return TRUE;
        case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
            auto* action =
                webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
            const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            auto verdict = judgeNavigation(self->spec_.navigation, text ? text : "");
            switch (verdict.kind) {
                case NavigationVerdict::Kind::Allow:
                    return FALSE;  // the default: use
                case NavigationVerdict::Kind::Drop:
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
                case NavigationVerdict::Kind::Refuse:
                    if (self->rulesActive_) {
                        // A blocked redirect fails under the address of the request it came from (onLoadFailed).
                        if (webkit_navigation_action_is_redirect(action)) self->refusedRedirect_ = verdict.target;
                        return FALSE;
                    }
                    webkit_policy_decision_ignore(decision);
                    self->refuse(*verdict.target);
                    return TRUE;
            }
            return FALSE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            const auto target = self->refusedTarget(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
            if (!target) return FALSE;
            webkit_policy_decision_ignore(decision);
            self->refuse(*target);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

std::optional<url::Url> GtkShellWindow::refusedTarget(const char* text) const {
    auto verdict = judgeNavigation(spec_.navigation, text ? text : "");
    if (verdict.kind != NavigationVerdict::Kind::Refuse) return std::nullopt;
    return std::move(verdict.target);
}

void GtkShellWindow::refuse(const url::Url& target) {
    // A load stopped here fails afterwards, and the failure names it again: remembered, so that it is handed on
    // once.
    refusedLoad_ = target.href();
    if (spec_.navigation.onRefused) spec_.navigation.onRefused(target);
}

void GtkShellWindow::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (event != WEBKIT_LOAD_STARTED) return;
    self->refusedLoad_.reset();
    self->refusedRedirect_.reset();
}

gboolean GtkShellWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                      gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    // A refused target whose top-level load was blocked or stopped: the current page simply stays.
    if (const auto target = self->refusedTarget(failingUri)) {
        if (self->refusedLoad_ == target->href()) self->refusedLoad_.reset();
        else self->refuse(*target);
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
    return FALSE;  // WebKit shows its error page
}

GtkWidget* GtkShellWindow::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
    return nullptr;  // no new windows
}

gboolean GtkShellWindow::onPermissionRequest(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    const char* uri = webkit_web_view_get_uri(view);
    const auto page = url::parse(uri ? uri : "");
    if (!self->spec_.onPermission) {
        webkit_permission_request_deny(request);
        return TRUE;
    }
    // The request is kept until it is answered; answering it after its view has gone does nothing.
    GObjectPtr<WebKitPermissionRequest> pending(WEBKIT_PERMISSION_REQUEST(g_object_ref(request)));
    self->spec_.onPermission({kindOf(request), page ? page->origin() : std::string(uri ? uri : "")},
                             [pending = std::make_shared<GObjectPtr<WebKitPermissionRequest>>(std::move(pending))](bool allow) {
                                 if (allow) webkit_permission_request_allow(pending->get());
                                 else webkit_permission_request_deny(pending->get());
                             });
    return TRUE;
}

void GtkShellWindow::ask(const Question& question, std::function<void(bool)> answer) {
    GtkWidget* dialog = gtk_message_dialog_new(window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", question.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.refuseLabel.c_str(), GTK_RESPONSE_REJECT,
                           question.acceptLabel.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    auto* pending = new std::function<void(bool)>(std::move(answer));
    g_signal_connect_data(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                              // The refusing button, Escape and the close button all refuse.
                              (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_ACCEPT);
                              gtk_widget_destroy(GTK_WIDGET(self));
                          }),
                          pending, [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
                          static_cast<GConnectFlags>(0));
    gtk_widget_show(dialog);
}

gboolean GtkShellWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    // Only the sender script posts here: `{ page: <its document's address>, request: <text> }`. Anything else is
    // dropped unanswered, and nothing of it is turned into text (a nested value would be walked recursively).
    const auto textMember = [value](const char* name) -> std::optional<std::string> {
        if (!jsc_value_is_object(value)) return std::nullopt;
        auto member = adopt(jsc_value_object_get_property(value, name));
        if (!member || !jsc_value_is_string(member.get())) return std::nullopt;
        GCharPtr text(jsc_value_to_string(member.get()));
        return text ? std::optional<std::string>(text.get()) : std::nullopt;
    };
    const auto page = textMember("page");
    const auto request = textMember("request");
    if (!page || !request || !self->spec_.bridge) return TRUE;
    if (const auto answer = self->spec_.bridge(*request, *page)) {
        auto result = adopt(jsc_value_new_string(jsc_value_get_context(value), answer->toJson().c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
    }
    return TRUE;
}

void GtkShellWindow::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || !self->spec_.onRendererGone) return;
    self->spec_.onRendererGone(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? RendererGone::OutOfMemory
                                                                                  : RendererGone::Crashed);
}

void GtkShellWindow::reload() {
    if (webView_) webkit_web_view_reload(webView_);
}

gboolean GtkShellWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (!self->spec_.config.zoomHotkeysEnabled || !self->webView_) return FALSE;
    const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    if ((modifiers & ~static_cast<guint>(GDK_SHIFT_MASK)) != static_cast<guint>(GDK_CONTROL_MASK)) return FALSE;
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            stepZoom(self->webView_, +1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            stepZoom(self->webView_, -1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(self->webView_, defaultZoomLevel);
            return TRUE;
        default:
            return FALSE;
    }
}

gboolean GtkShellWindow::onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (!self->spec_.config.zoomHotkeysEnabled || !(event->state & GDK_CONTROL_MASK)) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP) dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN) dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH) dy = event->delta_y;
    if (dy == 0) return TRUE;
    stepZoom(self->webView_, dy < 0 ? +1 : -1);
    return TRUE;
}

std::string GtkShellWindow::currentUrl() const {
    const char* uri = webView_ ? webkit_web_view_get_uri(webView_) : nullptr;
    return uri ? uri : "";
}

std::string GtkShellWindow::documentTitle() const {
    const char* title = webView_ ? webkit_web_view_get_title(webView_) : nullptr;
    return title ? title : "";
}

void GtkShellWindow::evaluateScript(const std::string& script,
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
            auto value = adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &rawError));
            GErrorPtr error(rawError);
            if (!value) {
                (*finish)(std::unexpected(std::string(error ? error->message : "the script failed")));
                return;
            }
            GCharPtr json(jsc_value_to_json(value.get(), 0));
            (*finish)(std::string(json ? json.get() : "null"));
        },
        callback);
}

}  // namespace kavora::shell::gtk
