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
// frame is navigating. Allowed targets load wherever they are. A refused target whose scheme WebKit itself never
// fetches (mail, telephone, files, other applications) is refused here as a top-level navigation. A refused web
// target may be a frame's (which stays the page's business), so it is let through here and stopped the moment
// it turns out to be a top-level load (onLoadChanged), before anything of it is shown.
gboolean GtkShellWindow::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        // New windows are never opened; the link-target script turns the usual ones into navigations.
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const auto parsed = url::parse(target ? target : "");
    const NavigationPolicy& policy = self->spec_.navigation;
    if (!parsed || !policy.allows || policy.allows(*parsed)) return FALSE;  // the default: use
    if (isFetched(parsed->scheme())) return FALSE;
    webkit_policy_decision_ignore(decision);
    if (policy.onRefused) policy.onRefused(*parsed);
    return TRUE;
}

void GtkShellWindow::onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_REDIRECTED) return;
    const char* target = webkit_web_view_get_uri(view);
    const auto parsed = url::parse(target ? target : "");
    const NavigationPolicy& policy = self->spec_.navigation;
    if (!parsed || !policy.allows || policy.allows(*parsed)) return;
    self->stoppingRefusedLoad_ = true;
    webkit_web_view_stop_loading(view);
    if (policy.onRefused) policy.onRefused(*parsed);
}

gboolean GtkShellWindow::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (!self->stoppingRefusedLoad_) return FALSE;  // WebKit shows its error page
    // The load we stopped ourselves: the current page simply stays.
    self->stoppingRefusedLoad_ = false;
    return TRUE;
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
