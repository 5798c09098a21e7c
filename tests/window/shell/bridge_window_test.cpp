// Pages and the page-to-host bridge: alert, confirm, requests without this run's key; zoom hotkeys;
// permission prompts.

#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

class BridgeWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        ShellHarness::SetUp();
        page("index.html", "<title>A</title><p>page</p>");
        window_ = open(local("/index.html"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests may use
        // window_ without checking it for null.
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
    }

    // Waits for the page's global `name` to be set and returns it as JSON text.
    std::string awaitGlobal(const std::string& name) {
        // The page yields "null" both for a global that is unset and for one set to null, so a
        // script must store something else. If the wait gives up, "null" is returned and the
        // caller's comparison fails on it.
        std::string value;
        spinUntil([&] { return (value = eval(window_, "window." + name + " ?? null")) != "null"; });
        return value;
    }

    Window* window_ = nullptr;
};

TEST_F(BridgeWindowTest, AlertShowsNothingAndConfirmReturnsARefusedPromise) {
    WebKitWebView* view = webViewOf("KAVORA");
    ASSERT_NE(view, nullptr);
    int dialogs = 0;
    // The handler only counts; returning FALSE leaves the dialog to WebKit's own handling. The
    // lambda captures nothing, because G_CALLBACK needs a plain function pointer, so the counter
    // travels as the signal's user data.
    const gulong handler = g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog*, gpointer count) -> gboolean {
                                                ++*static_cast<int*>(count);
                                                return FALSE;
                                            }),
                                            &dialogs);
    EXPECT_EQ(eval(window_, "alert('hello')"), "null") << "returns undefined";
    // The promise settles after eval has returned, so the outcome goes into a global. Both
    // handlers are given: a promise that resolved would then show up as "resolved ..." in the
    // comparison.
    eval(window_, R"(
        const answer = confirm('sure?');
        window.__isPromise = answer instanceof Promise;
        answer.then((v) => window.__settled = 'resolved ' + v, (e) => window.__settled = 'rejected ' + e);
    )");
    EXPECT_EQ(awaitGlobal("__settled"), "\"rejected Command dialog.confirm not allowed by ACL\"");
    EXPECT_EQ(eval(window_, "window.__isPromise"), "true");
    // A dialog could still arrive late, so the main loop runs a little longer before the count is
    // taken as final.
    spinFor(300ms);
    EXPECT_EQ(dialogs, 0);
    // The handler writes to the local `dialogs` and must be gone before that variable is.
    g_signal_handler_disconnect(view, handler);
}

TEST_F(BridgeWindowTest, RequestsWithoutThisRunsKeyAreDroppedAndLogged) {
    testing::internal::CaptureStderr();
    eval(window_, R"(
        window.webkit.messageHandlers.kavora.postMessage(JSON.stringify({key: 'guess', cmd: 'opener.open_url', args: {url: 'https://evil.test/'}}))
          .then((v) => window.__answer = 'answered ' + v);
    )");
    // Waiting for the reply first gives the host time to handle the message and write its log line
    // before the capture ends.
    EXPECT_EQ(awaitGlobal("__answer"), "\"answered undefined\"") << "no answer of ours";
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[kavora] page bridge: dropped a request from " + local("/index.html") +
                       " whose key does not match this run's key\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(opened_.empty());
}

TEST_F(BridgeWindowTest, TheEntryLeavesNothingInThePagesGlobalScope) {
    // Compared with a frame, which gets none of the shell's scripts: no API object, no key, nothing.
    EXPECT_EQ(eval(window_, R"((() => {
        const frame = document.createElement('iframe');
        document.body.append(frame);
        const plain = new Set(Object.getOwnPropertyNames(frame.contentWindow));
        return Object.getOwnPropertyNames(window).filter((name) => !plain.has(name) && name !== '0');
    })())"), "[]");
    // A page can read the source text of any function it can reach, so the replaced alert must not
    // mention the key there.
    EXPECT_EQ(eval(window_, "alert.toString().includes('key')"), "false");
}

// Delivers a key press to the window as the window system would.
void pressKey(GtkWidget* toplevel, guint keyval, GdkModifierType state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference to the event's window. Without the extra one taken here,
    // each key press would cost the toplevel a reference it still needs.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    event->key.keyval = keyval;
    event->key.state = state;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    // The event is dispatched before this call returns, so a test can check the zoom level right
    // after pressKey.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

TEST_F(BridgeWindowTest, ZoomHotkeys) {
    WebKitWebView* view = webViewOf("KAVORA");
    ASSERT_NE(view, nullptr);
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // Only a realized widget has the GdkWindow that pressKey puts into the event; waiting for the
    // mapped state guarantees it.
    ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(toplevel); }));
    pressKey(toplevel, GDK_KEY_plus, GDK_CONTROL_MASK);
    EXPECT_DOUBLE_EQ(webkit_web_view_get_zoom_level(view), 1.1);
    // Two steps down from 1.1 pass 1.0 and end at 0.9, so the reset that follows has something to
    // undo.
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
        // The prompt is a toplevel of its own, so it is looked for among all toplevels of the
        // process. g_list_free then releases only the list, and the widget found stays valid.
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_MESSAGE_DIALOG(item->data)) prompt = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        return prompt != nullptr;
    }));
    gchar* text = nullptr;
    // g_object_get hands out a copy of the string, which the test has to free.
    g_object_get(prompt, "text", &text, nullptr);
    EXPECT_EQ(std::string(text), "http://localhost:" + port_ + " wants to show notifications");
    g_free(text);
    gtk_dialog_response(GTK_DIALOG(prompt), GTK_RESPONSE_DELETE_EVENT);  // closed without an answer
    EXPECT_EQ(awaitGlobal("__permission"), "\"denied\"");
}

}  // namespace
}  // namespace kavora::shell::test
