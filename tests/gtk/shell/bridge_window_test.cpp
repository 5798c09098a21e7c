// Pages and the page-to-host bridge: alert, confirm and prompt, requests without this run's key; zoom hotkeys;
// permission prompts.

#include "shell_harness.hpp"

#include <regex>

namespace kavora::shell::test {
namespace {

class BridgeWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        ShellHarness::SetUp();
        page("index.html", "<title>A</title><p>page</p>");
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
    }

    // Waits for the page's global `name` to be set and returns it as JSON text.
    std::string awaitGlobal(const std::string& name) {
        std::string value;
        spinUntil([&] { return (value = eval(window_, "window." + name + " ?? null")) != "null"; });
        return value;
    }

    Window* window_ = nullptr;
};

// alert, confirm and prompt are the webview's own: a modal dialog owned by the window, whose buttons give the
// page the person's answer as the call's value, at once.
TEST_F(BridgeWindowTest, PageDialogsAskThePersonAndReturnTheAnswer) {
    GtkWindow* owner = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(webViewOf("KAVORA"))));
    struct Case {
        const char* script;
        const char* message;
        GtkResponseType click;
        const char* typed;  // into a prompt's field, before the click
        const char* value;  // what the call returned, as JSON
    } cases[] = {
        {"confirm('Delete all 12 projects?')", "Delete all 12 projects?", GTK_RESPONSE_OK, nullptr, "true"},
        {"confirm('Delete all 12 projects?')", "Delete all 12 projects?", GTK_RESPONSE_CANCEL, nullptr, "false"},
        {"prompt('Your name?', 'Ann')", "Your name?", GTK_RESPONSE_OK, nullptr, "\"Ann\""},
        {"prompt('Your name?', 'Ann')", "Your name?", GTK_RESPONSE_OK, "Bea", "\"Bea\""},
        {"prompt('Your name?', 'Ann')", "Your name?", GTK_RESPONSE_CANCEL, "Bea", "null"},
        {"[alert('Saved.'), 'after'][1]", "Saved.", GTK_RESPONSE_OK, nullptr, "\"after\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.script) + " " + std::to_string(c.click));
        std::optional<std::string> value;
        window_->evaluateScript(c.script,
                                [&](std::expected<std::string, std::string> v) { value = v.value_or("error"); });
        GtkDialog* dialog = awaitMessageDialog();
        ASSERT_NE(dialog, nullptr) << "no dialog";
        EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), owner);
        EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
        EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(dialog))), "http://localhost:" + port_);
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        EXPECT_EQ(std::string(text ? text : ""), c.message);
        g_free(text);
        spinFor(100ms);
        EXPECT_FALSE(value.has_value()) << "the page waits for the answer";
        if (c.typed) {
            GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
            GList* children = gtk_container_get_children(GTK_CONTAINER(area));
            for (GList* child = children; child; child = child->next)
                if (GTK_IS_ENTRY(child->data)) gtk_entry_set_text(GTK_ENTRY(child->data), c.typed);
            g_list_free(children);
        }
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, c.click)));
        ASSERT_TRUE(spinUntil([&] { return value.has_value(); }));
        EXPECT_EQ(*value, c.value);
    }
}

// The channel exists only in the shell's own script world: the page's scripts cannot post to it. A request a
// page forges through the entry's relay is one like any other, with this run's key added and the address of the
// document that sent it.
TEST_F(BridgeWindowTest, ThePageReachesTheChannelOnlyThroughTheEntry) {
    EXPECT_EQ(eval(window_,
                   "typeof (window.webkit && window.webkit.messageHandlers &&\n"
                   "        window.webkit.messageHandlers.kavora)"),
              "\"undefined\"");
    testing::internal::CaptureStderr();
    eval(window_, R"(
        document.addEventListener('kavora-bridge-reply', (e) => window.__answer = e.detail);
        document.dispatchEvent(new CustomEvent('kavora-bridge-request',
            { detail: '{"id":9,"cmd":"opener.open_url","args":{"url":"https://evil.test/"}}' }));
    )");
    EXPECT_EQ(awaitGlobal("__answer"),
              R"("{\"id\":9,\"ok\":false,\"error\":\"Command opener.open_url not allowed by ACL\"}")");
    // A key of its own, after the one the entry adds: the request is not the entry's, and is dropped.
    eval(window_, R"(
        document.dispatchEvent(new CustomEvent('kavora-bridge-request',
            { detail: '{"id":10,"key":"guess","cmd":"opener.open_url","args":{}}' }));
    )");
    spinFor(500ms);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[kavora] page bridge: dropped a request from " + local("/index.html") +
                       " whose key does not match this run's key\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(opened_.empty());
}

// A page that replaces what scripts use to build and send requests sees no key, and a request nested 100,000
// deep is dropped unread: the shell lives on and answers the next request.
TEST_F(BridgeWindowTest, AHostilePageGetsNoKeyAndCannotCrashTheShell) {
    testing::internal::CaptureStderr();
    // A Ctrl+click on an outside link: the external-opening facility's page script sends a request for it.
    eval(window_, R"(window.clickOutside = () => {
        const link = Object.assign(document.createElement('a'), { href: 'https://elsewhere.test/' });
        document.body.append(link);
        link.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, ctrlKey: true }));
        link.remove();
    })");
    eval(window_, R"((() => {
        const seen = [], join = Array.prototype.join;
        window.__seen = () => Reflect.apply(join, seen, ['\n']);
        const note = (value) => { if (typeof value === 'string') seen.push(value); };
        Object.prototype.toJSON = function () { for (const key in this) { note(key); note(this[key]); } return this; };
        for (const [owner, name] of [[JSON, 'stringify'], [JSON, 'parse'], [String.prototype, 'concat'],
                                     [Function.prototype, 'call'],
                                     [Function.prototype, 'apply'], [Function.prototype, 'bind'],
                                     [Promise.prototype, 'then'], [EventTarget.prototype, 'dispatchEvent']]) {
          const original = owner[name];
          owner[name] = function (...args) {
            note(String(this));
            args.forEach(note);
            return Reflect.apply(original, this, args);
          };
        }
        for (const type of ['kavora-bridge-request', 'kavora-bridge-reply'])
          window.addEventListener(type, (event) => note(event.detail), true);
        clickOutside();
    })())");
    std::string seen;
    spinUntil(
        [&] { return (seen = eval(window_, "window.__seen()")).find("not allowed by ACL") != std::string::npos; });
    EXPECT_NE(seen.find("Command opener.open_url not allowed by ACL"), std::string::npos) << seen;
    EXPECT_NE(seen.find("opener.open_url"), std::string::npos) << "the hooks saw the request";
    EXPECT_FALSE(std::regex_search(seen, std::regex("[0-9a-f]{64}"))) << seen;

    eval(window_, R"(
        const deep = '{"id":11,"cmd":"dialog.confirm","args":' + '['.repeat(100000) + ']'.repeat(100000) + '}';
        document.dispatchEvent(new CustomEvent('kavora-bridge-request', { detail: deep }));
        window.__deepSent = true;
    )");
    EXPECT_EQ(awaitGlobal("__deepSent"), "true");
    spinFor(500ms);
    eval(window_,
         "document.addEventListener('kavora-bridge-reply', (e) => window.__settled = e.detail);\n"
         "clickOutside()");
    EXPECT_NE(awaitGlobal("__settled").find("Command opener.open_url not allowed by ACL"), std::string::npos)
        << "the shell still answers";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("dropped a request from " + local("/index.html") + " that is too large or too deeply nested"),
              std::string::npos)
        << log;
}

// A frame of another origin has no way to the channel: not by the message handler, not through the top-level
// document (another origin), not by a relay of its own (no entry runs in frames). Nothing of it reaches the host,
// so nothing can be taken for a request of the top-level document.
TEST_F(BridgeWindowTest, AFrameOfAnotherOriginCannotReachTheChannel) {
    page("intruder.html", R"(<script>
        const tried = [];
        const attempt = (what, action) => {
          try { action(); tried.push(what + ': sent'); } catch (e) { tried.push(what + ': ' + e.name); }
        };
        const relay = (target) => target.dispatchEvent(new CustomEvent('kavora-bridge-request', { detail: request }));
        const request = '{"id":1,"cmd":"opener.open_url","args":{"url":"https://evil.test/"}}';
        attempt('handler', () => window.webkit.messageHandlers.kavora.postMessage({ page: 'x', request }));
        attempt('top document', () => relay(top.document));
        attempt('own document', () => relay(document));
        setTimeout(() => parent.postMessage(tried.join('; '), '*'), 300);
        </script>)");
    page("host.html",
         "<title>host</title><script>addEventListener('message', (e) => window.__frame = e.data)</script>"
         "<iframe src='" +
             external("/intruder.html") + "'></iframe>");
    testing::internal::CaptureStderr();
    eval(window_, "location.href = '/host.html'");
    ASSERT_TRUE(waitForPage(window_, local("/host.html")));
    EXPECT_EQ(awaitGlobal("__frame"), "\"handler: TypeError; top document: SecurityError; own document: sent\"");
    spinFor(500ms);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("page bridge"), std::string::npos);
    EXPECT_TRUE(opened_.empty());
}

TEST_F(BridgeWindowTest, TheEntryLeavesNothingInThePagesGlobalScope) {
    // Compared with a frame, which gets none of the shell's scripts: no API object, no key, nothing.
    EXPECT_EQ(eval(window_, R"((() => {
        const frame = document.createElement('iframe');
        document.body.append(frame);
        const plain = new Set(Object.getOwnPropertyNames(frame.contentWindow));
        return Object.getOwnPropertyNames(window).filter((name) => !plain.has(name) && name !== '0');
    })())"),
              "[]");
    EXPECT_EQ(eval(window_, "alert.toString().includes('key')"), "false");
}

TEST_F(BridgeWindowTest, ZoomHotkeys) {
    WebKitWebView* view = webViewOf("KAVORA");
    ASSERT_NE(view, nullptr);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(toplevel); }));
    pressKey(toplevel, GDK_KEY_plus, GDK_CONTROL_MASK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.1);
    pressKey(toplevel, GDK_KEY_minus, GDK_CONTROL_MASK);
    pressKey(toplevel, GDK_KEY_minus, GDK_CONTROL_MASK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 0.9);
    pressKey(toplevel, GDK_KEY_0, GDK_CONTROL_MASK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.0);
    pressKey(toplevel, GDK_KEY_plus, GdkModifierType(0));
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.0) << "without Ctrl the key is the page's";
}

TEST_F(BridgeWindowTest, PermissionRequestsAskAndAreDeniedWhenDismissed) {
    eval(window_, R"(
        Notification.requestPermission().then((answer) => window.__permission = answer);
    )");
    GtkWidget* prompt = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data)) prompt = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        return prompt != nullptr;
    }));
    gchar* text = nullptr;
    g_object_get(prompt, "text", &text, nullptr);
    EXPECT_EQ(std::string(text), "http://localhost:" + port_ + " wants to show notifications");
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(prompt), GTK_RESPONSE_DELETE_EVENT);  // closed without an answer
    EXPECT_EQ(awaitGlobal("__permission"), "\"denied\"");
}

// A click on a notification of the page's reaches the page and brings the minimised window forward.
TEST_F(BridgeWindowTest, ANotificationClickReachesThePageAndBringsTheWindowForward) {
    WebKitWebView* view = webViewOf("KAVORA");
    GtkWindow* toplevel = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
    // Stands in for the desktop's notification service: keeps what the page shows.
    WebKitNotification* shown = nullptr;
    g_signal_connect(view, "show-notification", G_CALLBACK(+[](WebKitWebView*, WebKitNotification* n, gpointer data) {
                         *static_cast<WebKitNotification**>(data) = WEBKIT_NOTIFICATION(g_object_ref(n));
                         return TRUE;
                     }),
                     &shown);
    eval(window_, "Notification.requestPermission().then((answer) => window.__permission = answer)");
    GtkDialog* prompt = awaitMessageDialog();
    ASSERT_NE(prompt, nullptr);
    gtk_dialog_response(prompt, GTK_RESPONSE_ACCEPT);
    ASSERT_EQ(awaitGlobal("__permission"), "\"granted\"");
    eval(window_, R"(
        new Notification("New reply").onclick = () => { window.focus(); window.__clicked = true; };
    )");
    ASSERT_TRUE(spinUntil([&] { return shown != nullptr; }));
    ASSERT_TRUE(spinUntil([&] { return gtk_window_is_active(toplevel); }));
    gtk_window_iconify(toplevel);
    ASSERT_TRUE(spinUntil([&] { return !gtk_window_is_active(toplevel); }));

    webkit_notification_clicked(shown);
    EXPECT_EQ(awaitGlobal("__clicked"), "true");
    EXPECT_TRUE(spinUntil([&] { return gtk_window_is_active(toplevel); })) << "the window stayed in the background";
    g_object_unref(shown);
}

// The close button asks a page with unsaved work, as reloading does: Stay keeps the window and the page, however
// long the person takes; Leave closes it. The program's own close (the session ends) asks nothing.
TEST_F(BridgeWindowTest, ClosingAsksAPageWithUnsavedWorkWhetherItMayBeLeft) {
    const auto unsaved = [this] {
        eval(window_,
             "window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; }); "
             "document.body.click()");
    };
    unsaved();
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webViewOf("KAVORA")));
    const auto windows = [this] { return app_->windows().size(); };
    for (const gint answer : {GTK_RESPONSE_CANCEL, GTK_RESPONSE_OK}) {
        SCOPED_TRACE(answer == GTK_RESPONSE_OK ? "Leave" : "Stay");
        gtk_window_close(GTK_WINDOW(toplevel));
        GtkDialog* dialog = awaitMessageDialog();
        ASSERT_NE(dialog, nullptr) << "closing did not ask";
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        EXPECT_STREQ(text, "Leave this page? Changes you made may not be saved.");
        g_free(text);
        spinFor(3500ms);  // longer than a page that does not answer is waited for
        EXPECT_EQ(windows(), 1u) << "closed before the person answered";
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, answer)));
        if (answer == GTK_RESPONSE_CANCEL) {
            spinFor(3500ms);
            EXPECT_EQ(windows(), 1u) << "Stay closed the window";
            EXPECT_EQ(window_->currentUrl(), local("/index.html"));
        } else {
            EXPECT_TRUE(spinUntil([&] { return windows() == 0; })) << "Leave did not close the window";
        }
    }
}

// A page whose renderer stopped answering cannot ask: it does not keep the window open.
TEST_F(BridgeWindowTest, ClosingAHungPageClosesTheWindow) {
    eval(window_,
         "window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; }); "
         "document.body.click(); setTimeout(() => { for (;;) {} }, 100); 0");
    spinFor(300ms);
    gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(webViewOf("KAVORA")))));
    EXPECT_TRUE(spinUntil([&] { return app_->windows().empty(); }, 20s));
}

TEST_F(BridgeWindowTest, TheProgramsOwnCloseAsksNothing) {
    eval(window_,
         "window.addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = ''; }); "
         "document.body.click()");
    window_->close();
    EXPECT_TRUE(spinUntil([&] { return app_->windows().empty(); }));
}

}  // namespace
}  // namespace kavora::shell::test
