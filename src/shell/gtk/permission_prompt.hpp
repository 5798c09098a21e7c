#pragma once
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

namespace kavora::shell::gtk {

// Answers a page's permission request. Requests that people decide (camera, microphone, location,
// notifications, clipboard, storage access) get a native prompt naming the origin and the permission; closing
// the prompt denies. Requests that need no decision are answered directly.
void askPermission(GtkWindow* parent, WebKitPermissionRequest* request, const std::string& origin);

}  // namespace kavora::shell::gtk
