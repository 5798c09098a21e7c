#include "window_state/saved_window_state.hpp"

#include <algorithm>

namespace kavora::window_state {

SavedWindowState* WindowStateTable::find(std::string_view label) {
    const auto it = std::ranges::find(entries_, label, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

const SavedWindowState* WindowStateTable::find(std::string_view label) const {
    const auto it = std::ranges::find(entries_, label, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

void WindowStateTable::set(std::string_view label, const SavedWindowState& state) {
    if (SavedWindowState* existing = find(label))
        *existing = state;
    else
        entries_.emplace_back(std::string(label), state);
}

}  // namespace kavora::window_state
