/*
 * Maps a key chord to at most one browser command, without state or side effects; the caller
 * carries the command out. The modifier tests are worked out once, then each key picks the test it
 * needs. An empty result tells the caller that the chord is not a command, so the key can go on to
 * the page.
 */
#include "shell/key_commands.hpp"

namespace kavora::shell {

std::optional<Command> commandFor(const KeyChord& chord, bool zoomKeys, bool findOpen) {
    const bool plain = !chord.ctrl && !chord.shift && !chord.alt && !chord.super;
    // Ctrl, with Shift or not, and nothing else.
    const bool ctrlOnly = chord.ctrl && !chord.alt && !chord.super;
    const bool shiftOnly = chord.shift && !chord.ctrl && !chord.alt && !chord.super;
    switch (chord.key) {
        case Key::F5:
            if (plain) return Command::Reload;
            // Shift+F5 and Ctrl+F5 load everything anew, as in browsers.
            if (shiftOnly || (chord.ctrl && !chord.shift && !chord.alt && !chord.super))
                return Command::ReloadBypassingCache;
            return std::nullopt;
        case Key::R:
            // Shift is still open after this test: Ctrl+R reloads, Ctrl+Shift+R bypasses the
            // cache, and Ctrl+Alt+R is no command.
            if (!ctrlOnly) return std::nullopt;
            return chord.shift ? Command::ReloadBypassingCache : Command::Reload;
        case Key::Left:
        case Key::Right:
            if (!(chord.alt && !chord.ctrl && !chord.shift && !chord.super)) return std::nullopt;
            return chord.key == Key::Left ? Command::Back : Command::Forward;
        // The dedicated back and forward keys count whatever modifiers are held.
        case Key::BrowserBack:
            return Command::Back;
        case Key::BrowserForward:
            return Command::Forward;
        case Key::F:
            if (ctrlOnly && !chord.shift) return Command::OpenFind;
            return std::nullopt;
        case Key::G:
            if (!ctrlOnly) return std::nullopt;
            return chord.shift ? Command::FindPrevious : Command::FindNext;
        case Key::F3:
            if (plain) return Command::FindNext;
            if (shiftOnly) return Command::FindPrevious;
            return std::nullopt;
        case Key::Escape:
            // With no find bar open, Escape yields nothing here and stays available to the page.
            if (plain && findOpen) return Command::CloseFind;
            return std::nullopt;
        case Key::P:
            if (ctrlOnly && !chord.shift) return Command::Print;
            return std::nullopt;
        case Key::Plus:
            // Shift is deliberately not tested: where "+" is the shifted "=", both Ctrl+= and
            // Ctrl+Shift+= zoom in.
            if (zoomKeys && ctrlOnly) return Command::ZoomIn;
            return std::nullopt;
        case Key::Minus:
            if (zoomKeys && ctrlOnly) return Command::ZoomOut;
            return std::nullopt;
        case Key::Zero:
            if (zoomKeys && ctrlOnly) return Command::ZoomReset;
            return std::nullopt;
        case Key::Other:
            return std::nullopt;
    }
    // Reached only by a value outside the enumerators, since every case above returns.
    return std::nullopt;
}

}  // namespace kavora::shell
