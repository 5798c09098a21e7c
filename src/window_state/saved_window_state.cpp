/*
 * Keeps window records in a vector in insertion order and finds them through a map from label to
 * index, which stays valid when the vector grows.
 */
#include "window_state/saved_window_state.hpp"

namespace kavora::window_state {

SavedWindowState* WindowStateTable::find(std::string_view label) {
    const auto it = positions_.find(label);
    return it == positions_.end() ? nullptr : &entries_[it->second].second;
}

const SavedWindowState* WindowStateTable::find(std::string_view label) const {
    const auto it = positions_.find(label);
    return it == positions_.end() ? nullptr : &entries_[it->second].second;
}

void WindowStateTable::set(std::string_view label, const SavedWindowState& state) {
    if (SavedWindowState* existing = find(label)) {
        *existing = state;
        return;
    }
    // The size before the append is the new entry's index. Appending may move the entries, which
    // invalidates pointers obtained from find.
    positions_.emplace(label, entries_.size());
    entries_.emplace_back(std::string(label), state);
}

}  // namespace kavora::window_state
