/*
 * Answers a web page's permission request, either at once or through a modal question to the
 * person. The request's type is first turned into a phrase; an empty phrase means no dialog, and a
 * flag beside it picks allow or deny. Otherwise the function returns while the dialog is still
 * open, and the answer is given later from the dialog's response handler, which holds its own
 * reference to the request until then.
 */
#include "shell/gtk/permission_prompt.hpp"

namespace kavora::shell::gtk {
namespace {

// What the page asks for, in words for the prompt; empty when the request is answered without a prompt.
std::string describe(WebKitPermissionRequest* request, bool& allowWithoutPrompt) {
    // Cleared first, so an unrecognised request type ends in a denial whatever the caller passed
    // in.
    allowWithoutPrompt = false;
    if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Tested before the audio and video flags, because the wording below knows only camera and
        // microphone and would misname a screen request.
        if (webkit_user_media_permission_is_for_display_device(media)) return "share your screen";
        const bool audio = webkit_user_media_permission_is_for_audio_device(media);
        const bool video = webkit_user_media_permission_is_for_video_device(media);
        if (audio && video) return "use your camera and microphone";
        return video ? "use your camera" : "use your microphone";
    }
    if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return "know your location";
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return "show notifications";
    if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return "see text and images copied to the clipboard";
    if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) return "use its cookies and site data here";
    if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) {
        allowWithoutPrompt = true;  // the page keeps the pointer until Escape, as in a browser
        return {};
    }
    return {};  // device lists, media plug-ins, media keys: denied
}

}  // namespace

void askPermission(GtkWindow* parent, WebKitPermissionRequest* request, const std::string& origin) {
    bool allowWithoutPrompt = false;
    const std::string wish = describe(request, allowWithoutPrompt);
    if (wish.empty()) {
        if (allowWithoutPrompt) webkit_permission_request_allow(request);
        else webkit_permission_request_deny(request);
        return;
    }
    // The origin goes in as an argument of the format, so a percent sign in it is printed and not
    // interpreted.
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s wants to %s",
                                               origin.c_str(), wish.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Permission request");
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "_Block", GTK_RESPONSE_REJECT, "_Allow", GTK_RESPONSE_ACCEPT, nullptr);
    // Enter pressed without choosing a button blocks, so granting takes a deliberate step.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    // Showing the dialog does not wait for an answer, so this reference keeps the request alive
    // after the return; the handler's unref balances it.
    g_object_ref(request);
    // The lambda captures nothing, as a C callback requires, and gets the request through the user
    // data pointer.
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* self, gint response, gpointer data) {
                         auto* pending = WEBKIT_PERMISSION_REQUEST(data);
                         if (response == GTK_RESPONSE_ACCEPT) webkit_permission_request_allow(pending);
                         else webkit_permission_request_deny(pending);  // Block, Escape or the close button
                         g_object_unref(pending);
                         gtk_widget_destroy(GTK_WIDGET(self));
                     }),
                     request);
    gtk_widget_show(dialog);
}

}  // namespace kavora::shell::gtk
