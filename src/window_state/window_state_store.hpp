#pragma once
// Keeps each window's size, position and flags from one run to the next.
//
// The shell creates one store before any window exists (it reads the file then), tells it when a window is
// ready and what happens to it afterwards, and asks it to save when the run loop exits. Every failure is
// silent: the event calls return nothing, and the few that return a result may have it ignored.
// All calls are meant for the UI thread; the table is guarded all the same.

#include <atomic>
#include <expected>
#include <filesystem>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "window_state/saved_window_state.hpp"
#include "window_state/window.hpp"

namespace kavora::window_state {

// The state file of the application `identifier`: the user's roaming configuration folder, a folder named
// after the identifier, then ".window-state.json". The error says why the configuration folder is unknown.
std::expected<std::filesystem::path, std::string> stateFileFor(std::string_view identifier);

class WindowStateStore {
public:
    // Reads `file` into the table; a file that is missing, unreadable or invalid (or no file at all, when
    // its folder could not be found) leaves the table empty. `parts` selects what the event calls follow
    // and what is saved.
    explicit WindowStateStore(std::expected<std::filesystem::path, std::string> file,
                              WindowStateParts parts = WindowStateParts::All);
    WindowStateStore(const WindowStateStore&) = delete;
    WindowStateStore& operator=(const WindowStateStore&) = delete;

    // A window has been created: restores its saved state (or records its own state when nothing was saved,
    // and shows it) and starts following its events. Errors from the window are ignored.
    void onWindowReady(Window& window);
    // The user asked to close the window: its final state is taken into the table.
    void onCloseRequested(Window& window);
    // The window's outer position or inner size changed. Ignored while a restore runs, while the window is
    // minimized (moves and resizes) or maximized (resizes), and for sizes with a zero side.
    void onMoved(Window& window, PhysicalPosition position);
    void onResized(Window& window, PhysicalSize size);
    // The run loop exits: persistWindowStates with the store's parts.
    std::expected<void, std::string> persist(std::span<Window* const> openWindows);

    // Restores the saved state of `window` when the table holds a record for its label other than the
    // default record; otherwise records the window's own state under its label and shows and focuses it (if
    // the visible part is selected). The first failing window call ends it with that call's error; what was
    // done before it stays done.
    WindowResult<void> applySavedState(Window& window, WindowStateParts parts);

    // Refreshes `record` from the live window. Size and position are left alone while the window is
    // maximized or minimized, and a size with a zero side is never taken. The first failing query ends it
    // with its error; fields set before stay set.
    static WindowResult<void> readWindowState(const Window& window, SavedWindowState& record, WindowStateParts parts);

    // Refreshes the records of the windows still open, then writes the whole table to the file, creating
    // its folder if needed. The file is replaced as a whole or not at all. Errors: the folder is unknown, a
    // window query failed (then nothing is written), or the folder or file could not be written.
    std::expected<void, std::string> persistWindowStates(std::span<Window* const> openWindows, WindowStateParts parts);
    // Writes the table as the event calls left it, asking no window anything (for when the windows can no
    // longer answer). Errors as persistWindowStates, but for the window queries.
    std::expected<void, std::string> persistRecorded();

    // A copy of the table as it stands.
    WindowStateTable table() const;

private:
    bool tracked(std::string_view label) const;     // needs tableMutex_
    std::expected<void, std::string> writeTable();  // needs tableMutex_ and file_
    WindowResult<void> restore(Window& window, const SavedWindowState& saved, WindowStateParts parts);

    const std::expected<std::filesystem::path, std::string> file_;
    const WindowStateParts parts_;

    mutable std::mutex tableMutex_;
    WindowStateTable table_;
    std::vector<std::string> trackedLabels_;  // windows whose events are followed

    // Held by applySavedState from start to end. Window systems deliver the moves and resizes that a restore
    // causes on the thread that runs it, where std::mutex::try_lock is not allowed; so the event calls look
    // at `restoreInProgress_`, which is set while the mutex is held, instead of trying the mutex.
    std::mutex restoreMutex_;
    std::atomic<bool> restoreInProgress_{false};
};

}  // namespace kavora::window_state
