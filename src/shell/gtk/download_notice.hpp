#pragma once
// The small notice at the bottom of a window about the downloads its pages start: the progress of a long one,
// where a finished file went (with "Show in folder"), or why one failed. It shows the latest download.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kavora::shell::gtk {

// The user's download folder: XDG_DOWNLOAD_DIR of the user-dirs file ($XDG_CONFIG_HOME, else ~/.config), read
// at each call, else ~/Downloads.
std::filesystem::path userDownloadFolder();

class DownloadNotice {
public:
    // Adds the (hidden) notice to `overlay`, over the window's webview.
    explicit DownloadNotice(GtkOverlay* overlay);
    ~DownloadNotice();
    DownloadNotice(const DownloadNotice&) = delete;
    DownloadNotice& operator=(const DownloadNotice&) = delete;

    // Takes over a download of the window: saves it under a free name in the download folder (never over an
    // existing file) and reports on it.
    void follow(WebKitDownload* download);
    // The names of the downloads that have not ended yet ("a file" where the name is not known yet).
    std::vector<std::string> unfinished() const;
    // Stops them: each fails as stopped, which the notice shows, and WebKit removes what had arrived.
    void stopAll();

    struct Widgets;

private:
    std::shared_ptr<Widgets> widgets_;
};

}  // namespace kavora::shell::gtk
