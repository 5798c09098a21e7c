// bench-floor: the least a program can do to show a page with the system webview: one GTK window holding one
// WebKitWebView with its default settings, loading one URL. The benchmarks measure the shell against it, so what
// the shell adds on top of the engine shows as a ratio.
//
// usage: bench-floor [--no-acceleration] URL
//   --no-acceleration  composite on the CPU (WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER), as the shell does where
//                      the machine has no GPU render node
// Ends when its window is closed, or on SIGTERM.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    bool accelerated = true;
    const char* url = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-acceleration") == 0)
            accelerated = false;
        else
            url = argv[i];
    }
    if (!url) {
        std::fprintf(stderr, "usage: bench-floor [--no-acceleration] URL\n");
        return 2;
    }
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);  // the shell's window
    GtkWidget* view = webkit_web_view_new();
    if (!accelerated)
        webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
