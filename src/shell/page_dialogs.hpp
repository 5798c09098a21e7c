#pragma once
// A page's alert, confirm and prompt, decided once for every engine: the dialog names the document that asked
// (a framed third party must not ask under the service's name), and a page that asks again and again can be
// stopped by the person. And a frame's print() needs a gesture in that frame.

#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace kavora::shell {

// The script, run in the page's own world of every document (frames included) before its scripts, that
// - with a `tagKey`, prefixes the text of every alert, confirm and prompt of the document with that key and the
//   document's origin, so that the host learns which document asked (engines whose dialog request does not say);
// - in a frame, lets print() through only while that frame has the person's activation (a click or a key in it).
// What it uses is taken before any page script runs; the key never enters a place a page script can read.
std::string pageDialogScript(std::string_view tagKey = {});

// A dialog's text as a page asked for it.
struct DialogText {
    std::optional<std::string> origin;  // of the asking document; none when it cannot be known
    std::string message;
};

// Splits a text tagged by pageDialogScript(key, true). A text without the key (a document the script did not
// reach, or one that forged a tag) keeps its words and has no origin.
DialogText untagDialogText(std::string_view text, std::string_view key);

// What one window's page dialogs may do. Time is given by the caller.
class PageDialogs {
public:
    using Clock = std::chrono::steady_clock;
    // A dialog that opens this soon after the same page's previous one closed offers to stop its dialogs.
    static constexpr std::chrono::seconds repeatWindow{3};

    struct Opening {
        bool show = true;          // false: the person stopped this page's dialogs; answer as "Cancel" at once
        bool offerToStop = false;  // show "Don't let this page show more dialogs"
        std::string title;         // the asking origin, or "An embedded page" when it is not known
    };

    // A dialog of the document of `origin` (none: not known) is about to open.
    Opening opening(const std::optional<std::string>& origin, Clock::time_point now) const;
    // It closed; `stopMore` when the person chose to stop that page's dialogs.
    void closed(const std::optional<std::string>& origin, bool stopMore, Clock::time_point now);
    // The window shows another document: every page may ask again.
    void documentChanged();

    static constexpr std::string_view unknownTitle = "An embedded page";
    static constexpr std::string_view stopLabel = "Don't let this page show more dialogs";

private:
    static std::string keyOf(const std::optional<std::string>& origin);
    std::map<std::string, Clock::time_point> lastClosed_;
    std::set<std::string> stopped_;
};

}  // namespace kavora::shell
