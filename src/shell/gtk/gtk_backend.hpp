#pragma once
// The Linux backend of the window shell: GTK 3 windows hosting WebKitGTK webviews.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <sys/types.h>

#include <string>
#include <vector>

#include "shell/backend.hpp"
#include "support/glib.hpp"

namespace kavora::shell::gtk {

// The mode of a new file of the person's: 0666 less the umask the program was started with. The engine's processes
// run with a private umask (they write the profile), so what they save for the person (a download) is given it.
mode_t personsFileMode();

// The languages to check spelling in, from the person's locale names in order of preference (GLib's
// g_get_language_names(): "de_CH.UTF-8", "de_CH", "de.UTF-8", "de", "C"): each language_COUNTRY or language once,
// without encoding or modifier; nothing for the C and POSIX locales.
std::vector<std::string> spellCheckingLanguages(const char* const* localeNames);

class GtkBackend final : public Backend {
public:
    GtkBackend() = default;
    ~GtkBackend() override;

    // With a session bus, one process per person and identifier (WebKitGTK cannot share a profile between two
    // processes): a second start asks the first to bring its window forward and hands over.
    std::expected<void, ShellError> initialize(const BackendSettings& settings) override;
    bool handedOver() const override { return handedOver_; }
    std::string localOrigin() const override;
    // WebKit's named script message channel, whose replies resolve the post's promise. WebKit offers a channel
    // to every frame of its script world and does not say which frame posted, so it lives in a world of the
    // shell's own (bridgeWorld, gtk_window.hpp) whose only script is the bridge's sender in the top-level
    // document.
    std::string bridgeTransport() const override;
    bool bridgeIsolated() const override { return true; }
    void postToMainThread(std::function<void()> work) override;
    int run(std::function<void()> ready) override;
    void quit(int exitStatus) override;
    std::expected<std::unique_ptr<Window>, ShellError> createWindow(BackendWindowSpec windowSpec) override;
    void showMessage(const std::string& title, const std::string& text, MessageLevel level) override;
    // SIGTERM (sent at the end of the desktop session and by service managers), SIGHUP (the terminal or the
    // session's connection went) and SIGINT.
    void onEndRequested(std::function<void()> handler) override;
    // The X server ended or closed the connection (Xlib's I/O error): the handler runs, a line says what
    // happened, and the process ends with status 1. Xlib allows nothing else after such an error.
    void onDisplayLost(std::function<void()> handler) override;

    WebKitWebContext* context() const { return context_.get(); }

private:
    // True when another process of this person already has the window and was asked to bring it forward.
    bool becomeTheOnlyInstance();
    // Keeps the program, at most 2 s, until the engine has written what the pages stored before the end.
    void waitForProfileWrites();

    BackendSettings settings_;
    // Owns the identifier's name on the session bus while this process has the window.
    support::GObjectPtr<GApplication> instance_;
    bool handedOver_ = false;
    support::GObjectPtr<WebKitWebContext> context_;
    support::GObjectPtr<WebKitWebContext> ephemeralContext_;  // for windows that keep nothing
    support::GObjectPtr<GdkPixbuf> icon_;
    support::GObjectPtr<WebKitUserContentFilterStore> ruleStore_;
    // A page that loads nothing, made at start so that a web process is running when the first window is built;
    // that window's webview joins its process.
    support::GObjectPtr<WebKitWebView> warmView_;
    std::function<void()> endRequested_;
    std::vector<guint> signalSources_;
    bool softwareRendering_ = false;
    int exitStatus_ = 0;
    bool running_ = false;
    bool quitRequested_ = false;
};

}  // namespace kavora::shell::gtk
