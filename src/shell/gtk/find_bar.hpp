#pragma once
// Find in page: a small bar at the top right of the window (Ctrl+F) with the text to find, the place of the
// current match among all ("2 of 5"), previous and next (Enter, Shift+Enter, F3, Ctrl+G), and Escape to close.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>

namespace kavora::shell::gtk {

class FindBar {
public:
    // Adds the (hidden) bar to `overlay`, over `view`.
    FindBar(GtkOverlay* overlay, WebKitWebView* view);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    // Shows the bar with its text selected, ready for typing.
    void open();
    // Moves to the next (+1) or previous (-1) match; opens the bar when it is closed.
    void step(int direction);
    void close();
    bool isOpen() const;

    struct Parts;

private:
    std::unique_ptr<Parts> parts_;
};

}  // namespace kavora::shell::gtk
