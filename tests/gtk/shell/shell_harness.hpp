#pragma once
// Runs the real GTK backend in the test process: builds an application with the shell's facilities, opens a
// window on pages served by a local HTTP server on 127.0.0.1, and turns the main loop until something happens.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background_process.hpp"
#include "config/app_config.hpp"
#include "glib_main_loop.hpp"
#include "navigation/link_target_script.hpp"
#include "navigation/navigation_filter.hpp"
#include "pages/page_server.hpp"
#include "permissions/permission_table.hpp"
#include "shell/application.hpp"
#include "shell/facilities/dialog_facility.hpp"
#include "shell/facilities/opener_facility.hpp"
#include "temp_dir.hpp"

namespace kavora::shell::test {

using namespace std::chrono_literals;

class ShellHarness : public testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<kavora::test::BackgroundProcess>(std::vector<std::string>{
            "python3", std::string(KAVORA_SOURCE_DIR) + "/tests/support/page_server.py", pages_.path().string()});
        const std::string first = server_->readLine();
        ASSERT_TRUE(first.starts_with("PORT ")) << "the page server did not start: " << first;
        port_ = first.substr(5);
        ApplicationBuilder builder(createPlatformBackend());
        builder
            .facility(makeOpenerFacility({[this](std::string_view url) -> std::expected<void, std::string> {
                opened_.emplace_back(url);
                return {};
            }}))
            .facility(makeDialogFacility())
            .pageServer([this](std::string_view request, std::string_view origin) {
                shellPagesServed_.emplace_back(request);
                return pages::servePageRequest(request, origin);
            });
        auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
        ASSERT_TRUE(app) << app.error().message();
        app_ = std::move(*app);
    }

    // An address the navigation policy keeps in the window, and one that it refuses (the loopback address written
    // as a host), both served by the same local server.
    std::string local(const std::string& path) const { return "http://localhost:" + port_ + path; }
    std::string external(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }

    void page(const std::string& name, const std::string& html) const { pages_.write(name, html); }

    // A second server, "outside": its address (http://127.0.0.1:<its port>) is refused by the policy, and it
    // records every request that reaches it. Serves the same pages.
    std::string outside(const std::string& path) {
        if (!outside_) {
            outside_ = std::make_unique<kavora::test::BackgroundProcess>(std::vector<std::string>{
                "python3", std::string(KAVORA_SOURCE_DIR) + "/tests/support/page_server.py", pages_.path().string()});
            const std::string first = outside_->readLine();
            EXPECT_TRUE(first.starts_with("PORT ")) << "the outside server did not start: " << first;
            outsidePort_ = first.substr(std::min<std::size_t>(5, first.size()));
        }
        return "http://127.0.0.1:" + outsidePort_ + path;
    }
    // The requests that reached the outside server so far.
    std::vector<std::string> outsideLog() {
        for (std::string line; outside_ && !(line = outside_->readLine(50)).empty();) outsideServed_.push_back(line);
        return outsideServed_;
    }

    // A click of the primary button at (x, y) of the window's webview, as the window system delivers one: the
    // page sees a click with user activation.
    static void clickAt(WebKitWebView* view, int x, int y) {
        for (const GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view))));
            event->button.x = x;
            event->button.y = y;
            event->button.button = 1;
            event->button.time = GDK_CURRENT_TIME;
            if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
            gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }

    // Delivers a key press to the window as the window system would.
    static void pressKey(GtkWidget* toplevel, guint keyval, GdkModifierType state) {
        GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
        event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
        event->key.keyval = keyval;
        event->key.state = state;
        event->key.time = GDK_CURRENT_TIME;
        gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    // The first visible widget under `widget` (itself included, not looking into webviews) that `match` accepts.
    static GtkWidget* findVisible(GtkWidget* widget, const std::function<bool(GtkWidget*)>& match) {
        if (!gtk_widget_get_visible(widget)) return nullptr;
        if (match(widget)) return widget;
        if (!GTK_IS_CONTAINER(widget) || WEBKIT_IS_WEB_VIEW(widget)) return nullptr;
        GtkWidget* found = nullptr;
        GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
        for (GList* child = children; child && !found; child = child->next)
            found = findVisible(GTK_WIDGET(child->data), match);
        g_list_free(children);
        return found;
    }
    // The text of the first visible label under `widget` that starts with `prefix`; empty when there is none.
    static std::string visibleLabel(GtkWidget* widget, const std::string& prefix) {
        GtkWidget* label = findVisible(widget, [&](GtkWidget* w) {
            return GTK_IS_LABEL(w) && std::string(gtk_label_get_text(GTK_LABEL(w))).starts_with(prefix);
        });
        return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
    }

    // Opens the main window on `url` with the shell's own navigation policy and link-target script; or, given a
    // label, another window with that label, and the allow list given (the window's own by default).
    Window* open(const std::string& url, const std::string& label = "",
                 const navigation::AllowList& allowList = navigation::windowAllowList()) {
        config::WindowConfig definition = config::appConfig().windows.at(0);
        definition.url = url;
        if (!label.empty()) definition.label = label;
        auto builder = app_->windowBuilder(definition);
        EXPECT_TRUE(builder);
        builder->initializationScript(std::string(navigation::linkTargetScript));
        builder->navigationPolicy({navigation::isAllowedInWindow,
                                   [this](const url::Url& target) {
                                       navigation::openExternally(target, [this](std::string_view text) {
                                           return app_->handle().state<ExternalOpener>()->open(text);
                                       });
                                   },
                                   allowList});
        auto window = builder->build();
        EXPECT_TRUE(window) << (window ? "" : window.error().message());
        return window ? *window : nullptr;
    }

    // Turns the main loop until `condition` holds or `limit` has passed; returns the condition's last value.
    static bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 15s) {
        return kavora::test::spinMainLoopUntil(condition, limit);
    }

    static void spinFor(std::chrono::milliseconds duration) {
        spinUntil([] { return false; }, duration);
    }

    // A message dialog of the window (a page's own, or the window's question), once it is shown; null if none
    // comes.
    static GtkDialog* awaitMessageDialog() {
        GtkDialog* found = nullptr;
        spinUntil([&] {
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next)
                if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
                    found = GTK_DIALOG(item->data);
            g_list_free(toplevels);
            return found != nullptr;
        });
        return found;
    }

    // Runs `script` in the window's top-level document and returns its result as JSON text.
    static std::string eval(Window* window, const std::string& script) {
        std::optional<std::string> result;
        window->evaluateScript(script, [&](std::expected<std::string, std::string> value) {
            result = value ? *value : "error: " + value.error();
        });
        EXPECT_TRUE(spinUntil([&] { return result.has_value(); })) << "no answer to " << script;
        return result.value_or("");
    }

    // Waits until the window's document is `url` and has loaded. (The webview reports a new address as soon
    // as a load starts, while scripts still run in the document before it.)
    static bool waitForPage(Window* window, const std::string& url) {
        return spinUntil([&] {
            return window->currentUrl() == url &&
                   eval(window, "location.href + ' ' + document.readyState") == "\"" + url + " complete\"";
        });
    }

    // The webview of the window with the given title, reached the way a person would see it: the toplevels.
    static WebKitWebView* webViewOf(const std::string& title) {
        GList* toplevels = gtk_window_list_toplevels();
        WebKitWebView* found = nullptr;
        for (GList* item = toplevels; item; item = item->next) {
            GtkWindow* window = GTK_WINDOW(item->data);
            const char* windowTitle = gtk_window_get_title(window);
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
            while (child && GTK_IS_BIN(child) && !WEBKIT_IS_WEB_VIEW(child)) child = gtk_bin_get_child(GTK_BIN(child));
            if (windowTitle && title == windowTitle && child && WEBKIT_IS_WEB_VIEW(child))
                found = WEBKIT_WEB_VIEW(child);
        }
        g_list_free(toplevels);
        return found;
    }

    // The requests the page server has answered so far.
    std::vector<std::string> serverLog() {
        for (std::string line; !(line = server_->readLine(50)).empty();) served_.push_back(line);
        return served_;
    }

    kavora::test::TempDir pages_;
    std::unique_ptr<kavora::test::BackgroundProcess> server_;
    std::string port_;
    std::unique_ptr<kavora::test::BackgroundProcess> outside_;
    std::string outsidePort_;
    std::vector<std::string> outsideServed_;
    std::unique_ptr<Application> app_;
    std::vector<std::string> opened_;
    std::vector<std::string> served_;
    std::vector<std::string> shellPagesServed_;  // the requests for the shell's own pages
};

}  // namespace kavora::shell::test
