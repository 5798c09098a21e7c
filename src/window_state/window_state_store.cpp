/*
 * Applies saved records to windows as they appear, follows their moves and resizes, and writes the
 * records back to disk. The constructor fills the table from the file; onWindowReady then restores
 * or creates a window's record and adds its label to the tracked list, and until then move, resize
 * and close events for that label are dropped. Moves and resizes edit the record directly, while
 * closing and persistWindowStates ask the live window again through readWindowState. A restore
 * holds restoreMutex_, then tableMutex_, while it calls the window, so onMoved and onResized test
 * restoreInProgress_ before they lock.
 */
#include "window_state/window_state_store.hpp"

#include <algorithm>
#include <system_error>
#include <tuple>

#include "platform/atomic_file.hpp"
#include "platform/known_folders.hpp"
#include "window_state/state_file.hpp"

namespace kavora::window_state {

using enum WindowStateParts;

namespace {

constexpr bool hasArea(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0;
}

// True when a monitor contains a corner of the rectangle at (x, y) of width by height. Monitors are
// half-open: the pixel just past the right or bottom edge belongs to the next one.
bool touchesAnyMonitor(const std::vector<Monitor>& monitors, const SavedWindowState& rect) {
    // 64-bit sums, because x plus an unsigned 32-bit width can exceed the 32-bit range. With one
    // monitor 1920 wide at 0, a window saved at x 1920 with width 800 has its corners at 1920 and
    // 2720; neither is below 1920, so the result is false.
    const std::int64_t left = rect.x, top = rect.y;
    const std::int64_t right = left + rect.width, bottom = top + rect.height;
    const std::int64_t corners[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    return std::ranges::any_of(monitors, [&](const Monitor& monitor) {
        const std::int64_t mx = monitor.position.x, my = monitor.position.y;
        return std::ranges::any_of(corners, [&](const std::int64_t* corner) {
            return mx <= corner[0] && corner[0] < mx + monitor.size.width && my <= corner[1] &&
                   corner[1] < my + monitor.size.height;
        });
    });
}

// Sets a flag for as long as it lives.
class FlagScope {
public:
    // Scopes must not overlap on one flag, since the first to end clears it for both;
    // applySavedState ensures this by holding restoreMutex_ around the scope. The destructor
    // clears the flag on early error returns too.
    explicit FlagScope(std::atomic<bool>& flag) : flag_(flag) { flag_.store(true); }
    ~FlagScope() { flag_.store(false); }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    std::atomic<bool>& flag_;
};

// A failed query counts as false, so onMoved and onResized still record an event when the window
// cannot tell its state.
bool trueOrFailed(const WindowResult<bool>& answer) {
    return answer.value_or(false);
}

// Copies one flag of the window into `field` when `part` is selected.
WindowResult<void> readFlag(const Window& window, WindowStateParts parts, WindowStateParts part,
                            WindowResult<bool> (Window::*query)() const, bool& field) {
    // An unselected part is a success that leaves `field` as it was, without asking the window.
    if (!includes(parts, part)) return {};
    const auto answer = (window.*query)();
    if (!answer) return std::unexpected(answer.error());
    field = *answer;
    return {};
}

// Reads the inner size (when it has an area) and the outer position, as far as `parts` asks for them.
WindowResult<void> readGeometry(const Window& window, WindowStateParts parts, SavedWindowState& record) {
    if (includes(parts, Size)) {
        const auto size = window.innerSize();
        if (!size) return std::unexpected(size.error());
        // A size without area keeps the recorded width and height, and the position is still read.
        // A failed size query, in contrast, ends the call before the position.
        if (hasArea(size->width, size->height)) {
            record.width = size->width;
            record.height = size->height;
        }
    }
    if (includes(parts, Position)) {
        const auto position = window.outerPosition();
        if (!position) return std::unexpected(position.error());
        record.x = position->x;
        record.y = position->y;
    }
    return {};
}

WindowResult<void> showAndFocus(Window& window) {
    if (auto shown = window.show(); !shown) return shown;
    return window.setFocus();
}

}  // namespace

// Only builds the path; the folder itself is created by writeTable when there is something to
// save.
std::expected<std::filesystem::path, std::string> stateFileFor(std::string_view identifier) {
    auto folder = platform::roamingConfigFolder();
    if (!folder) return std::unexpected(folder.error());
    // The identifier is UTF-8; a path made from plain chars would read it in the Windows ANSI code page.
    return *folder / std::u8string(identifier.begin(), identifier.end()) / stateFileName;
}

WindowStateStore::WindowStateStore(std::expected<std::filesystem::path, std::string> file, WindowStateParts parts)
    : file_(std::move(file)), parts_(parts) {
    // Reads through file_, since the parameter has been moved from. When file_ holds an error, the
    // table stays empty and the error is kept for the persist calls to return.
    if (file_) table_ = readStateFileAt(*file_).value_or(WindowStateTable{});
}

void WindowStateStore::onWindowReady(Window& window) {
    (void)applySavedState(window, parts_);
    // Locked only after applySavedState has returned: that call takes tableMutex_ itself, and a
    // std::mutex cannot be locked twice by one thread.
    const std::lock_guard lock(tableMutex_);
    std::string label = window.label();
    // applySavedState leaves no record when a query fails on a window with nothing saved. The
    // default record gives later events something to update, and a later applySavedState still
    // treats it as nothing saved.
    if (table_.find(label) == nullptr) table_.set(label, defaultWindowState);
    if (!tracked(label)) trackedLabels_.push_back(std::move(label));
}

void WindowStateStore::onCloseRequested(Window& window) {
    const std::lock_guard lock(tableMutex_);
    const std::string& label = window.label();
    if (!tracked(label)) return;
    if (SavedWindowState* record = table_.find(label)) (void)readWindowState(window, *record, parts_);
}

void WindowStateStore::onMoved(Window& window, PhysicalPosition position) {
    // The flag must be tested before tableMutex_ is taken: a move caused by a restore can arrive
    // on the restoring thread, which already holds that mutex.
    if (!includes(parts_, Position) || restoreInProgress_.load()) return;
    // A minimized window is parked off-screen by some systems; that is not where the user left it.
    if (trueOrFailed(window.isMinimized())) return;
    const std::lock_guard lock(tableMutex_);
    const std::string& label = window.label();
    SavedWindowState* record = tracked(label) ? table_.find(label) : nullptr;
    // A report of the position already recorded is no move: taking it would overwrite prev_x/prev_y, which
    // for a maximized window must keep where it stood before.
    if (record == nullptr || (record->x == position.x && record->y == position.y)) return;
    // Moves are taken while maximized too, so the old place is kept here. A window at (100, 100)
    // that maximizes to (0, 0) gets prev (100, 100) and x, y (0, 0); restore then uses prev for a
    // record marked maximized.
    record->prev_x = record->x;
    record->prev_y = record->y;
    record->x = position.x;
    record->y = position.y;
}

void WindowStateStore::onResized(Window& window, PhysicalSize size) {
    if (!includes(parts_, Size) || restoreInProgress_.load()) return;
    // A size with no area would restore as an invisible window.
    if (!hasArea(size.width, size.height)) return;
    // Dropping these sizes keeps the last normal width and height, so the record needs no previous
    // size as it does a previous position.
    if (trueOrFailed(window.isMaximized()) || trueOrFailed(window.isMinimized())) return;
    const std::lock_guard lock(tableMutex_);
    const std::string& label = window.label();
    SavedWindowState* record = tracked(label) ? table_.find(label) : nullptr;
    if (record == nullptr) return;
    record->width = size.width;
    record->height = size.height;
}

std::expected<void, std::string> WindowStateStore::persist(std::span<Window* const> openWindows) {
    return persistWindowStates(openWindows, parts_);
}

WindowResult<void> WindowStateStore::applySavedState(Window& window, WindowStateParts parts) {
    const std::lock_guard restoring(restoreMutex_);
    // Declared after the restoreMutex_ lock, so it is destroyed first: the flag is cleared while
    // the mutex is still held and cannot wipe out the flag of the next restore.
    const FlagScope inProgress(restoreInProgress_);
    const std::lock_guard lock(tableMutex_);
    const std::string label = window.label();
    // `record` points into table_, so tableMutex_ stays held for the whole of restore.
    if (const SavedWindowState* record = table_.find(label); record != nullptr && *record != defaultWindowState)
        return restore(window, *record, parts);

    // Nothing saved: remember the window as it was created.
    SavedWindowState created;
    // Everything is read into a local record first, so a failing query leaves the table unchanged.
    // Parts not selected keep the initial values of SavedWindowState.
    if (auto read = readGeometry(window, parts, created); !read) return read;
    for (auto [part, query, field] : {std::tuple{Maximized, &Window::isMaximized, &created.maximized},
                                      std::tuple{Visible, &Window::isVisible, &created.visible},
                                      std::tuple{Decorations, &Window::isDecorated, &created.decorated},
                                      std::tuple{Fullscreen, &Window::isFullscreen, &created.fullscreen}})
        if (auto read = readFlag(window, parts, part, query, *field); !read) return read;
    table_.set(label, created);

    // The visible flag was read before this point, so it records how the window was created, not
    // the effect of showing it here.
    if (!includes(parts, Visible)) return {};
    return showAndFocus(window);
}

// Needs tableMutex_ held, as `saved` refers into the table. Decorations, place and size are set
// before maximizing and fullscreen, and showing comes last, so the window appears already
// arranged. The first error skips all later steps, showing included.
WindowResult<void> WindowStateStore::restore(Window& window, const SavedWindowState& saved, WindowStateParts parts) {
    if (includes(parts, Decorations))
        if (auto done = window.setDecorations(saved.decorated); !done) return done;
    if (includes(parts, Position)) {
        const auto monitors = window.monitors();
        if (!monitors) return std::unexpected(monitors.error());
        // On a display that is gone the window keeps the place it was created at.
        if (touchesAnyMonitor(*monitors, saved)) {
            const PhysicalPosition position =
                saved.maximized ? PhysicalPosition{saved.prev_x, saved.prev_y} : PhysicalPosition{saved.x, saved.y};
            if (auto done = window.setOuterPosition(position); !done) return done;
        }
    }
    if (includes(parts, Size) && hasArea(saved.width, saved.height))
        if (auto done = window.setInnerSize({saved.width, saved.height}); !done) return done;
    // A false flag makes no call and leaves the window as created, whereas setFullscreen below is
    // called with either value.
    if (includes(parts, Maximized) && saved.maximized)
        if (auto done = window.maximize(); !done) return done;
    if (includes(parts, Fullscreen))
        if (auto done = window.setFullscreen(saved.fullscreen); !done) return done;
    if (includes(parts, Visible) && saved.visible) return showAndFocus(window);
    return {};
}

WindowResult<void> WindowStateStore::readWindowState(const Window& window, SavedWindowState& record,
                                                     WindowStateParts parts) {
    bool maximized = false, minimized = false;
    // Asked even when only size or position is selected, because the answer decides whether the
    // geometry may be read. Both state queries come before the first write, so if either fails the
    // record is untouched.
    if (includes(parts, Size | Position | Maximized)) {
        const auto answer = window.isMaximized();
        if (!answer) return std::unexpected(answer.error());
        maximized = *answer;
    }
    if (includes(parts, Size | Position)) {
        const auto answer = window.isMinimized();
        if (!answer) return std::unexpected(answer.error());
        minimized = *answer;
    }
    if (includes(parts, Maximized)) record.maximized = maximized;
    for (auto [part, query, field] : {std::tuple{Fullscreen, &Window::isFullscreen, &record.fullscreen},
                                      std::tuple{Decorations, &Window::isDecorated, &record.decorated},
                                      std::tuple{Visible, &Window::isVisible, &record.visible}})
        if (auto read = readFlag(window, parts, part, query, *field); !read) return read;

    // A maximized or minimized window's geometry is not the one to come back to.
    if (maximized || minimized) return {};
    return readGeometry(window, parts, record);
}

std::expected<void, std::string> WindowStateStore::persistWindowStates(std::span<Window* const> openWindows,
                                                                       WindowStateParts parts) {
    if (!file_) return std::unexpected(file_.error());
    const std::lock_guard lock(tableMutex_);
    // Windows without a record are skipped, and records of windows no longer open stay in the
    // table and are written too. If a query fails, nothing is written, but the records already
    // refreshed keep their new values.
    for (Window* window : openWindows) {
        if (window == nullptr) continue;
        if (SavedWindowState* record = table_.find(window->label()))
            if (auto read = readWindowState(*window, *record, parts); !read)
                return std::unexpected(read.error().message);
    }
    return writeTable();
}

std::expected<void, std::string> WindowStateStore::persistRecorded() {
    if (!file_) return std::unexpected(file_.error());
    const std::lock_guard lock(tableMutex_);
    return writeTable();
}

std::expected<void, std::string> WindowStateStore::writeTable() {
    // A bare file name has an empty parent path, so there is no folder to create. A folder that
    // already exists is not an error.
    if (const auto folder = file_->parent_path(); !folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            const std::u8string name = folder.u8string();  // string() would fail for names outside the ANSI code page
            return std::unexpected("could not create " + std::string(name.begin(), name.end()) + ": " +
                                   error.message());
        }
    }
    return platform::writeFileAtomically(*file_, writeStateFile(table_));
}

WindowStateTable WindowStateStore::table() const {
    // The copy is made before the lock is released, so the caller can read it while events go on
    // changing the table.
    const std::lock_guard lock(tableMutex_);
    return table_;
}

// Having a record is not enough: one loaded from the file stays untracked until onWindowReady has
// seen its window, which protects it from events that arrive earlier.
bool WindowStateStore::tracked(std::string_view label) const {
    return std::ranges::find(trackedLabels_, label) != trackedLabels_.end();
}

}  // namespace kavora::window_state
