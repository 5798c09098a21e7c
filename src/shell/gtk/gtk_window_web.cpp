// The webview side of a GTK window: navigation policy, the bridge, permission prompts, zoom, script results.

#include <array>

#include "log/log.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell/gtk/permission_prompt.hpp"

namespace kavora::shell::gtk {
namespace {

// Zoom steps of Ctrl with plus/minus and Ctrl with the mouse wheel, as browsers offer them.
constexpr std::array zoomSteps = {0.25, 0.33, 0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0, 5.0};

void stepZoom(WebKitWebView* view, int direction) {
    const double current = webkit_web_view_get_zoom_level(view);
    double next = current;
    if (direction > 0) {
        for (const double step : zoomSteps)
            if (step > current + 1e-3) {
                next = step;
                break;
            }
    } else {
        for (auto it = zoomSteps.rbegin(); it != zoomSteps.rend(); ++it)
            if (*it < current - 1e-3) {
                next = *it;
                break;
            }
    }
    webkit_web_view_set_zoom_level(view, next);
}

bool isFetched(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

}  // namespace

// WebKitGTK asks for every navigation, in the top-level document and in frames alike, and does not say which
// frame is navigating. So:
// - an allowed target loads wherever it is;
// - a refused target whose scheme the webview never fetches (mail, telephone, files, other applications) is
//   refused at once as a top-level navigation;
// - a refused web target may be a frame's, which stays the page's business. It is let through and refused as
//   soon as it shows itself as the top-level load: when the top-level load starts right after it as the only
//   navigation asked for (onLoadChanged), when a top-level redirect leads to it, or, when that is not certain,
//   when its response arrives for the top-level document, before anything of it is shown. A top-level load of
//   it that fails before any response is refused then (onLoadFailed).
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
            ++self->navigationsSinceLoadEvent_;
            self->lastRefusedTarget_.reset();
            const char* text = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
            if (!url::parse(text ? text : "")) {
                // A target our parser cannot read cannot be checked either: it goes nowhere.
                webkit_policy_decision_ignore(decision);
                return TRUE;
            }
            const auto target = self->refusedTarget(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
            if (!target) return FALSE;  // the default: use
            if (isFetched(target->scheme())) {
                self->lastRefusedTarget_ = *target;
                return FALSE;
            }
            webkit_policy_decision_ignore(decision);
            self->refuse(*target);
            return TRUE;
        }
        case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
            auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
            if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
            const auto target = self->refusedTarget(webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response)));
            if (!target) return FALSE;
            webkit_policy_decision_ignore(decision);
            // The load may already have been refused when it started; it is handed on only once.
            if (self->refusedLoad_ != target->href()) self->refuse(*target);
            self->refusedLoad_ = target->href();
            return TRUE;
        }
        default:
            return FALSE;
    }
}

std::optional<url::Url> GtkShellWindow::refusedTarget(const char* text) const {
    const NavigationPolicy& policy = spec_.navigation;
    if (!policy.allows) return std::nullopt;
    auto parsed = url::parse(text ? text : "");
    if (!parsed || policy.allows(*parsed)) return std::nullopt;
    return std::move(*parsed);
}

void GtkShellWindow::refuse(const url::Url& target) const {
    if (spec_.navigation.onRefused) spec_.navigation.onRefused(target);
}

void GtkShellWindow::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    std::optional<url::Url> target;
    if (event == WEBKIT_LOAD_STARTED) {
        self->refusedLoad_.reset();
        if (self->navigationsSinceLoadEvent_ == 1) target = self->lastRefusedTarget_;
    } else if (event == WEBKIT_LOAD_REDIRECTED) {
        target = self->refusedTarget(webkit_web_view_get_uri(view));
    }
    self->navigationsSinceLoadEvent_ = 0;
    self->lastRefusedTarget_.reset();
    if (!target) return;
    self->refusedLoad_ = target->href();
    webkit_web_view_stop_loading(view);
    self->refuse(*target);
}

gboolean GtkShellWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    self->navigationsSinceLoadEvent_ = 0;
    self->lastRefusedTarget_.reset();
    if (self->refusedLoad_) {
        // A load we refused ourselves: the current page simply stays.
        self->refusedLoad_.reset();
        return TRUE;
    }
    // A refused target that failed before it answered: it still goes where refused targets go.
    if (const auto target = self->refusedTarget(failingUri)) {
        self->refuse(*target);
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
    askPermission(self->window_, request, page ? page->origin() : std::string(uri ? uri : ""));
    return TRUE;
}

gboolean GtkShellWindow::onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                         gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    std::string text;
    if (jsc_value_is_string(value)) {
        GCharPtr string(jsc_value_to_string(value));
        text = string.get();
    } else {
        GCharPtr json(jsc_value_to_json(value, 0));
        text = json ? json.get() : "";
    }
    const char* uri = self->webView_ ? webkit_web_view_get_uri(self->webView_) : nullptr;
    const auto answer = self->spec_.bridge ? self->spec_.bridge(text, uri ? uri : "") : std::nullopt;
    if (answer) {
        auto result = adopt(jsc_value_new_string(jsc_value_get_context(value), answer->toJson().c_str()));
        webkit_script_message_reply_return_value(reply, result.get());
    }
    return TRUE;
}

void GtkShellWindow::onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    logLine(std::string("the page's web process ") +
            (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory" : "crashed") + "; reloading");
    webkit_web_view_reload(view);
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
            webkit_web_view_set_zoom_level(self->webView_, 1.0);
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
