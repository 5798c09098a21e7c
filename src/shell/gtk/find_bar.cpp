/*
 * Runs an overlay bar that searches a webview's text and shows which match is current. The
 * constructor wires the entry, the buttons and WebKit's find controller to one shared Parts, whose
 * address the signal handlers keep. Typing starts a search, and the controller answers later
 * through signals that set the match total and refresh the label. Stepping keeps its own position
 * beside the controller's, since the controller reports only a total. Closing ends the search but
 * keeps the text, so opening again repeats it.
 */
#include "shell/gtk/find_bar.hpp"

#include <string>

#include "support/glib.hpp"

namespace kavora::shell::gtk {

struct FindBar::Parts {
    WebKitWebView* view = nullptr;
    WebKitFindController* finder = nullptr;
    support::GObjectPtr<WebKitFindController> finderRef;  // the controller may outlive its webview, never the bar
    GtkWidget* box = nullptr;
    GtkEntry* entry = nullptr;
    GtkLabel* count = nullptr;
    guint matches = 0;
    guint current = 0;  // 1-based place of the highlighted match; 0 when there is none

    // An empty entry clears both the label and the error style, so "No matches" appears only for
    // text that was searched.
    void showCount() {
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(entry));
        const bool searched = gtk_entry_get_text_length(entry) > 0;
        if (searched && matches == 0)
            gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
        else
            gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
        const std::string text = !searched      ? ""
                                 : matches == 0 ? "No matches"
                                                : std::to_string(current) + " of " + std::to_string(matches);
        gtk_label_set_text(count, text.c_str());
    }

    void search() {
        const char* text = gtk_entry_get_text(entry);
        if (!text || !*text) {
            // Without this the highlights of the previous text would stay on the page.
            webkit_find_controller_search_finish(finder);
            matches = current = 0;
            return showCount();
        }
        // A new search starts at its first match. The label is not refreshed here because the
        // total is still that of the old text; the controller's signals do it.
        current = 1;
        const auto options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
        webkit_find_controller_search(finder, text, options, G_MAXUINT);
        // The search itself only highlights; the total comes from this separate request, which
        // must use the same text and options to agree with it.
        webkit_find_controller_count_matches(finder, text, options, G_MAXUINT);
    }

    void step(int direction) {
        if (gtk_entry_get_text_length(entry) == 0 || matches == 0) return;
        if (direction > 0) {
            // Wraps like the search options do: with 5 matches, 2 becomes 3 and 5 becomes 1.
            current = current % matches + 1;
            webkit_find_controller_search_next(finder);
        } else {
            // Going back from 1 of 5 gives 5.
            current = current <= 1 ? matches : current - 1;
            webkit_find_controller_search_previous(finder);
        }
        showCount();
    }
};

namespace {

GtkWidget* iconButton(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_button_set_relief(GTK_BUTTON(button), GTK_RELIEF_NONE);
    // A click on a button leaves the keyboard focus in the entry, so typing can go on.
    gtk_widget_set_focus_on_click(button, FALSE);
    return button;
}

}  // namespace

FindBar::FindBar(GtkOverlay* overlay, WebKitWebView* view) : parts_(std::make_unique<Parts>()) {
    Parts& p = *parts_;
    p.view = view;
    p.finder = webkit_web_view_get_find_controller(view);
    // This reference lets the destructor disconnect its handlers even when the webview has gone
    // first.
    p.finderRef = support::retain(p.finder);
    p.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_style_context_add_class(gtk_widget_get_style_context(p.box), "app-notification");
    gtk_widget_set_halign(p.box, GTK_ALIGN_END);
    gtk_widget_set_valign(p.box, GTK_ALIGN_START);
    gtk_widget_set_margin_end(p.box, 16);
    p.entry = GTK_ENTRY(gtk_search_entry_new());
    gtk_entry_set_placeholder_text(p.entry, "Find in page");
    gtk_entry_set_width_chars(p.entry, 24);
    p.count = GTK_LABEL(gtk_label_new(""));
    // Wide enough for "No matches", so the bar keeps its width between that and short counts.
    gtk_label_set_width_chars(p.count, 10);
    GtkWidget* previous = iconButton("go-up-symbolic", "Previous match (Shift+Enter)");
    GtkWidget* next = iconButton("go-down-symbolic", "Next match (Enter)");
    GtkWidget* close = iconButton("window-close-symbolic", "Close (Escape)");
    for (GtkWidget* part : {GTK_WIDGET(p.entry), GTK_WIDGET(p.count), previous, next, close})
        gtk_box_pack_start(GTK_BOX(p.box), part, FALSE, FALSE, 0);

    // The search entry emits this after a short pause in typing, not at each key.
    g_signal_connect_swapped(p.entry, "search-changed", G_CALLBACK(+[](Parts* parts) { parts->search(); }), &p);
    g_signal_connect_swapped(p.entry, "activate", G_CALLBACK(+[](Parts* parts) { parts->step(+1); }), &p);
    g_signal_connect_swapped(p.entry, "next-match", G_CALLBACK(+[](Parts* parts) { parts->step(+1); }), &p);
    g_signal_connect_swapped(p.entry, "previous-match", G_CALLBACK(+[](Parts* parts) { parts->step(-1); }), &p);
    g_signal_connect_swapped(next, "clicked", G_CALLBACK(+[](Parts* parts) { parts->step(+1); }), &p);
    g_signal_connect_swapped(previous, "clicked", G_CALLBACK(+[](Parts* parts) { parts->step(-1); }), &p);
    g_signal_connect_swapped(p.entry, "stop-search", G_CALLBACK(+[](FindBar* bar) { bar->close(); }), this);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(+[](FindBar* bar) { bar->close(); }), this);
    g_signal_connect(p.entry, "key-press-event",
                     G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
                         const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
                         if (!enter || !(event->state & GDK_SHIFT_MASK)) return FALSE;
                         static_cast<Parts*>(data)->step(-1);
                         // Stops the key here: the entry would otherwise also activate and step
                         // forward again.
                         return TRUE;
                     }),
                     &p);
    g_signal_connect(p.finder, "counted-matches", G_CALLBACK(+[](WebKitFindController*, guint count, gpointer data) {
                         auto* parts = static_cast<Parts*>(data);
                         parts->matches = count;
                         // A position beyond the new total goes back to the first match: 4 with 2
                         // matches becomes 1, and with none 0.
                         if (parts->current > count) parts->current = count ? 1 : 0;
                         parts->showCount();
                     }),
                     &p);
    g_signal_connect(p.finder, "failed-to-find-text", G_CALLBACK(+[](WebKitFindController*, gpointer data) {
                         auto* parts = static_cast<Parts*>(data);
                         parts->matches = parts->current = 0;
                         parts->showCount();
                     }),
                     &p);
    gtk_widget_show_all(p.box);
    gtk_widget_hide(p.box);
    // Set last, because it would make the show_all above skip the box; from now on a show_all on
    // the window leaves the bar hidden.
    gtk_widget_set_no_show_all(p.box, TRUE);
    gtk_overlay_add_overlay(overlay, p.box);
}

FindBar::~FindBar() {
    // The controller can live on after the bar, and its handlers hold a plain pointer to the
    // parts.
    g_signal_handlers_disconnect_by_data(parts_->finder, parts_.get());
}

void FindBar::open() {
    gtk_widget_show(parts_->box);
    gtk_widget_grab_focus(GTK_WIDGET(parts_->entry));
    gtk_editable_select_region(GTK_EDITABLE(parts_->entry), 0, -1);
    // Text left from the last time is searched anew, since closing ended that search.
    if (gtk_entry_get_text_length(parts_->entry) > 0) parts_->search();
}

void FindBar::step(int direction) {
    if (!isOpen()) open();
    parts_->step(direction);
}

void FindBar::close() {
    // Closing a closed bar must not pull the focus to the webview.
    if (!isOpen()) return;
    gtk_widget_hide(parts_->box);
    webkit_find_controller_search_finish(parts_->finder);
    gtk_widget_grab_focus(GTK_WIDGET(parts_->view));
}

bool FindBar::isOpen() const {
    return gtk_widget_get_visible(parts_->box);
}

}  // namespace kavora::shell::gtk
