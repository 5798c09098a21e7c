// What a person does to a GTK window besides the page: keys, the mouse's back and forward buttons, zoom by
// keys and wheel, the context menu, printing; and the page's own dialogs (alert, confirm, prompt).

#include "shell/gtk/gtk_window.hpp"
#include "shell/zoom_steps.hpp"

namespace kavora::shell::gtk {
namespace {

void stepZoom(WebKitWebView* view, int direction) {
    webkit_web_view_set_zoom_level(view, nextZoomLevel(webkit_web_view_get_zoom_level(view), direction));
}

}  // namespace

// The keys a browser window answers to, which WebKitGTK leaves to its application. They come to the window
// before the page, as in a browser.
gboolean GtkShellWindow::onKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    WebKitWebView* view = self->webView_;
    if (!view) return FALSE;
    const guint modifiers = event->state & static_cast<guint>(gtk_accelerator_get_default_mod_mask());
    const bool ctrl = modifiers & GDK_CONTROL_MASK, shift = modifiers & GDK_SHIFT_MASK, alt = modifiers & GDK_MOD1_MASK;
    const bool plain = modifiers == 0, onlyCtrl = ctrl && !alt && !(modifiers & GDK_SUPER_MASK);
    const auto reload = [view](bool fresh) {
        fresh ? webkit_web_view_reload_bypass_cache(view) : webkit_web_view_reload(view);
        return TRUE;
    };
    const auto go = [view](int direction) {
        if (direction < 0 && webkit_web_view_can_go_back(view)) webkit_web_view_go_back(view);
        if (direction > 0 && webkit_web_view_can_go_forward(view)) webkit_web_view_go_forward(view);
        return TRUE;
    };
    switch (event->keyval) {
        case GDK_KEY_F5:
            if (plain || modifiers == GDK_SHIFT_MASK || modifiers == GDK_CONTROL_MASK) return reload(modifiers != 0);
            break;
        case GDK_KEY_r:
        case GDK_KEY_R:
            if (onlyCtrl) return reload(shift);
            break;
        case GDK_KEY_Left:
        case GDK_KEY_Right:
            if (modifiers == GDK_MOD1_MASK) return go(event->keyval == GDK_KEY_Left ? -1 : +1);
            break;
        case GDK_KEY_Back:
            return go(-1);
        case GDK_KEY_Forward:
            return go(+1);
        case GDK_KEY_f:
        case GDK_KEY_F:
            if (onlyCtrl && !shift) {
                self->findBar_->open();
                return TRUE;
            }
            break;
        case GDK_KEY_g:
        case GDK_KEY_G:
            if (onlyCtrl) {
                self->findBar_->step(shift ? -1 : +1);
                return TRUE;
            }
            break;
        case GDK_KEY_F3:
            if (plain || modifiers == GDK_SHIFT_MASK) {
                self->findBar_->step(shift ? -1 : +1);
                return TRUE;
            }
            break;
        case GDK_KEY_Escape:
            if (plain && self->findBar_->isOpen()) {
                self->findBar_->close();
                return TRUE;
            }
            break;
        case GDK_KEY_p:
        case GDK_KEY_P:
            if (onlyCtrl && !shift) {
                self->print();
                return TRUE;
            }
            break;
        default:
            break;
    }
    if (!self->spec_.config.zoomHotkeysEnabled || !onlyCtrl) return FALSE;
    switch (event->keyval) {
        case GDK_KEY_plus:
        case GDK_KEY_equal:
        case GDK_KEY_KP_Add:
            stepZoom(view, +1);
            return TRUE;
        case GDK_KEY_minus:
        case GDK_KEY_underscore:
        case GDK_KEY_KP_Subtract:
            stepZoom(view, -1);
            return TRUE;
        case GDK_KEY_0:
        case GDK_KEY_KP_0:
            webkit_web_view_set_zoom_level(view, defaultZoomLevel);
            return TRUE;
        default:
            return FALSE;
    }
}

// The mouse's back and forward buttons (X11 buttons 8 and 9).
gboolean GtkShellWindow::onButtonPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9) || !self->webView_) return FALSE;
    if (event->button == 8 && webkit_web_view_can_go_back(self->webView_)) webkit_web_view_go_back(self->webView_);
    if (event->button == 9 && webkit_web_view_can_go_forward(self->webView_))
        webkit_web_view_go_forward(self->webView_);
    return TRUE;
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

gboolean GtkShellWindow::onContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                       gpointer) {
    removeDeadContextMenuItems(menu);
    return FALSE;  // show what is left
}

void GtkShellWindow::print() {
    if (!webView_ || !window_) return;
    auto operation = support::adopt(webkit_print_operation_new(webView_));
    webkit_print_operation_run_dialog(operation.get(), window_);
}

gboolean GtkShellWindow::onScroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (!self->spec_.config.zoomHotkeysEnabled || !(event->state & GDK_CONTROL_MASK)) return FALSE;
    double dy = 0;
    if (event->direction == GDK_SCROLL_UP)
        dy = -1;
    else if (event->direction == GDK_SCROLL_DOWN)
        dy = 1;
    else if (event->direction == GDK_SCROLL_SMOOTH)
        dy = event->delta_y;
    if (dy == 0) return TRUE;
    stepZoom(self->webView_, dy < 0 ? +1 : -1);
    return TRUE;
}

namespace {

// A page's dialog while it is shown. The page waits (its script is stopped) until the dialog is closed; closing
// it without an answer is "Cancel" (confirm() is false, prompt() null).
struct PendingScriptDialog {
    support::UniquePtr<WebKitScriptDialog, webkit_script_dialog_unref> dialog;  // a reference of our own
    GtkEntry* entry = nullptr;                                                  // prompt() only
};

void finishScriptDialog(gpointer data, GClosure*) {
    std::unique_ptr<PendingScriptDialog> pending(static_cast<PendingScriptDialog*>(data));
    webkit_script_dialog_close(pending->dialog.get());
}

}  // namespace

// alert(), confirm(), prompt() and the question before leaving a page, as a modal dialog owned by the window. Its
// title names the page's origin: the words are the page's, not the shell's.
gboolean GtkShellWindow::onScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer data) {
    auto* self = static_cast<GtkShellWindow*>(data);
    if (!self->window_) return FALSE;
    const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
    const bool leaving = type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
    const std::string text =
        leaving ? "Leave this page? Changes you made may not be saved." : webkit_script_dialog_get_message(dialog);
    GtkWidget* box = gtk_message_dialog_new(
        self->window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
        text.c_str());
    const char* uri = webkit_web_view_get_uri(view);
    const auto page = url::parse(uri ? uri : "");
    const std::string origin = page && page->origin() != "null" ? page->origin() : self->spec_.config.title;
    gtk_window_set_title(GTK_WINDOW(box), origin.c_str());
    if (type != WEBKIT_SCRIPT_DIALOG_ALERT)
        gtk_dialog_add_button(GTK_DIALOG(box), leaving ? "_Stay" : "_Cancel", GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(box), leaving ? "_Leave" : "_OK", GTK_RESPONSE_OK);
    gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
    auto* pending = new PendingScriptDialog{decltype(PendingScriptDialog::dialog)(webkit_script_dialog_ref(dialog))};
    if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
        pending->entry = GTK_ENTRY(gtk_entry_new());
        gtk_entry_set_text(pending->entry, webkit_script_dialog_prompt_get_default_text(dialog));
        gtk_entry_set_activates_default(pending->entry, TRUE);
        gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
                          GTK_WIDGET(pending->entry));
        gtk_widget_show(GTK_WIDGET(pending->entry));
    }
    g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer state) {
                         const auto* shownFor = static_cast<PendingScriptDialog*>(state);
                         const bool ok = response == GTK_RESPONSE_OK;
                         switch (webkit_script_dialog_get_dialog_type(shownFor->dialog.get())) {
                             case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                             case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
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
