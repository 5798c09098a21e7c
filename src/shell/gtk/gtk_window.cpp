// The GTK window: creation from a definition, geometry in physical pixels, window events.

#include "shell/gtk/gtk_window.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "log/log.hpp"
#include "pages/local_origin.hpp"
#include "shell/webkit/navigation_rules.hpp"
#include "shell/webkit/navigation_rules_store.hpp"

namespace kavora::shell::gtk {
namespace {

int toLogical(std::int64_t physical, int scale) {
    return static_cast<int>(physical / scale);
}

std::uint32_t toPhysicalSize(int logical, int scale) {
    return static_cast<std::uint32_t>(std::max(0, logical) * scale);
}

WindowError destroyedError() {
    return WindowError{"the window has been destroyed"};
}

// A script for the top-level document (or every document, frames included), before the page's scripts, in the
// page's world or in `world`.
void addScript(WebKitUserContentManager* content, const std::string& source, const char* world = nullptr,
               WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME) {
    const support::UniquePtr<WebKitUserScript, webkit_user_script_unref> script(
        world ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                 world, nullptr, nullptr)
              : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                       nullptr));
    webkit_user_content_manager_add_script(content, script.get());
}

// The room a new window has on its monitor, in logical pixels, less what a window manager's frame takes around it;
// nothing where no monitor is known.
std::optional<GdkRectangle> roomForAWindow() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    // Title bar and borders: the frame is not known before the window is shown; this is more than common ones take.
    constexpr int frameWidth = 16, frameHeight = 48;
    area.width = std::max(1, area.width - frameWidth);
    area.height = std::max(1, area.height - frameHeight);
    return area;
}

void applyDefinition(GtkWindow* window, const config::WindowConfig& c) {
    gtk_window_set_title(window, c.title.c_str());
    // A window always fits its screen, also a screen smaller than the definition's size or minimum (a laptop at
    // 200 % scale): a window whose bottom is off the screen cannot be used.
    const auto room = roomForAWindow();
    const auto fit = [&](double size, bool across) {
        const int wanted = static_cast<int>(std::lround(size));
        return room ? std::min(wanted, across ? room->width : room->height) : wanted;
    };
    gtk_window_set_default_size(window, fit(c.width, true), fit(c.height, false));
    GdkGeometry hints{};
    int mask = 0;
    if (c.minWidth || c.minHeight) {
        hints.min_width = fit(c.minWidth.value_or(0), true);
        hints.min_height = fit(c.minHeight.value_or(0), false);
        mask |= GDK_HINT_MIN_SIZE;
    }
    if (c.maxWidth || c.maxHeight) {
        hints.max_width = c.maxWidth ? static_cast<int>(std::lround(*c.maxWidth)) : G_MAXSHORT;
        hints.max_height = c.maxHeight ? static_cast<int>(std::lround(*c.maxHeight)) : G_MAXSHORT;
        mask |= GDK_HINT_MAX_SIZE;
    }
    // Sizes are logical pixels; GTK applies the monitor's scale factor itself.
    if (mask) gtk_window_set_geometry_hints(window, nullptr, &hints, static_cast<GdkWindowHints>(mask));
    if (c.x && c.y)
        gtk_window_move(window, static_cast<int>(std::lround(*c.x)), static_cast<int>(std::lround(*c.y)));
    else if (c.center)
        gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, c.resizable);
    gtk_window_set_deletable(window, c.closable);
    gtk_window_set_accept_focus(window, c.focusable);
    gtk_window_set_focus_on_map(window, c.focus);
    gtk_window_set_decorated(window, c.decorations);
    gtk_window_set_keep_above(window, c.alwaysOnTop);
    gtk_window_set_keep_below(window, c.alwaysOnBottom);
    gtk_window_set_skip_taskbar_hint(window, c.skipTaskbar);
    gtk_window_set_skip_pager_hint(window, c.skipTaskbar);
    if (c.visibleOnAllWorkspaces) gtk_window_stick(window);
    if (c.maximized) gtk_window_maximize(window);
    if (c.fullscreen) gtk_window_fullscreen(window);
    if (c.theme) {
        g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", *c.theme == config::Theme::Dark,
                     nullptr);
    }
    if (c.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(GTK_WIDGET(window), visual);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
    }
}

void applyWindowFunctions(GtkWidget* widget, gpointer data) {
    // Maximize and minimize buttons are window-manager functions, settable once the window exists.
    const auto* c = static_cast<const config::WindowConfig*>(data);
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    if (!gdkWindow || (c->maximizable && c->minimizable)) return;
    int functions = GDK_FUNC_ALL;
    if (!c->maximizable) functions |= GDK_FUNC_MAXIMIZE;  // with GDK_FUNC_ALL, listed functions are removed
    if (!c->minimizable) functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gdkWindow, static_cast<GdkWMFunction>(functions));
}

WebKitSettings* makeSettings(const config::WindowConfig& c) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, !c.javascriptDisabled);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_enable_developer_extras(settings, c.devtools.value_or(false));
    // Media with sound starts only after a gesture of the person using the window.
    webkit_settings_set_media_playback_requires_user_gesture(settings, TRUE);
    // Swipe gestures would make WebKit keep a picture of the page for every history entry, several hundred MB
    // in a window that stays open for days; the keyboard and the mouse's back and forward buttons still work.
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    return settings;
}

}  // namespace

void applySetup(WebKitSettings* settings, const WebViewSetup& setup) {
    if (setup.softwareRendering)
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

std::expected<std::unique_ptr<Window>, ShellError> GtkBackendWindow::create(const WebViewSetup& setup,
                                                                            BackendWindowSpec windowSpec) {
    std::unique_ptr<GtkBackendWindow> window(new GtkBackendWindow(std::move(windowSpec)));
    window->build(setup);
    return std::unique_ptr<Window>(std::move(window));
}

void GtkBackendWindow::build(const WebViewSetup& setup) {
    const config::WindowConfig& c = spec_.config;
    // The rules are read (or compiled) on the webview's own thread while the window is made; the start page
    // loads once they are in place, from the main loop, so never before the webview exists.
    const bool withRules = spec_.navigation.allowList && setup.ruleStore;
    if (withRules) startWithNavigationRules(setup.ruleStore);
    window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    applyDefinition(window_, c);
    g_signal_connect(window_, "realize", G_CALLBACK(applyWindowFunctions), &spec_.config);

    content_ = support::adopt(webkit_user_content_manager_new());
    // WebKit does not say which document asked for a dialog: every document tags its own.
    addScript(content_.get(), pageDialogScript(dialogKey_), nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
    for (const std::string& script : spec_.initializationScripts) addScript(content_.get(), script);
    // The bridge's channel exists only in its own world, whose one script runs in the top-level document only:
    // no frame, and no script of the page, can post to it.
    if (!spec_.bridgeSenderScript.empty()) addScript(content_.get(), spec_.bridgeSenderScript, bridgeWorld);
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content_.get(), std::string(Bridge::channelName).c_str(), bridgeWorld);
    const std::string messageSignal = "script-message-with-reply-received::" + std::string(Bridge::channelName);
    g_signal_connect(content_.get(), messageSignal.c_str(), G_CALLBACK(onScriptMessage), this);

    auto settings = support::adopt(makeSettings(c));
    applySetup(settings.get(), setup);
    // A related view brings its web context along (WebKit refuses both).
    webView_ = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, setup.related ? "related-view" : "web-context",
                     setup.related ? static_cast<gpointer>(setup.related) : static_cast<gpointer>(setup.context),
                     "user-content-manager", content_.get(), "settings", settings.get(), nullptr));
    if (c.backgroundColor) {
        const GdkRGBA color{c.backgroundColor->red / 255.0, c.backgroundColor->green / 255.0,
                            c.backgroundColor->blue / 255.0, c.backgroundColor->alpha / 255.0};
        webkit_web_view_set_background_color(webView_, &color);
    } else if (c.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(webView_, &clear);
    }
    overlay_ = GTK_OVERLAY(gtk_overlay_new());
    gtk_container_add(GTK_CONTAINER(overlay_), GTK_WIDGET(webView_));
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(overlay_));
    gtk_widget_show(GTK_WIDGET(overlay_));
    downloads_ = std::make_unique<DownloadNotice>(overlay_);
    findBar_ = std::make_unique<FindBar>(overlay_, webView_);
    loadProgress_ = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_style_context_add_class(gtk_widget_get_style_context(GTK_WIDGET(loadProgress_)), "osd");
    gtk_widget_set_valign(GTK_WIDGET(loadProgress_), GTK_ALIGN_START);
    gtk_widget_set_no_show_all(GTK_WIDGET(loadProgress_), TRUE);
    gtk_overlay_add_overlay(overlay_, GTK_WIDGET(loadProgress_));
    controller_ = std::make_unique<PageController>(
        WebviewAdapters{static_cast<NativeWebview&>(*this), static_cast<BrowserCommands*>(this),
                        static_cast<RendererControl*>(this)},
        webKitGtkCapabilities,
        PageControllerSettings{.localOrigin = std::string(pages::shellPageOrigin),
                               .zoomHotkeysEnabled = c.zoomHotkeysEnabled},
        spec_.navigation, spec_.onRendererGone);
    // Downloads are the web context's, which all windows share; each window takes its own.
    webContext_ = webkit_web_view_get_context(webView_);
    downloadHandler_ = g_signal_connect(webContext_, "download-started", G_CALLBACK(onDownloadStarted), this);

    g_signal_connect(webView_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    g_signal_connect(webView_, "load-changed", G_CALLBACK(onLoadChanged), this);
    g_signal_connect(webView_, "notify::estimated-load-progress", G_CALLBACK(onLoadProgress), this);
    g_signal_connect(webView_, "load-failed", G_CALLBACK(onLoadFailed), this);
    g_signal_connect(webView_, "load-failed-with-tls-errors", G_CALLBACK(onLoadFailedWithTlsErrors), this);
    g_signal_connect(webView_, "create", G_CALLBACK(onCreate), this);
    g_signal_connect(webView_, "permission-request", G_CALLBACK(onPermissionRequest), this);
    g_signal_connect(webView_, "script-dialog", G_CALLBACK(onScriptDialog), this);
    g_signal_connect(webView_, "show-notification", G_CALLBACK(onShowNotification), this);
    g_signal_connect(webView_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
    g_signal_connect(webView_, "notify::is-web-process-responsive", G_CALLBACK(onResponsivenessChanged), this);
    g_signal_connect(webView_, "scroll-event", G_CALLBACK(onScroll), this);
    g_signal_connect(webView_, "button-press-event", G_CALLBACK(onButtonPress), this);
    g_signal_connect(webView_, "context-menu", G_CALLBACK(onContextMenu), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(onKeyPress), this);
    g_signal_connect(window_, "configure-event", G_CALLBACK(onConfigure), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(onDelete), this);
    g_signal_connect(webView_, "close", G_CALLBACK(onWebViewClose), this);
    g_signal_connect(window_, "destroy", G_CALLBACK(onDestroy), this);

    gtk_widget_show(GTK_WIDGET(webView_));
    if (!withRules) {
        rulesSettled_ = true;
        loadStartPageWhenReady();
    }
}

void GtkBackendWindow::startWithNavigationRules(WebKitUserContentFilterStore* store) {
    // The store answers later, perhaps after the window has gone.
    webkit::loadNavigationRules(
        store, spec_.config.label, webkit::topLevelNavigationRules(*spec_.navigation.allowList),
        [window = std::weak_ptr<GtkBackendWindow*>(self_)](WebKitUserContentFilter* filter, const std::string& error) {
            const auto alive = window.lock();
            if (!alive || !(*alive)->webView_) return;
            if (!filter)
                logLine("the navigation rules could not be compiled (" + error +
                        "); refused addresses are refused in frames as well");
            (*alive)->useRules(filter);
        });
}

void GtkBackendWindow::useRules(WebKitUserContentFilter* filter) {
    if (filter) {
        webkit_user_content_manager_add_filter(content_.get(), filter);
        rulesActive_ = true;
    }
    rulesSettled_ = true;
    loadStartPageWhenReady();
}

void GtkBackendWindow::loadStartPage(const std::string& definitionUrl, const std::string& startUrl) {
    spec_.config.url = definitionUrl;
    spec_.startUrl = startUrl;
    loadStartPageWhenReady();
}

void GtkBackendWindow::loadStartPageWhenReady() {
    // A window made before its start page was known waits for it (loadStartPage).
    if (rulesSettled_ && !spec_.startUrl.empty() && webView_)
        webkit_web_view_load_uri(webView_, spec_.startUrl.c_str());
}

GtkBackendWindow::~GtkBackendWindow() {
    self_.reset();
    if (downloadHandler_) g_signal_handler_disconnect(webContext_, downloadHandler_);
    if (configureSource_) g_source_remove(configureSource_);
    if (closeFallback_) g_source_remove(closeFallback_);
    if (loadProgressSource_) g_source_remove(loadProgressSource_);
    controller_.reset();
    cancelAllTimers();
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        g_signal_handlers_disconnect_by_data(webView_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
    if (content_) g_signal_handlers_disconnect_by_data(content_.get(), this);
}

std::expected<GtkWindow*, WindowError> GtkBackendWindow::alive() const {
    if (!window_) return std::unexpected(destroyedError());
    return window_;
}

void GtkBackendWindow::emit(const WindowEvent& event) const {
    if (spec_.onEvent) spec_.onEvent(event);
}

// --- geometry ------------------------------------------------------------------------------------------------

std::expected<double, WindowError> GtkBackendWindow::scaleFactor() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return gtk_widget_get_scale_factor(GTK_WIDGET(*w));
}

std::expected<PhysicalSize, WindowError> GtkBackendWindow::innerSize() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    int width = 0, height = 0;
    gtk_window_get_size(*w, &width, &height);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    return PhysicalSize{toPhysicalSize(width, scale), toPhysicalSize(height, scale)};
}

std::expected<PhysicalPosition, WindowError> GtkBackendWindow::outerPosition() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    int x = 0, y = 0;
    gtk_window_get_position(*w, &x, &y);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    return PhysicalPosition{x * scale, y * scale};
}

namespace {
bool hasState(GtkWindow* window, GdkWindowState state) {
    GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
    return gdkWindow && (gdk_window_get_state(gdkWindow) & state) != 0;
}
}  // namespace

std::expected<bool, WindowError> GtkBackendWindow::isMaximized() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return static_cast<bool>(gtk_window_is_maximized(*w));
}

std::expected<bool, WindowError> GtkBackendWindow::isMinimized() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return hasState(*w, GDK_WINDOW_STATE_ICONIFIED);
}

std::expected<bool, WindowError> GtkBackendWindow::isVisible() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(*w)));
}

std::expected<bool, WindowError> GtkBackendWindow::isDecorated() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return static_cast<bool>(gtk_window_get_decorated(*w));
}

std::expected<bool, WindowError> GtkBackendWindow::isFullscreen() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    return hasState(*w, GDK_WINDOW_STATE_FULLSCREEN);
}

std::expected<std::vector<Monitor>, WindowError> GtkBackendWindow::monitors() const {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(*w));
    std::vector<Monitor> out;
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area;
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        const char* model = gdk_monitor_get_model(monitor);
        out.push_back(Monitor{.position = {area.x * scale, area.y * scale},
                              .size = {toPhysicalSize(area.width, scale), toPhysicalSize(area.height, scale)},
                              .name = model ? model : "",
                              .scaleFactor = static_cast<double>(scale)});
    }
    return out;
}

std::expected<void, WindowError> GtkBackendWindow::setDecorations(bool decorated) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    gtk_window_set_decorated(*w, decorated);
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::setOuterPosition(PhysicalPosition position) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    gtk_window_move(*w, toLogical(position.x, scale), toLogical(position.y, scale));
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::setInnerSize(PhysicalSize size) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(*w));
    // GTK refuses a size of 0; the minimum size hints still apply.
    gtk_window_resize(*w, std::max(1, toLogical(size.width, scale)), std::max(1, toLogical(size.height, scale)));
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::maximize() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    gtk_window_maximize(*w);
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::setFullscreen(bool fullscreen) {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    if (fullscreen)
        gtk_window_fullscreen(*w);
    else
        gtk_window_unfullscreen(*w);
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::show() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    gtk_widget_show(GTK_WIDGET(*w));
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::hide() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    gtk_widget_hide(GTK_WIDGET(*w));
    return {};
}

std::expected<void, WindowError> GtkBackendWindow::setFocus() {
    auto w = alive();
    if (!w) return std::unexpected(w.error());
    gtk_window_present(*w);
    return {};
}

// The program closes the window (the system ends the session, an update is installed): the page is not asked.
void GtkBackendWindow::close() {
    closeNow();
}

void GtkBackendWindow::closeNow() {
    closeConfirmed_ = true;
    if (!window_) return;
    dismissModalsOf(window_);
    gtk_window_close(window_);
}

void dismissModalsOf(GtkWindow* owner) {
    std::vector<support::GObjectPtr<GtkWindow>> owned;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item; item = item->next) {
        GtkWindow* window = GTK_WINDOW(item->data);
        if (window != owner && gtk_window_get_transient_for(window) == owner && gtk_window_get_modal(window))
            owned.emplace_back(GTK_WINDOW(g_object_ref(window)));
    }
    g_list_free(toplevels);
    for (const auto& window : owned) {
        if (GTK_IS_DIALOG(window.get()))
            gtk_dialog_response(GTK_DIALOG(window.get()), GTK_RESPONSE_DELETE_EVENT);
        else
            gtk_widget_destroy(GTK_WIDGET(window.get()));
    }
}

// --- window events -------------------------------------------------------------------------------------------

// Window managers move and resize a window in several steps (maximizing under openbox passes through an
// intermediate position), and GTK reports each. The steps of one change are reported as one move and one resize
// once the window has settled, as other window systems report them.
gboolean GtkBackendWindow::onConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (self->configureSource_ == 0) self->configureSource_ = g_timeout_add(configureSettleMs, flushConfigure, self);
    return FALSE;
}

gboolean GtkBackendWindow::flushConfigure(gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    self->configureSource_ = 0;
    const auto position = self->outerPosition();
    const auto size = self->innerSize();
    // Maximizing moves the window once; whatever the window manager does to a maximized window afterwards
    // must not count as another move, or the place the window had before would be forgotten.
    const bool maximized = self->isMaximized().value_or(false);
    const bool reportMove = !maximized || !self->movedWhileMaximized_;
    self->movedWhileMaximized_ =
        maximized && (self->movedWhileMaximized_ || (position && *position != self->lastPosition_));
    if (position && *position != self->lastPosition_ && reportMove) {
        self->lastPosition_ = *position;
        self->emit({WindowEvent::Kind::Moved, *position, {}});
    }
    if (size && *size != self->lastSize_) {
        self->lastSize_ = *size;
        self->emit({WindowEvent::Kind::Resized, {}, *size});
    }
    return G_SOURCE_REMOVE;
}

// The close button asks the page whether it may be left, as reloading does; the window closes once the page agrees
// ("close" from the webview). A renderer that does not answer does not keep the window open.
gboolean GtkBackendWindow::onDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    // A download in progress ends with the window: the person says whether to stop it, once per close.
    if (!self->closeConfirmed_ && !self->stoppingDownloads_) {
        const std::vector<std::string> running = self->downloads_->unfinished();
        if (!running.empty()) {
            self->stoppingDownloads_ = true;
            const std::string what = running.size() == 1 ? running.front() : std::to_string(running.size()) + " files";
            self->ask({"Download in progress", "Stop downloading " + what + " and close the window?",
                       "_Keep Downloading", "_Stop and Close"},
                      [weak = std::weak_ptr<GtkBackendWindow*>(self->self_)](bool stop) {
                          const auto alive = weak.lock();
                          if (!alive) return;
                          GtkBackendWindow& window = **alive;
                          if (!stop) {
                              window.stoppingDownloads_ = false;
                              return;
                          }
                          window.downloads_->stopAll();
                          if (window.window_) gtk_window_close(window.window_);  // on to the page's question
                      });
            return TRUE;
        }
    }
    if (!self->closeConfirmed_ && self->webView_ && webkit_web_view_get_is_web_process_responsive(self->webView_)) {
        self->closeAsked_ = true;
        if (!self->closeFallback_) self->closeFallback_ = g_timeout_add(closeAnswerWaitMs, closeWithoutAnswer, self);
        webkit_web_view_try_close(self->webView_);
        return TRUE;  // not yet
    }
    self->emit({WindowEvent::Kind::CloseRequested, {}, {}});
    return FALSE;  // let it close
}

void GtkBackendWindow::onWebViewClose(WebKitWebView*, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    // Only the answer to a close: a page's own window.close() does not end the program.
    if (!self->closeAsked_) return;
    self->closeNow();
}

// A page that is busy (or slow to show its question on a loaded machine) is waited for; one whose renderer stopped
// answering is not.
gboolean GtkBackendWindow::closeWithoutAnswer(gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (!self->closeAsked_ || self->leaveQuestionShown_) {
        self->closeFallback_ = 0;
        return G_SOURCE_REMOVE;
    }
    if (self->rendererResponsive()) return G_SOURCE_CONTINUE;
    self->closeFallback_ = 0;
    self->closeNow();
    return G_SOURCE_REMOVE;
}

void GtkBackendWindow::onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (!self->webView_ || webkit_download_get_web_view(download) != self->webView_) return;
    if (!self->admitsDownload(download)) return webkit_download_cancel(download);
    self->downloads_->follow(download);
}

void GtkBackendWindow::onDestroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    self->window_ = nullptr;
    self->webView_ = nullptr;  // destroyed with its window
    if (self->configureSource_) {
        g_source_remove(self->configureSource_);
        self->configureSource_ = 0;
    }
    // Whatever is still downloading stops with the window: say so, so that nothing is lost unseen.
    for (const std::string& name : self->downloads_->unfinished())
        logLine("the download of " + name + " was stopped as the window closed; download it again to have it");
    self->cancelAllTimers();
    if (self->loadProgressSource_) g_source_remove(std::exchange(self->loadProgressSource_, 0));
    if (self->closeFallback_) g_source_remove(std::exchange(self->closeFallback_, 0));
    self->emit({WindowEvent::Kind::Destroyed, {}, {}});
}

}  // namespace kavora::shell::gtk
