#pragma once
// The keys a browser window answers to, as one table for every engine that leaves them to its application.

#include <optional>

namespace kavora::shell {

// A key as the window shell names it; a backend maps its toolkit's key codes to these.
enum class Key {
    F3,
    F5,
    R,
    F,
    G,
    P,
    Left,
    Right,
    Escape,
    Plus,   // "+" and "=" (one key on most layouts), the keypad's plus
    Minus,  // "-" and "_", the keypad's minus
    Zero,   // "0" and the keypad's 0
    BrowserBack,
    BrowserForward,  // the keyboard's and the mouse's own back and forward buttons
    Other,
};

struct KeyChord {
    Key key = Key::Other;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
};

enum class Command {
    Reload,
    ReloadBypassingCache,
    Back,
    Forward,
    OpenFind,
    FindNext,
    FindPrevious,
    CloseFind,
    Print,
    ZoomIn,
    ZoomOut,
    ZoomReset,
};

// The command of a chord, or none. Zoom chords count only with `zoomKeys`; Escape closes the find bar only while
// one is open (`findOpen`), so that the page gets it otherwise.
std::optional<Command> commandFor(const KeyChord& chord, bool zoomKeys, bool findOpen);

}  // namespace kavora::shell
