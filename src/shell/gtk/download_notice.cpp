#include "shell/gtk/download_notice.hpp"

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "log/log.hpp"
#include "shell/download_names.hpp"
#include "shell/gtk/gtk_backend.hpp"
#include "support/glib.hpp"

namespace kavora::shell::gtk {
namespace {

// One download followed; it lives as long as the download object.
struct Followed {
    std::weak_ptr<DownloadNotice::Widgets> notice;
    WebKitDownload* download = nullptr;
    std::filesystem::path file;  // the file reserved for it, once chosen
    std::string name;
    bool failed = false;
    bool cancelledByPerson = false;
    std::optional<SaveFailure> notSaved;  // its file could not be made
};

}  // namespace

struct DownloadNotice::Widgets {
    GtkWidget* box = nullptr;
    GtkLabel* label = nullptr;
    GtkProgressBar* progress = nullptr;
    GtkWidget* showInFolder = nullptr;
    GtkWidget* cancel = nullptr;
    guint hideSource = 0;
    std::filesystem::path file;  // of the download shown
    bool destroyed = false;      // with its window, which may go before the downloads end
    Followed* shown = nullptr;   // the download shown, while it runs
    // The downloads that have not ended.
    std::vector<Followed*> running;
};

namespace {

// An empty HOME counts as unset.
std::filesystem::path homeFolder() {
    const char* home = g_getenv("HOME");
    return home && *home ? home : g_get_home_dir();
}

void hideLater(DownloadNotice::Widgets& w, guint seconds) {
    // One timer at most: a new call restarts the wait instead of leaving an older timer to hide
    // the notice early.
    if (w.hideSource) g_source_remove(w.hideSource);
    w.hideSource = g_timeout_add_seconds(
        seconds,
        +[](gpointer data) -> gboolean {
            auto* widgets = static_cast<DownloadNotice::Widgets*>(data);
            // Returning G_SOURCE_REMOVE ends the source, so its id is forgotten here; otherwise a
            // later g_source_remove would be given an id that no longer exists.
            widgets->hideSource = 0;
            if (!widgets->destroyed) gtk_widget_hide(widgets->box);
            return G_SOURCE_REMOVE;
        },
        &w);
}

// Shows `text` for the download of `followed`, unless a later download has taken the notice over.
std::shared_ptr<DownloadNotice::Widgets> noticeFor(const Followed& followed) {
    auto w = followed.notice.lock();
    return w && !w->destroyed && w->file == followed.file ? w : nullptr;
}

void showInFolder(const std::filesystem::path& file) {
    // The file manager shows the folder with the file selected; where there is none that offers this, the folder
    // opens with the default application for folders.
    support::GCharPtr uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    support::GCharPtr folderUri(g_filename_to_uri(file.parent_path().c_str(), nullptr, nullptr));
    if (!uri || !folderUri) return;
    const auto bus = support::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    const auto openFolder = [](const char* folder) { g_app_info_launch_default_for_uri(folder, nullptr, nullptr); };
    if (!bus) return openFolder(folderUri.get());
    // "^as" in the format reads a null-terminated array, hence the closing nullptr; the last "s"
    // is the startup id, left empty.
    const gchar* items[] = {uri.get(), nullptr};
    // The call does not block the window. Any error, including no answer within 3000 ms, leads to
    // the fallback in the callback.
    g_dbus_connection_call(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes back the folder URI that release() handed over below, so it is freed whether
            // or not the call succeeded.
            support::GCharPtr folder(static_cast<gchar*>(data));
            GError* rawError = nullptr;
            const support::GVariantPtr reply(
                g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &rawError));
            const support::GErrorPtr error(rawError);
            if (error) g_app_info_launch_default_for_uri(folder.get(), nullptr, nullptr);
        },
        folderUri.release());
}

// Shows the notice for `followed`, which takes it over from any earlier download.
void takeOver(DownloadNotice::Widgets& w, Followed& followed) {
    if (w.hideSource) g_source_remove(std::exchange(w.hideSource, 0));
    w.file = followed.file;
    w.shown = &followed;
    gtk_widget_hide(w.showInFolder);
    gtk_widget_show(w.box);
}

gboolean decideDestination(WebKitDownload* download, gchar* suggested, gpointer data) {
    auto* followed = static_cast<Followed*>(data);
    const std::filesystem::path folder = userDownloadFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The file is made here, under a name nobody holds, before the engine writes: downloads that start together
    // each get their own, and a file that appears meanwhile is never replaced.
    auto reserved = reserveDownloadPath(folder, suggested ? suggested : "");
    if (!reserved) {
        followed->name = safeDownloadName(suggested ? suggested : "");
        followed->file = folder / followed->name;  // only for the notice's text: not ours, never removed
        followed->notSaved = saveFailureOf(reserved.error());
        webkit_download_cancel(download);
        return TRUE;
    }
    followed->file = std::move(*reserved);
    followed->name = followed->file.filename().string();
    // The engine writes into the file reserved for it.
    webkit_download_set_allow_overwrite(download, TRUE);
    support::GCharPtr uri(g_filename_to_uri(followed->file.c_str(), nullptr, nullptr));
    webkit_download_set_destination(download, uri ? uri.get() : "");
    if (auto w = followed->notice.lock(); w && !w->destroyed) {
        takeOver(*w, *followed);
        gtk_label_set_text(w->label, downloadProgressText(followed->name, std::nullopt).c_str());
        gtk_progress_bar_set_fraction(w->progress, 0);
        gtk_widget_show(GTK_WIDGET(w->progress));
        gtk_widget_show(w->cancel);
    }
    return TRUE;
}

void onProgress(WebKitDownload* download, GParamSpec*, gpointer data) {
    auto* followed = static_cast<Followed*>(data);
    const auto w = noticeFor(*followed);
    // After a failure the text must stay, so late progress does not overwrite it.
    if (!w || followed->failed) return;
    const double fraction = webkit_download_get_estimated_progress(download);
    gtk_progress_bar_set_fraction(w->progress, fraction);
    gtk_label_set_text(w->label, downloadProgressText(followed->name, fraction).c_str());
}

// The download has ended, one way or the other.
void ended(Followed& followed) {
    if (auto w = followed.notice.lock()) {
        std::erase(w->running, &followed);
        if (w->shown == &followed) {
            w->shown = nullptr;
            if (!w->destroyed) gtk_widget_hide(w->cancel);
        }
    }
}

// Whether a download could not be written for want of room. The engine's error carries the system's text of the
// reason (no code); the disk's free space is the other witness, unless the engine has already removed its piece.
bool diskFull(const GError* error, const std::filesystem::path& file) {
    if (error && error->message)
        for (const int reason : {ENOSPC, EDQUOT, EFBIG})
            if (std::string_view(error->message).find(g_strerror(reason)) != std::string_view::npos) return true;
    constexpr std::uintmax_t nearlyNothing = 64 * 1024;
    std::error_code failed;
    const auto space = std::filesystem::space(file.parent_path(), failed);
    return !failed && space.available < nearlyNothing;
}

void onFailed(WebKitDownload*, GError* error, gpointer data) {
    auto* followed = static_cast<Followed*>(data);
    if (followed->failed) return;
    followed->failed = true;
    const std::string name = followed->name.empty() ? "the file" : followed->name;
    const bool cancelled =
        error && error->domain == WEBKIT_DOWNLOAD_ERROR && error->code == WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER;
    std::optional<SaveFailure> notSaved = followed->notSaved;
    if (!notSaved && error && error->domain == WEBKIT_DOWNLOAD_ERROR &&
        error->code == WEBKIT_DOWNLOAD_ERROR_DESTINATION)
        notSaved = diskFull(error, followed->file) ? SaveFailure::DiskFull : SaveFailure::NotWritable;
    // Whatever arrived is no file of the person's: the name was reserved for this download, nobody else's.
    if (!followed->notSaved && !followed->file.empty()) {
        std::error_code ignored;
        std::filesystem::remove(followed->file, ignored);
    }
    std::string text;
    if (notSaved)
        text = downloadNotSavedText(name, *notSaved, followed->file.parent_path(), homeFolder());
    else if (cancelled && followed->cancelledByPerson)
        text = downloadCancelledText(name);
    else
        text = downloadFailedText(name, error ? error->message : "");
    // The notice shows the latest download only: every failure but the person's own Cancel is in the log too.
    if (!(cancelled && !notSaved)) logLine(text);
    const bool shown = noticeFor(*followed) != nullptr || (followed->notSaved && !followed->notice.expired());
    ended(*followed);
    auto w = followed->notice.lock();
    if (!w || w->destroyed || !shown) return;
    if (followed->notSaved) takeOver(*w, *followed);
    gtk_label_set_text(w->label, text.c_str());
    gtk_widget_hide(GTK_WIDGET(w->progress));
    if (cancelled && !notSaved) hideLater(*w, 5);
}

void onFinished(WebKitDownload* download, gpointer data) {
    auto* followed = static_cast<Followed*>(data);
    if (followed->failed) return ended(*followed);
    // A connection that closes early ends a download as if it were whole; the length the server announced
    // tells. The piece is removed: it is not the file, and its name was a free one, nobody else's.
    WebKitURIResponse* response = webkit_download_get_response(download);
    const guint64 announced = response ? webkit_uri_response_get_content_length(response) : 0;
    if (announced > 0 && webkit_download_get_received_data_length(download) < announced) {
        const support::GErrorPtr cut(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT,
                                                         "the connection ended before the whole file had arrived"));
        onFailed(download, cut.get(), data);
        return;
    }
    ended(*followed);
    std::error_code ignored;
    std::filesystem::permissions(followed->file, static_cast<std::filesystem::perms>(personsFileMode()), ignored);
    const auto w = noticeFor(*followed);
    if (!w) return;
    gtk_label_set_text(w->label, downloadSavedText(followed->name, followed->file.parent_path(), homeFolder()).c_str());
    gtk_widget_hide(GTK_WIDGET(w->progress));
    gtk_widget_show(w->showInFolder);
    hideLater(*w, 20);
}

}  // namespace

// The folder comes from user-dirs.dirs in the configuration folder, or is Downloads in the home
// folder when that file is unreadable or names no usable one. It is read again on each call, so a
// changed setting applies to the next download.
std::filesystem::path userDownloadFolder() {
    const std::filesystem::path home = homeFolder();
    const char* configHome = g_getenv("XDG_CONFIG_HOME");
    const std::filesystem::path config =
        configHome && *configHome ? std::filesystem::path(configHome) : home / ".config";
    gchar* text = nullptr;
    gsize length = 0;
    if (g_file_get_contents((config / "user-dirs.dirs").c_str(), &text, &length, nullptr)) {
        // Frees the text on both ways out of this block; the parsed path is a copy and does not
        // refer to it.
        const support::GCharPtr owned(text);
        if (auto folder = downloadFolderFromUserDirs(std::string_view(text, length), home)) return *folder;
    }
    return home / "Downloads";
}

DownloadNotice::DownloadNotice(GtkOverlay* overlay) : widgets_(std::make_shared<Widgets>()) {
    Widgets& w = *widgets_;
    w.box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_style_context_add_class(gtk_widget_get_style_context(w.box), "app-notification");
    gtk_widget_set_halign(w.box, GTK_ALIGN_CENTER);
    gtk_widget_set_valign(w.box, GTK_ALIGN_END);
    gtk_widget_set_margin_bottom(w.box, 16);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    w.label = GTK_LABEL(gtk_label_new(""));
    gtk_label_set_ellipsize(w.label, PANGO_ELLIPSIZE_MIDDLE);
    gtk_label_set_max_width_chars(w.label, 60);
    w.progress = GTK_PROGRESS_BAR(gtk_progress_bar_new());
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(w.label), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(w.progress), FALSE, FALSE, 0);
    gtk_widget_set_valign(column, GTK_ALIGN_CENTER);
    w.showInFolder = gtk_button_new_with_mnemonic("_Show in folder");
    g_signal_connect(w.showInFolder, "clicked",
                     G_CALLBACK(+[](GtkButton*, gpointer data) { showInFolder(static_cast<Widgets*>(data)->file); }),
                     &w);
    w.cancel = gtk_button_new_with_mnemonic("_Cancel");
    gtk_widget_set_tooltip_text(w.cancel, "Stop this download and remove what has arrived");
    g_signal_connect(w.cancel, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                         auto* widgets = static_cast<Widgets*>(data);
                         if (Followed* followed = widgets->shown) {
                             followed->cancelledByPerson = true;
                             webkit_download_cancel(followed->download);
                         }
                     }),
                     &w);
    GtkWidget* close = gtk_button_new_from_icon_name("window-close-symbolic", GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(close, "Close");
    gtk_button_set_relief(GTK_BUTTON(close), GTK_RELIEF_NONE);
    g_signal_connect_swapped(close, "clicked", G_CALLBACK(gtk_widget_hide), w.box);
    gtk_box_pack_start(GTK_BOX(w.box), column, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(w.box), w.showInFolder, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(w.box), w.cancel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(w.box), close, FALSE, FALSE, 0);
    gtk_widget_show_all(w.box);
    gtk_widget_hide(w.box);
    gtk_widget_set_no_show_all(w.box, TRUE);
    gtk_overlay_add_overlay(overlay, w.box);
    g_signal_connect_swapped(w.box, "destroy", G_CALLBACK(+[](Widgets* widgets) { widgets->destroyed = true; }), &w);
}

DownloadNotice::~DownloadNotice() {
    // The timer callback holds a plain pointer to the widgets, so it must not fire after they are
    // freed.
    if (widgets_->hideSource) g_source_remove(widgets_->hideSource);
}

void DownloadNotice::follow(WebKitDownload* download) {
    auto* followed = new Followed{widgets_, download, {}, {}, false, false, std::nullopt};
    widgets_->running.push_back(followed);
    g_signal_connect(download, "decide-destination", G_CALLBACK(decideDestination), followed);
    g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(onProgress), followed);
    g_signal_connect(download, "failed", G_CALLBACK(onFailed), followed);
    g_signal_connect(download, "finished", G_CALLBACK(onFinished), followed);
    g_object_weak_ref(
        G_OBJECT(download),
        +[](gpointer data, GObject*) {
            const std::unique_ptr<Followed> owned(static_cast<Followed*>(data));
            ended(*owned);
        },
        followed);
}

std::vector<std::string> DownloadNotice::unfinished() const {
    std::vector<std::string> names;
    for (const Followed* followed : widgets_->running)
        names.push_back(followed->name.empty() ? "a file" : followed->name);
    return names;
}

void DownloadNotice::stopAll() {
    // Cancelling reports the failure at once, which takes the download off the list: go over a copy.
    const auto running = widgets_->running;
    for (const Followed* followed : running) webkit_download_cancel(followed->download);
}

}  // namespace kavora::shell::gtk
