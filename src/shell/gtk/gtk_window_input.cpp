// What a person does to a GTK window besides the page: keys, the mouse's back and forward buttons, zoom by
// keys and wheel, the context menu, printing; and the page's own dialogs (alert, confirm, prompt).

#include "shell/gtk/gtk_window.hpp"

namespace kavora::shell::gtk {
namespace {

Key keyOf(guint keyval) {
    switch (keyval) {
        case GDK_KEY_F3:
            return Key::F3;
        case GDK_KEY_F5:
            return Key::F5;
        case GDK_KEY_r:
        case GDK_KEY_R:
            return Key::R;
        case GDK_KEY_f:
        case GDK_KEY_F:
            return Key::F;
        case GDK_KEY_g:
        case GDK_KEY_G:
            return Key::G;
        case GDK_KEY_p:
        case GDK_KEY_P:
            return Key::P;
        case GDK_KEY_Left:
            return Key::Left;
        case GDK_KEY_Right:
            return Key::Right;
        case GDK_KEY_Escape:
            return Key::Escape;
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            return Key::Plus;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            return Key::Minus;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            return Key::Zero;
        case GDK_KEY_Back:
            return Key::BrowserBack;
        case GDK_KEY_Forward:
            return Key::BrowserForward;
        default:
            return Key::Other;
    }
}

}  // namespace

// The keys come to the window before the page, as in a browser.
gboolean GtkBackendWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (!self->webView_) return FALSE;
    const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    const KeyChord chord{.key = keyOf(event->keyval),
                         .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
                         .shift = (modifiers & GDK_SHIFT_MASK) != 0,
                         .alt = (modifiers & GDK_MOD1_MASK) != 0,
                         .super = (modifiers & (GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK)) != 0};
    return self->controller_->keyPressed(chord);
}

// The mouse's back and forward buttons (X11 buttons 8 and 9).
gboolean GtkBackendWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9) || !self->webView_) return FALSE;
    return self->controller_->keyPressed({.key = event->button == 8 ? Key::BrowserBack : Key::BrowserForward});
}

void removeDeadContextMenuItems(WebKitContextMenu* menu) {
    for (GList* item = webkit_context_menu_get_items(menu); item;) {
        auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
        item = item->next;  // before the entry may be removed
        switch (webkit_context_menu_item_get_stock_action(entry)) {
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_FRAME_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW:
            case WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW:
                webkit_context_menu_remove(menu, entry);
                break;
            default:
                break;
        }
    }
}

gboolean GtkBackendWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                         gpointer) {
    removeDeadContextMenuItems(menu);
    return FALSE;  // show what is left
}

void GtkBackendWindow::print() {
    if (!webView_ || !window_) return;
    auto operation = support::adopt(webkit_print_operation_new(webView_));
    webkit_print_operation_run_dialog(operation.get(), window_);
}

gboolean GtkBackendWindow::onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (!(event->state & GDK_CONTROL_MASK)) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP)
        dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        dy = event->delta_y;
    return self->controller_->zoomWheel(dy);
}

namespace {

// A page's dialog while it is shown. The page waits (its script is stopped) until the dialog is closed; closing
// it without an answer is "Cancel" (confirm() is false, prompt() null).
struct PendingScriptDialog {
    support::UniquePtr<WebKitScriptDialog, webkit_script_dialog_unref> dialog;  // a reference of our own
    std::weak_ptr<GtkBackendWindow*> window;
    std::optional<std::string> origin{};  // of the document that asked, where known
    GtkEntry* entry = nullptr;            // prompt() only
    GtkToggleButton* stop = nullptr;      // "Don't let this page show more dialogs", where offered
};

void finishScriptDialog(gpointer data, GClosure*) {
    std::unique_ptr<PendingScriptDialog> pending(static_cast<PendingScriptDialog*>(data));
    webkit_script_dialog_close(pending->dialog.get());
}

}  // namespace

// alert(), confirm(), prompt() and the question before leaving a page, as a modal dialog owned by the window. Its
// title names the origin of the document that asked (a frame's, not the window's): the words are that page's, not
// the shell's. A page that asks again soon after its last dialog closed can be stopped.
gboolean GtkBackendWindow::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<GtkBackendWindow*>(data);
    if (!self->window_) return FALSE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    DialogText asked;
    PageDialogs::Opening opening;
    if (leaving) {
        // The engine's own question about the top-level document.
        self->leaveQuestionShown_ = true;
        asked.message = "Leave this page? Changes you made may not be saved.";
        const char* uri = webkit_web_view_get_uri(view);
        const auto page = url::parse(uri ? uri : "");
        opening.title = page && page->origin() != "null" ? page->origin() : self->spec_.config.title;
    } else {
        asked = untagDialogText(webkit_script_dialog_get_message(dialog), self->dialogKey_);
        opening = self->pageDialogs_.opening(asked.origin, PageDialogs::Clock::now());
        if (!opening.show) return TRUE;  // answered at once, as "Cancel"
    }
    GtkWidget* box = gtk_message_dialog_new(
        self->window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        asked.message.c_str());
    gtk_window_set_title(GTK_WINDOW(box), opening.title.c_str());
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        gtk_dialog_add_button(GTK_DIALOG(box), leaving ? "_Stay" : "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), leaving ? "_Leave" : "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    auto* pending = new PendingScriptDialog{decltype(PendingScriptDialog::dialog)(webkit_script_dialog_ref(dialog)),
                                            self->self_, asked.origin};
    GtkContainer* area = GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box)));
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        pending->entry = GTK_ENTRY(gtk_entry_new());
        gtk_entry_set_text(pending->entry, webkit_script_dialog_prompt_get_default_text(dialog));
        gtk_entry_set_activates_default(pending->entry, TRUE);
        gtk_container_add(area, GTK_WIDGET(pending->entry));
        gtk_widget_show(GTK_WIDGET(pending->entry));
    }
    if (opening.offerToStop) {
        pending->stop = GTK_TOGGLE_BUTTON(gtk_check_button_new_with_label(std::string(PageDialogs::stopLabel).c_str()));
        gtk_container_add(area, GTK_WIDGET(pending->stop));
        gtk_widget_show(GTK_WIDGET(pending->stop));
    }
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer state) {
                         const auto* shownFor = static_cast<PendingScriptDialog*>(state);
                         const bool ok = response == GTK_RESPONSE_OK;
                         const auto window = shownFor->window.lock();
                         switch (webkit_script_dialog_get_dialog_type(shownFor->dialog.get())) {
                             case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                                 // Leave: the page lets the close go on ("close"). Stay: the window stays, and a
                                 // later window.close() of the page is no answer to that close.
                                 if (window) {
                                     (*window)->leaveQuestionShown_ = false;
                                     if (!ok) (*window)->closeAsked_ = false;
                                 }
                                 webkit_script_dialog_confirm_set_confirmed(shownFor->dialog.get(), ok);
                                 break;
                             case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                                 webkit_script_dialog_confirm_set_confirmed(shownFor->dialog.get(), ok);
                                 break;
                             case WEBKIT_SCRIPT_DIALOG_PROMPT:
                                 if (ok)
                                     webkit_script_dialog_prompt_set_text(shownFor->dialog.get(),
                                                                          gtk_entry_get_text(shownFor->entry));
                                 break;
                             default:
                                 break;
                         }
                         if (window && webkit_script_dialog_get_dialog_type(shownFor->dialog.get()) !=
                                           WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
                             (*window)->pageDialogs_.closed(
                                 shownFor->origin, shownFor->stop && gtk_toggle_button_get_active(shownFor->stop),
                                 PageDialogs::Clock::now());
                         gtk_widget_destroy(GTK_WIDGET(shown));
                     }),
                     pending);
    // However the dialog goes (answered, or destroyed with its window), the page is let go exactly once.
    g_signal_connect_data(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer) {}), pending, finishScriptDialog,
                          static_cast<GConnectFlags>(0));
    gtk_widget_show(box);
    return TRUE;
}

}  // namespace kavora::shell::gtk
