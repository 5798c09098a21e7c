#include "shell/gtk/gtk_backend.hpp"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <libsoup/soup.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>

#include "log/log.hpp"
#include "pages/local_origin.hpp"
#include "platform/private_folder.hpp"
#include "shell/gtk/gtk_window.hpp"

namespace kavora::shell::gtk {
namespace {

const std::string pageScheme(pages::shellPageScheme);

// The web process sandbox (bubblewrap) needs user namespaces; where the system refuses them, the web
// process cannot start inside it. Probe once with the same tool instead of failing every page load. The probe
// is a process of its own: it runs while GTK and the web context are set up, and is asked for its answer only
// when the sandbox must be decided.
class SandboxCheck {
public:
    SandboxCheck() {
        support::GCharPtr bwrap(g_find_program_in_path("bwrap"));
        if (!bwrap) return;
        const gchar* argv[] = {bwrap.get(), "--ro-bind", "/", "/", "--unshare-all", "--", "/bin/true", nullptr};
        if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                           static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_STDOUT_TO_DEV_NULL |
                                                    G_SPAWN_STDERR_TO_DEV_NULL),
                           nullptr, nullptr, &pid_, nullptr))
            pid_ = 0;
    }
    ~SandboxCheck() { (void)usable(); }
    SandboxCheck(const SandboxCheck&) = delete;
    SandboxCheck& operator=(const SandboxCheck&) = delete;

    // Waits for the probe; true when the sandbox started and ended well.
    bool usable() {
        if (pid_ <= 0) return false;
        int status = 0;
        pid_t ended = -1;
        do {
            ended = waitpid(pid_, &status, 0);
        } while (ended < 0 && errno == EINTR);
        pid_ = 0;
        return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    GPid pid_ = 0;
};

// Without a GPU (no DRM render node: virtual machines, remote desktops, Xvfb) the webview's GL compositing runs
// through a software GL driver on the CPU, which costs far more than WebKit's own CPU renderer: loading the
// driver and compiling its shaders alone delays the first paint by about a fifth. WebGL works either way.
bool gpuRenderNodePresent() {
    const support::GDirPtr dir(g_dir_open("/dev/dri", 0, nullptr));
    if (!dir) return false;
    while (const char* name = g_dir_read_name(dir.get()))
        if (g_str_has_prefix(name, "renderD")) return true;
    return false;
}

// The umask the program was started with, kept while the engine's processes start with a private one.
mode_t personsUmask = 022;

// Xlib's I/O error handler takes no data of ours: the handler of the one backend is kept here.
std::function<void()> displayLost;

// Xlib calls this once the connection to the X server has failed; it must not return (Xlib would exit() then,
// running static destructors while other threads still work).
int onDisplayConnectionLost(Display* display) {
    const char* name = display ? DisplayString(display) : nullptr;
    logLine(std::string("lost the connection to the display ") + (name && *name ? name : "(unknown)") +
            " (its X server ended or dropped the program): saving the window state and ending; start the program "
            "again once the display is back");
    if (displayLost) displayLost();
    _exit(1);
}

void serveSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
    const auto& settings = *static_cast<const BackendSettings*>(data);
    const std::string origin(pages::shellPageOrigin);
    const PageResponse page = settings.pageServer
                                  ? settings.pageServer(webkit_uri_scheme_request_get_uri(request), origin)
                                  : PageResponse{500, "text/plain", {}, {}};
    const support::GBytesPtr bytes(g_bytes_new(page.body.data(), page.body.size()));
    auto stream = support::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = support::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(page.body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(page.status),
                                          soup_status_get_phrase(static_cast<guint>(page.status)));
    webkit_uri_scheme_response_set_content_type(response.get(), page.contentType.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : page.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

support::GObjectPtr<WebKitWebContext> makeContext(const BackendSettings& settings, bool ephemeral) {
    support::GObjectPtr<WebKitWebsiteDataManager> manager;
    if (ephemeral) {
        manager = support::adopt(webkit_website_data_manager_new_ephemeral());
    } else {
        // The profile (cookies, site storage) persists between runs in the per-user data folder; the cache
        // lives in the per-user cache folder. Both hold the person's sessions: nobody else may read them, also
        // where an earlier version left them open to all.
        const auto data = std::filesystem::path(g_get_user_data_dir()) / settings.identifier;
        const auto cache = std::filesystem::path(g_get_user_cache_dir()) / settings.identifier;
        for (const auto& folder : {data, cache})
            if (const auto made = platform::makeFolderTreePrivate(folder); !made)
                logLine("could not make the profile folder " + folder.string() + " private: " + made.error().message() +
                        "; check who owns it and its permissions");
        manager = support::adopt(webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                 "base-cache-directory", cache.c_str(), nullptr));
        // WebKit keeps cookies in memory unless it is given a file: without it every sign-in ends with the
        // program. SQLite writes each change as it happens, so a cookie survives a kill too.
        const auto cookies = data / "cookies.sqlite";
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager.get()),
                                                     cookies.c_str(), WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    }
    // A certificate the system does not trust ends the load: no exceptions, ever.
    webkit_website_data_manager_set_tls_errors_policy(manager.get(), WEBKIT_TLS_ERRORS_POLICY_FAIL);
    auto context = support::adopt(webkit_web_context_new_with_website_data_manager(manager.get()));
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_WEB_BROWSER);
    // Text fields are checked in the person's languages, with suggestions in the context menu, as in browsers.
    const std::vector<std::string> languages = spellCheckingLanguages(g_get_language_names());
    if (!languages.empty()) {
        std::vector<const gchar*> codes;
        for (const auto& language : languages) codes.push_back(language.c_str());
        codes.push_back(nullptr);
        webkit_web_context_set_spell_checking_languages(context.get(), codes.data());
        webkit_web_context_set_spell_checking_enabled(context.get(), TRUE);
    }
    webkit_web_context_register_uri_scheme(context.get(), pageScheme.c_str(), serveSchemeRequest,
                                           const_cast<BackendSettings*>(&settings), nullptr);
    // The embedded pages are the shell's own: let them use fetch and storage like an https page would.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
    webkit_security_manager_register_uri_scheme_as_secure(security, pageScheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, pageScheme.c_str());
    // Only the shell and its own pages open them: a web page that sends the window (or a frame) to the offline
    // page would choose where that page "returns", and it would hand that address to the system's browser.
    webkit_security_manager_register_uri_scheme_as_display_isolated(security, pageScheme.c_str());
    return context;
}

}  // namespace

std::vector<std::string> spellCheckingLanguages(const char* const* localeNames) {
    std::vector<std::string> languages;
    for (const char* const* name = localeNames; name && *name; ++name) {
        const std::string_view text(*name);
        if (text.empty() || text == "C" || text == "POSIX" || text.find_first_of(".@") != std::string_view::npos)
            continue;
        if (std::ranges::find(languages, text) == languages.end()) languages.emplace_back(text);
    }
    return languages;
}

mode_t personsFileMode() {
    return 0666 & ~personsUmask;
}

bool GtkBackend::becomeTheOnlyInstance() {
    if (!g_application_id_is_valid(settings_.identifier.c_str())) return false;
    instance_ = support::adopt(g_application_new(settings_.identifier.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(instance_.get(), "activate", G_CALLBACK(+[](GApplication*, gpointer) {
                         // Another start of the program: this one's windows come forward instead.
                         GList* toplevels = gtk_window_list_toplevels();
                         for (GList* item = toplevels; item; item = item->next)
                             if (gtk_widget_get_visible(GTK_WIDGET(item->data)) &&
                                 gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL)
                                 gtk_window_present(GTK_WINDOW(item->data));
                         g_list_free(toplevels);
                     }),
                     nullptr);
    GError* rawError = nullptr;
    if (!g_application_register(instance_.get(), nullptr, &rawError)) {
        // No session bus: nothing can tell two starts apart, each goes on by itself.
        const support::GErrorPtr error(rawError);
        logLine(std::string("could not check for another running instance (") +
                (error ? error->message : "no reason given") + ")");
        instance_.reset();
        return false;
    }
    if (!g_application_get_is_remote(instance_.get())) return false;
    g_application_activate(instance_.get());
    // The request is sent asynchronously: it must have left before this process ends.
    if (GDBusConnection* bus = g_application_get_dbus_connection(instance_.get()))
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
    return true;
}

GtkBackend::~GtkBackend() {
    for (const guint source : signalSources_) g_source_remove(source);
}

void GtkBackend::onEndRequested(std::function<void()> handler) {
    endRequested_ = std::move(handler);
    if (!signalSources_.empty()) return;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        signalSources_.push_back(g_unix_signal_add(
            signal,
            +[](gpointer data) -> gboolean {
                auto* self = static_cast<GtkBackend*>(data);
                // A second signal while the windows close changes nothing: they are closing already.
                if (self->endRequested_) self->endRequested_();
                return G_SOURCE_CONTINUE;
            },
            this));
}

void GtkBackend::onDisplayLost(std::function<void()> handler) {
    displayLost = std::move(handler);
    // GDK's own handler only prints a message and exits; other display systems have no such error.
    if (GDK_IS_X11_DISPLAY(gdk_display_get_default())) XSetIOErrorHandler(onDisplayConnectionLost);
}

std::expected<void, ShellError> GtkBackend::initialize(const BackendSettings& settings) {
    settings_ = settings;
    SandboxCheck sandbox;
    // The windows' WM_CLASS (instance, class) and the Wayland application id: the desktop entry names the class
    // (StartupWMClass) and is itself named after the identifier, so the menu entry and the windows go together.
    if (!settings_.identifier.empty()) g_set_prgname(settings_.identifier.c_str());
    if (!gtk_init_check(nullptr, nullptr)) {
        const char* display = g_getenv("DISPLAY");
        return std::unexpected(ShellError{
            std::string("failed to initialize GTK: cannot open the display ") +
            (display && *display ? std::string("\"") + display + "\"" : std::string("(DISPLAY is not set)"))});
    }
    // A close of a window that has a modal dialog up would be dropped by GTK (and never come again): its dialogs
    // are dismissed first, so that closing the window, or the end of the session, still closes it.
    gdk_event_handler_set(
        +[](GdkEvent* event, gpointer) {
            if (event->type == GDK_DELETE)
                if (GtkWidget* target = gtk_get_event_widget(event); target && GTK_IS_WINDOW(target))
                    dismissModalsOf(GTK_WINDOW(target));
            gtk_main_do_event(event);
        },
        nullptr, nullptr);
    // Set once GTK is up: starting it sets the class from the program's name.
    if (!settings_.productName.empty()) gdk_set_program_class(settings_.productName.c_str());
    // Before the profile is touched: a second process on it would break the first one's site storage.
    if (becomeTheOnlyInstance()) {
        handedOver_ = true;
        logLine(settings_.productName + " is running already: its window was brought forward");
        return {};
    }
    // The engine's processes write the profile (cookies, site storage, cache) and take the umask they are
    // started with: they start below (the warm-up page), so that what they write is the person's alone from the
    // start. The shell's own files and the programs it starts later keep the person's umask.
    personsUmask = ::umask(077);
    context_ = makeContext(settings_, false);
    // Compiled navigation rules are kept with the webview's cache, named after their source (see the window).
    const auto rules = std::filesystem::path(g_get_user_cache_dir()) / settings_.identifier / "navigation-rules";
    ruleStore_ = support::adopt(webkit_user_content_filter_store_new(rules.c_str()));
    if (sandbox.usable()) webkit_web_context_set_sandbox_enabled(context_.get(), TRUE);
    // The first window's web process starts now, while the rest of start-up (the facilities, set-up and its
    // probe) goes on, not only once that window is built.
    softwareRendering_ = !gpuRenderNodePresent();
    auto warmSettings = support::adopt(webkit_settings_new());
    applySetup(warmSettings.get(), {.softwareRendering = softwareRendering_});
    warmView_ = support::GObjectPtr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref_sink(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "settings", warmSettings.get(), nullptr))));
    webkit_web_view_load_uri(warmView_.get(), "about:blank");
    ::umask(personsUmask);
    if (!settings_.windowIcon.rgba.empty()) {
        // The pixbuf borrows the pixels, which are compiled in and live as long as the process.
        icon_ = support::adopt(gdk_pixbuf_new_from_data(
            settings_.windowIcon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(settings_.windowIcon.width),
            static_cast<int>(settings_.windowIcon.height), static_cast<int>(settings_.windowIcon.width * 4), nullptr,
            nullptr));
        gtk_window_set_default_icon(icon_.get());
    }
    return {};
}

std::string GtkBackend::localOrigin() const {
    return std::string(pages::shellPageOrigin);
}

std::string GtkBackend::bridgeTransport() const {
    // Evaluated in the bridge's world, where page scripts never run; each message says which document sent it.
    const std::string name(Bridge::channelName);
    return "(() => {\n"
           "    const handlers = window.webkit && window.webkit.messageHandlers;\n"
           "    const channel = handlers && handlers." +
           name +
           ";\n"
           "    if (!channel) return null;\n"
           "    let deliver = () => {};\n"
           "    const answered = (reply) => { if (typeof reply === \"string\") deliver(reply); };\n"
           "    return {\n"
           "      post: (text) =>\n"
           "        channel.postMessage({ page: String(location.href), request: text }).then(answered, () => {}),\n"
           "      listen: (callback) => { deliver = callback; },\n"
           "    };\n"
           "  })()";
}

void GtkBackend::postToMainThread(std::function<void()> work) {
    auto* heap = new std::function<void()>(std::move(work));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

int GtkBackend::run(std::function<void()> ready) {
    running_ = true;
    postToMainThread(std::move(ready));
    if (!quitRequested_) gtk_main();
    running_ = false;
    waitForProfileWrites();
    return exitStatus_;
}

void GtkBackend::waitForProfileWrites() {
    if (!context_) return;
    // The engine's processes end with this one, and the network process commits a page's local storage a moment
    // after the page wrote it: ending at once loses what was stored just before a close or a SIGTERM. The windows'
    // webviews are released from the loop (their pages then let go of their storage), and a round trip to the
    // profile's storage, queued behind that, keeps the program until it is written.
    constexpr guint longestWaitMs = 2000;
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    // Shared with the answer, which may come after the wait has given up.
    auto answered = std::make_shared<bool>(false);
    webkit_website_data_manager_fetch(
        webkit_web_context_get_website_data_manager(context_.get()), WEBKIT_WEBSITE_DATA_LOCAL_STORAGE, nullptr,
        +[](GObject* manager, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
            GList* found =
                webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(manager), result, nullptr);
            g_list_free_full(found, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
            **flag = true;
        },
        new std::shared_ptr<bool>(answered));
    bool gaveUp = false;
    const guint timer = g_timeout_add(
        longestWaitMs,
        +[](gpointer data) -> gboolean {
            *static_cast<bool*>(data) = true;
            return G_SOURCE_REMOVE;
        },
        &gaveUp);
    while (!*answered && !gaveUp) g_main_context_iteration(nullptr, TRUE);
    if (!gaveUp) g_source_remove(timer);
}

void GtkBackend::quit(int exitStatus) {
    exitStatus_ = exitStatus;
    quitRequested_ = true;
    if (gtk_main_level() > 0) gtk_main_quit();
}

std::expected<std::unique_ptr<Window>, ShellError> GtkBackend::createWindow(BackendWindowSpec windowSpec) {
    // The warm-up page goes with the first window, which joins its process; a window that keeps nothing has a
    // context of its own and cannot.
    const support::GObjectPtr<WebKitWebView> warm = std::move(warmView_);
    if (windowSpec.config.incognito) {
        if (!ephemeralContext_) ephemeralContext_ = makeContext(settings_, true);
        return GtkBackendWindow::create({ephemeralContext_.get(), nullptr, softwareRendering_, ruleStore_.get()},
                                        std::move(windowSpec));
    }
    return GtkBackendWindow::create({context_.get(), warm.get(), softwareRendering_, ruleStore_.get()},
                                    std::move(windowSpec));
}

void GtkBackend::showMessage(const std::string& title, const std::string& text, MessageLevel level) {
    const GtkMessageType type = level == MessageLevel::Error     ? GTK_MESSAGE_ERROR
                                : level == MessageLevel::Warning ? GTK_MESSAGE_WARNING
                                                                 : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, type, GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    gtk_dialog_run(GTK_DIALOG(dialog));
    gtk_widget_destroy(dialog);
}

}  // namespace kavora::shell::gtk

namespace kavora::shell {

std::unique_ptr<Backend> createPlatformBackend() {
    return std::make_unique<gtk::GtkBackend>();
}

}  // namespace kavora::shell
