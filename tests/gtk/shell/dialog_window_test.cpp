// What a framed page can do with the window's dialogs: ask under its own name only, be stopped when it asks again
// and again, and print only with a gesture of its own.

#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

class DialogWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        ShellHarness::SetUp();
        page("index.html", "<title>A</title><p>page</p>");
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
    }

    // Loads a page of the window's origin that frames `frameHtml`, served from another origin.
    void loadFramed(const std::string& frameHtml) {
        page("frame.html", frameHtml);
        page("host.html",
             "<title>host</title><script>window.__reports = []; addEventListener('message', (e) => "
             "window.__reports.push(e.data))</script><iframe src='" +
                 external("/frame.html") + "'></iframe>");
        eval(window_, "location.href = '/host.html'");
        ASSERT_TRUE(waitForPage(window_, local("/host.html")));
    }

    // The last message the frame posted to the window's document, as JSON.
    std::string lastReport() { return eval(window_, "window.__reports.at(-1) ?? null"); }

    static std::string title(GtkDialog* dialog) { return gtk_window_get_title(GTK_WINDOW(dialog)); }
    static std::string text(GtkDialog* dialog) {
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        std::string result = text ? text : "";
        g_free(text);
        return result;
    }
    // A click as the window system delivers a person's: the engine takes the activation it gives from the
    // event's time, which an event made in the process does not have.
    static void personClicks(WebKitWebView* view, int x, int y) {
        int left = 0, top = 0;
        gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(view)), &left, &top);
        const std::string at[] = {std::to_string(left + x), std::to_string(top + y)};
        const gchar* argv[] = {"/usr/bin/xdotool", "mousemove", "--sync", at[0].c_str(),
                               at[1].c_str(),      "click",     "1",      nullptr};
        GPid pid = 0;
        ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                  nullptr, &pid, nullptr));
        bool done = false;
        g_child_watch_add(
            pid,
            +[](GPid child, gint, gpointer flag) {
                *static_cast<bool*>(flag) = true;
                g_spawn_close_pid(child);
            },
            &done);
        ASSERT_TRUE(spinUntil([&] { return done; }));
    }
    static GtkToggleButton* stopBox(GtkDialog* dialog) {
        return GTK_TOGGLE_BUTTON(findVisible(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_CHECK_BUTTON(w); }));
    }
    static void answer(GtkDialog* dialog, GtkResponseType response) {
        gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
        spinUntil([&] { return awaitNoDialog(); }, 5s);
    }
    static bool awaitNoDialog() {
        bool shown = false;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            shown = shown || (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)));
        g_list_free(toplevels);
        return !shown;
    }

    Window* window_ = nullptr;
};

// The title names the document that asked: the window's own origin, a frame's (or the one its child without an
// address inherits), or "An embedded page" for a document without an origin of its own (a sandbox). A tag that a
// page forges never puts the service's name on its question.
TEST_F(DialogWindowTest, ADialogNamesTheDocumentThatAsked) {
    loadFramed(R"(<script>
        addEventListener('message', (e) => {
          if (e.source !== parent) return parent.postMessage(e.data, '*');
          let value;
          if (e.data === 'prompt') value = prompt('Your password for the service?');
          if (e.data === 'blank') {
            const child = document.createElement('iframe');
            document.body.append(child);
            value = child.contentWindow.confirm('From a child without an address');
          }
          if (e.data === 'sandboxed') {
            const child = document.createElement('iframe');
            child.sandbox = 'allow-scripts allow-modals';
            child.srcdoc = "<script>parent.postMessage('sandboxed: ' + confirm('From a sandbox'), '*')</" + "script>";
            return document.body.append(child);
          }
          if (e.data === 'forged') value = confirm(')" +
               std::string(32, 'a') + local("") + R"(\nSign in again');
          parent.postMessage(e.data + ': ' + value, '*');
        });
        </script>)");
    struct Case {
        const char* ask;  // what the top-level document runs
        std::string title, message;
        GtkResponseType click;
        const char* report;  // what the frame then reports; none for the top-level document
    } cases[] = {
        {"alert('From the service')", local(""), "From the service", GTK_RESPONSE_OK, nullptr},
        {"frames[0].postMessage('prompt', '*')", external(""), "Your password for the service?", GTK_RESPONSE_OK,
         "prompt: hunter2"},
        {"frames[0].postMessage('blank', '*')", external(""), "From a child without an address", GTK_RESPONSE_OK,
         "blank: true"},
        {"frames[0].postMessage('sandboxed', '*')", "An embedded page", "From a sandbox", GTK_RESPONSE_OK,
         "sandboxed: true"},
        {"frames[0].postMessage('forged', '*')", external(""), std::string(32, 'a') + local("") + "\nSign in again",
         GTK_RESPONSE_CANCEL, "forged: false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ask);
        window_->evaluateScript(c.ask, [](auto) {});
        GtkDialog* dialog = awaitMessageDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(title(dialog), c.title);
        EXPECT_EQ(text(dialog), c.message);
        if (GtkWidget* entry = findVisible(GTK_WIDGET(dialog), [](GtkWidget* w) { return GTK_IS_ENTRY(w); }))
            gtk_entry_set_text(GTK_ENTRY(entry), "hunter2");
        answer(dialog, c.click);
        if (c.report) {
            std::string expected = "\"";
            expected.append(c.report).push_back('"');
            EXPECT_TRUE(spinUntil([&] { return lastReport() == expected; })) << lastReport();
        }
    }
}

// A frame that asks in a loop: from the second dialog in a short time the person may stop that page's dialogs.
// Its remaining calls then return at once as "Cancel", while the window's own document still asks; a new
// document in the window may ask again.
TEST_F(DialogWindowTest, APageThatAsksAgainAndAgainCanBeStopped) {
    loadFramed(R"(<script>
        addEventListener('message', () => {
          const answers = [];
          for (let i = 0; i < 5; ++i) answers.push(confirm('Are you sure? ' + i));
          parent.postMessage('answers: ' + answers.join(' '), '*');
        });
        </script>)");
    window_->evaluateScript("frames[0].postMessage('go', '*')", [](auto) {});
    GtkDialog* first = awaitMessageDialog();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(text(first), "Are you sure? 0");
    EXPECT_EQ(stopBox(first), nullptr) << "offered at the first dialog";
    answer(first, GTK_RESPONSE_OK);
    GtkDialog* second = awaitMessageDialog();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(text(second), "Are you sure? 1");
    GtkToggleButton* stop = stopBox(second);
    ASSERT_NE(stop, nullptr) << "no way to stop the page's dialogs";
    EXPECT_EQ(std::string(gtk_button_get_label(GTK_BUTTON(stop))), "Don't let this page show more dialogs");
    gtk_toggle_button_set_active(stop, TRUE);
    answer(second, GTK_RESPONSE_OK);
    EXPECT_TRUE(spinUntil([&] { return lastReport() == "\"answers: true true false false false\""; })) << lastReport();
    EXPECT_TRUE(awaitNoDialog());

    window_->evaluateScript("alert('The service still asks')", [](auto) {});
    GtkDialog* own = awaitMessageDialog();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(title(own), local(""));
    answer(own, GTK_RESPONSE_OK);

    eval(window_, "location.reload()");
    ASSERT_TRUE(spinUntil([&] { return eval(window_, "(window.__reports || ['x']).length") == "0"; }));
    ASSERT_TRUE(waitForPage(window_, local("/host.html")));
    window_->evaluateScript("frames[0].postMessage('go', '*')", [](auto) {});
    GtkDialog* again = awaitMessageDialog();
    ASSERT_NE(again, nullptr) << "the new document's frame could not ask";
    EXPECT_EQ(stopBox(again), nullptr);
    answer(again, GTK_RESPONSE_CANCEL);
}

// While a modal dialog of the window is up, GTK drops a close of the window itself. Closing the window, as the
// person does (the window manager's close) or as the program does (the session ends), still closes it: the
// dialog is dismissed as "Cancel" first.
TEST_F(DialogWindowTest, AnOpenDialogDoesNotKeepTheWindowFromClosing) {
    struct Case {
        const char* modal;  // what opens it, in the page
        bool byPerson;
    } cases[] = {
        {"alert('Saved.')", true},
        {"alert('Saved.')", false},
        {"prompt('Your name?')", false},
        {"Notification.requestPermission()", true},  // asked once per origin: a refusal is kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.modal) + (c.byPerson ? " closed by the person" : " closed by the program"));
        if (!window_) {
            window_ = open(local("/index.html"));
            ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
        }
        GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(webViewOf("KAVORA")));
        window_->evaluateScript(std::string(c.modal) + "; 0", [](auto) {});
        ASSERT_NE(awaitMessageDialog(), nullptr);
        if (c.byPerson) {
            // As the window manager's request arrives: through GDK's queue.
            GdkEvent* event = gdk_event_new(GDK_DELETE);
            event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
            gdk_display_put_event(gdk_display_get_default(), event);
            gdk_event_free(event);
        } else {
            window_->close();
        }
        EXPECT_TRUE(spinUntil([&] { return app_->windows().empty(); })) << "the window stayed";
        EXPECT_TRUE(awaitNoDialog());
        window_ = nullptr;
    }
}

// print() in a frame opens the print dialog only with the person's activation in that frame: a click in the
// window's own document does not lend the frame one.
TEST_F(DialogWindowTest, AFramePrintsOnlyWithAGestureOfItsOwn) {
    loadFramed(R"html(<body style="margin:0; height:100vh" onclick="print(); parent.postMessage('after a click', '*')">
        <script>addEventListener('message', () => { print(); parent.postMessage('asked by the window', '*'); });
        </script>)html");
    // The print dialog runs a loop of its own: it is seen, and cancelled, from inside that loop.
    struct Seen {
        int dialogs = 0;
        guint source = 0;
    } seen;
    seen.source = g_timeout_add(
        50,
        +[](gpointer data) -> gboolean {
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next)
                if (G_OBJECT_TYPE_NAME(item->data) == std::string_view("GtkPrintUnixDialog") &&
                    gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                    ++static_cast<Seen*>(data)->dialogs;
                    gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
                }
            g_list_free(toplevels);
            return G_SOURCE_CONTINUE;
        },
        &seen);
    WebKitWebView* view = webViewOf("KAVORA");
    personClicks(view, 600, 400);  // in the window's document, beside the frame
    window_->evaluateScript("frames[0].postMessage('print', '*')", [](auto) {});
    EXPECT_TRUE(spinUntil([&] { return lastReport() == "\"asked by the window\""; })) << lastReport();
    spinFor(300ms);
    EXPECT_EQ(seen.dialogs, 0) << "a frame printed without a gesture of its own";

    personClicks(view, 40, 40);  // inside the frame (300 x 150 at the top left)
    EXPECT_TRUE(spinUntil([&] { return lastReport() == "\"after a click\""; }, 20s)) << lastReport();
    EXPECT_EQ(seen.dialogs, 1);
    g_source_remove(seen.source);
}

}  // namespace
}  // namespace kavora::shell::test
