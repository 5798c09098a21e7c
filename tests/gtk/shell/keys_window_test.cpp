// The keys and mouse buttons a browser window answers to: reload, back and forward (on an image too), find in
// page, print; and a context menu without items that would do nothing.

#include "shell/gtk/gtk_backend.hpp"
#include "shell/gtk/gtk_window.hpp"
#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

// Sends made-up key and mouse events to one browser window and reads their effect back from the
// page's script state, the window's address or the visible GTK widgets. The fixture opens
// index.html and keeps the window, its web view and its toplevel; keys go to the toplevel, mouse
// presses to the web view. Page loads and find results arrive later, so the tests spin the main
// loop until the expected state shows. The context menu and spelling tests call their functions
// directly, and the spelling one needs no window at all.
class KeysWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        ShellHarness::SetUp();
        // The find test depends on this text: three matches, of which only the third has a capital
        // A.
        page("index.html", "<title>A</title><p>apple pie, an apple tart and Apple juice</p>");
        page("two.html", "<title>B</title><p>two</p>");
        std::filesystem::copy_file(std::string(KAVORA_SOURCE_DIR) + "/icons/32x32.png", pages_ / "pic.png");
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
        view_ = webViewOf("KAVORA");
        toplevel_ = gtk_widget_get_toplevel(GTK_WIDGET(view_));
        // A mapped toplevel has realized its visible children, so mouseButton can take the web
        // view's GdkWindow.
        ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(toplevel_); }));
    }

    void press(guint keyval, int state = 0) { pressKey(toplevel_, keyval, GdkModifierType(state)); }

    // Sends a press without a release, so the window has to act on the press itself.
    void mouseButton(guint button) {
        GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
        // gdk_event_free drops a reference to the event's window, so the event needs one of its
        // own.
        event->button.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(view_))));
        event->button.x = event->button.y = 50;
        event->button.button = button;
        event->button.time = GDK_CURRENT_TIME;
        // An event from gdk_event_new names no device; a real press would carry the seat's
        // pointer.
        gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
        gtk_main_do_event(event);
        gdk_event_free(event);
    }

    // Whether the document was loaded again: a mark set before is gone.
    bool reloaded() {
        // The caller must set window.__mark first. Without a reload this stays "here complete"
        // until the wait runs out; during one it may read "gone loading", so readyState is checked
        // too. The result of eval is JSON, hence the inner quotes.
        return spinUntil([&] {
            return eval(window_, "(window.__mark ?? 'gone') + ' ' + document.readyState") == "\"gone complete\"";
        });
    }

    bool at(const std::string& path) { return waitForPage(window_, local(path)); }

    Window* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    GtkWidget* toplevel_ = nullptr;
};

TEST_F(KeysWindowTest, ReloadBackAndForwardByKeysAndMouseButtons) {
    const std::pair<guint, int> reloadKeys[] = {{GDK_KEY_F5, 0},
                                                {GDK_KEY_r, GDK_CONTROL_MASK},
                                                {GDK_KEY_R, GDK_CONTROL_MASK | GDK_SHIFT_MASK},
                                                {GDK_KEY_F5, GDK_SHIFT_MASK}};
    for (const auto& [key, state] : reloadKeys) {
        SCOPED_TRACE(gdk_keyval_name(key) + std::string(" ") + std::to_string(state));
        // Set again for each key, as the reload before it wiped the mark and the next check would
        // pass by itself.
        eval(window_, "window.__mark = 'here'");
        press(key, state);
        EXPECT_TRUE(reloaded());
    }
    eval(window_, "window.__mark = 'here'");
    press(GDK_KEY_r);
    // Nothing signals that a reload did not happen, so an unwanted one gets time to show.
    spinFor(300ms);
    EXPECT_EQ(eval(window_, "window.__mark"), "\"here\"") << "R alone is the page's";

    eval(window_, "location.href = '/two.html'");
    ASSERT_TRUE(at("/two.html"));
    press(GDK_KEY_Left, GDK_MOD1_MASK);
    EXPECT_TRUE(at("/index.html"));
    press(GDK_KEY_Right, GDK_MOD1_MASK);
    EXPECT_TRUE(at("/two.html"));
    mouseButton(8);
    EXPECT_TRUE(at("/index.html"));
    mouseButton(9);
    EXPECT_TRUE(at("/two.html"));

    // An image shown in the window is left the same way.
    eval(window_, "location.href = '/pic.png'");
    // The address can change before the load ends, so both are awaited before going back.
    ASSERT_TRUE(
        spinUntil([&] { return window_->currentUrl() == local("/pic.png") && !webkit_web_view_is_loading(view_); }));
    press(GDK_KEY_Left, GDK_MOD1_MASK);
    EXPECT_TRUE(at("/two.html"));
}

TEST_F(KeysWindowTest, TheFindBarFindsCountsStepsAndClosesWithEscape) {
    // Looked up afresh at each call; null means that no search entry is visible, which is how a
    // closed bar is recognised.
    const auto entry = [&]() -> GtkEntry* {
        GtkWidget* found = findVisible(toplevel_, [](GtkWidget* w) { return GTK_IS_SEARCH_ENTRY(w); });
        return found ? GTK_ENTRY(found) : nullptr;
    };
    // Looks the label up again after the wait, so a timeout shows as a failed comparison in the
    // caller. visibleLabel matches a prefix, so the full text is compared: "1 of 3" would also
    // match "1 of 30".
    const auto count = [&](const std::string& expected) {
        spinUntil([&] { return visibleLabel(toplevel_, expected) == expected; }, 5s);
        return visibleLabel(toplevel_, expected);
    };
    EXPECT_EQ(entry(), nullptr);
    press(GDK_KEY_f, GDK_CONTROL_MASK);
    ASSERT_NE(entry(), nullptr);
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(entry())));
    gtk_entry_set_text(entry(), "apple");
    EXPECT_EQ(count("1 of 3"), "1 of 3");
    press(GDK_KEY_F3);
    EXPECT_EQ(count("2 of 3"), "2 of 3");
    press(GDK_KEY_g, GDK_CONTROL_MASK);
    EXPECT_EQ(count("3 of 3"), "3 of 3");
    press(GDK_KEY_F3);
    EXPECT_EQ(count("1 of 3"), "1 of 3") << "wraps around";
    press(GDK_KEY_F3, GDK_SHIFT_MASK);
    EXPECT_EQ(count("3 of 3"), "3 of 3");
    // Stepping back from match 1 wrapped to match 3, the capitalised one, which also shows that
    // the search ignores case.
    EXPECT_EQ(eval(window_, "String(getSelection())"), "\"Apple\"") << "the match is the page's selection";
    gtk_entry_set_text(entry(), "zebra");
    EXPECT_EQ(count("No matches"), "No matches");
    press(GDK_KEY_Escape);
    EXPECT_EQ(entry(), nullptr);
    EXPECT_TRUE(gtk_widget_has_focus(GTK_WIDGET(view_)));
}

TEST_F(KeysWindowTest, CtrlPOpensThePrintDialogOfTheWindow) {
    struct Seen {
        GtkWindow* owner;
        bool dialog = false;
        bool owned = false;
    } seen{GTK_WINDOW(toplevel_)};
    // The print dialog runs its own loop until it is answered: it is answered from inside that loop.
    g_timeout_add(
        100,
        +[](gpointer data) -> gboolean {
            auto* found = static_cast<Seen*>(data);
            GList* toplevels = gtk_window_list_toplevels();
            // The dialog is recognised by its type name, so its class needs no header here.
            for (GList* item = toplevels; item; item = item->next)
                if (G_OBJECT_TYPE_NAME(item->data) == std::string_view("GtkPrintUnixDialog") &&
                    gtk_widget_get_visible(GTK_WIDGET(item->data))) {
                    found->dialog = true;
                    found->owned = gtk_window_get_transient_for(GTK_WINDOW(item->data)) == found->owner;
                    // Cancel ends the dialog's loop without printing.
                    gtk_dialog_response(GTK_DIALOG(item->data), GTK_RESPONSE_CANCEL);
                }
            // Frees the list alone; the windows in it are not owned here.
            g_list_free(toplevels);
            return found->dialog ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
        },
        &seen);
    press(GDK_KEY_p, GDK_CONTROL_MASK);
    ASSERT_TRUE(spinUntil([&] { return seen.dialog; }, 20s));
    EXPECT_TRUE(seen.owned);
}

TEST_F(KeysWindowTest, TheContextMenuOffersNothingThatDoesNothing) {
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (const auto action :
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
          WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW,
          WEBKIT_CONTEXT_MENU_ACTION_RELOAD})
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action(action));
    // Of the seven items, the three that open a link, image or frame in a new window must go, and
    // the other four keep their order.
    gtk::removeDeadContextMenuItems(menu);
    std::vector<int> left;
    for (GList* item = webkit_context_menu_get_items(menu); item; item = item->next)
        left.push_back(webkit_context_menu_item_get_stock_action(WEBKIT_CONTEXT_MENU_ITEM(item->data)));
    EXPECT_EQ(left,
              (std::vector<int>{WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
                                WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, WEBKIT_CONTEXT_MENU_ACTION_RELOAD}));
    g_object_unref(menu);
}

// Spelling is checked in the languages of the person's locale, as GLib lists its names.
TEST(SpellChecking, LanguagesFromTheLocaleNames) {
    // Names with an encoding or modifier add no entry of their own, C and POSIX give no language,
    // and a repeat counts once at its first place: pt, en_GB, en, pt yields pt, en_GB, en.
    const struct {
        std::vector<const char*> names;
        std::vector<std::string> languages;
    } cases[] = {
        {{"de_CH.UTF-8", "de_CH", "de.UTF-8", "de", "C"}, {"de_CH", "de"}},
        {{"sr_RS.UTF-8@latin", "sr_RS@latin", "sr_RS.UTF-8", "sr_RS", "sr", "C"}, {"sr_RS", "sr"}},
        {{"pt_BR", "pt", "en_GB", "en", "pt", "C"}, {"pt_BR", "pt", "en_GB", "en"}},
        {{"C.UTF-8", "C"}, {}},
        {{"POSIX"}, {}},
        {{""}, {}},
    };
    // Copied because the terminating null is added to the names, and the table is const.
    for (auto one : cases) {
        one.names.push_back(nullptr);
        EXPECT_EQ(gtk::spellCheckingLanguages(one.names.data()), one.languages) << one.names.front();
    }
    EXPECT_EQ(gtk::spellCheckingLanguages(nullptr), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavora::shell::test
