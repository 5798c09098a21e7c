#pragma once
// The remembered state of windows: one record per window label, and the selection of what is remembered.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kavora::window_state {

// Sizes and positions are physical pixels; positions are the outer (frame) corner in desktop coordinates.
struct SavedWindowState {
    std::uint32_t width = 0;  // inner (client-area) size
    std::uint32_t height = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t prev_x = 0;  // the position before the most recent recorded move; for a maximized window,
    std::int32_t prev_y = 0;  // where it stood before it was maximized
    bool maximized = false;
    bool visible = true;
    bool decorated = true;
    bool fullscreen = false;

    friend bool operator==(const SavedWindowState&, const SavedWindowState&) = default;
};

// A record equal to this one counts as nothing saved.
inline constexpr SavedWindowState defaultWindowState{};

// Which parts of the state are read or applied.
enum class WindowStateParts : std::uint8_t {
    None = 0,
    Size = 1,
    Position = 2,
    Maximized = 4,
    Visible = 8,
    Decorations = 16,
    Fullscreen = 32,
    All = 63,
};

constexpr WindowStateParts operator|(WindowStateParts a, WindowStateParts b) {
    return static_cast<WindowStateParts>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

// True when `parts` selects at least one of the parts in `any`.
constexpr bool includes(WindowStateParts parts, WindowStateParts any) {
    return (static_cast<std::uint8_t>(parts) & static_cast<std::uint8_t>(any)) != 0;
}

// Records by window label, in the order they were added (so a file read and written again keeps its order).
// Lookups take constant time, so that reading a file of many labels takes time in proportion to its size.
class WindowStateTable {
public:
    using Entry = std::pair<std::string, SavedWindowState>;

    SavedWindowState* find(std::string_view label);
    const SavedWindowState* find(std::string_view label) const;
    // Sets the record of `label`, adding it at the end when the label is new.
    void set(std::string_view label, const SavedWindowState& state);

    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

    friend bool operator==(const WindowStateTable&, const WindowStateTable&) = default;

private:
    struct LabelHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view label) const { return std::hash<std::string_view>{}(label); }
    };
    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t, LabelHash, std::equal_to<>> positions_;  // label -> entries_ index
};

}  // namespace kavora::window_state
