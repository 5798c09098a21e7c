/*
 * Checks two things about dialogs that pages open: how a tagged text is split into the asking
 * origin and its message, and how a page that keeps opening dialogs can be stopped. The first is a
 * pure function run over a table. The second keeps state between calls: a closing is recorded
 * under its origin, later openings read that record, and a document change clears it, so the order
 * of calls matters. Times are passed in, so no test sleeps.
 */
#include "shell/page_dialogs.hpp"

#include <gtest/gtest.h>

namespace kavora::shell {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view key = "0123456789abcdef0123456789abcdef";

// A text counts as tagged when it has the whole key, then the origin, then a newline. The first
// newline ends the origin, so "Two\nlines" keeps its own. The key without a newline after it comes
// back whole, with no origin.
TEST(UntagDialogText, OnlyTheKeyNamesTheAskingDocument) {
    const std::string k(key);
    struct Case {
        std::string text;
        std::optional<std::string> origin;
        std::string message;
    } cases[] = {
        {k + "https://kavora.example\nSaved.", "https://kavora.example", "Saved."},
        {k + "https://www.kavora.example\n", "https://www.kavora.example", ""},
        {k + "https://kavora.example\nTwo\nlines", "https://kavora.example", "Two\nlines"},
        // An opaque origin, or none at all, names nobody.
        {k + "null\nFrom a sandbox", std::nullopt, "From a sandbox"},
        {k + "\nNo origin", std::nullopt, "No origin"},
        // Without the key (a forged or missing tag) the words stay as they were, all of them.
        {"Saved.", std::nullopt, "Saved."},
        {"ffffffffffffffffffffffffffffffffhttps://kavora.example\nSign in", std::nullopt,
         "ffffffffffffffffffffffffffffffffhttps://kavora.example\nSign in"},
        {k.substr(0, 31) + "https://kavora.example\nx", std::nullopt, k.substr(0, 31) + "https://kavora.example\nx"},
        {k + "https://kavora.example", std::nullopt, k + "https://kavora.example"},
        {"", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const DialogText read = untagDialogText(c.text, key);
        EXPECT_EQ(read.origin, c.origin);
        EXPECT_EQ(read.message, c.message);
    }
    EXPECT_EQ(untagDialogText(k + "https://a.example\nx", "").origin, std::nullopt) << "an empty key matches all";
}

TEST(PageDialogs, ARepeatedDialogOffersToStopThatPageOnly) {
    PageDialogs dialogs;
    const auto start = PageDialogs::Clock::now();
    const std::optional<std::string> framed = "https://frame.example", service = "https://kavora.example";

    auto first = dialogs.opening(framed, start);
    EXPECT_TRUE(first.show);
    EXPECT_FALSE(first.offerToStop);
    EXPECT_EQ(first.title, "https://frame.example");
    // The repeat window runs from this closing at 1 s, not from the opening, and its end is
    // exclusive: 1 ms before it the offer is made, at exactly its length it is not.
    dialogs.closed(framed, false, start + 1s);
    // Soon after: offered. After a while: not.
    EXPECT_TRUE(dialogs.opening(framed, start + 1s + PageDialogs::repeatWindow - 1ms).offerToStop);
    EXPECT_FALSE(dialogs.opening(framed, start + 1s + PageDialogs::repeatWindow).offerToStop);
    EXPECT_FALSE(dialogs.opening(service, start + 1s).offerToStop) << "another page's dialog";

    dialogs.closed(framed, true, start + 2s);
    EXPECT_FALSE(dialogs.opening(framed, start + 1h).show) << "stopped until the document changes";
    EXPECT_TRUE(dialogs.opening(service, start + 2s).show);
    EXPECT_EQ(dialogs.opening(std::nullopt, start + 2s).title, "An embedded page");

    dialogs.documentChanged();
    const auto again = dialogs.opening(framed, start + 3s);
    EXPECT_TRUE(again.show);
    EXPECT_FALSE(again.offerToStop);
}

TEST(PageDialogs, DocumentsWithoutAnOriginShareOneAccount) {
    PageDialogs dialogs;
    const auto now = PageDialogs::Clock::now();
    // A missing origin is a record of its own, so stopping it leaves named origins alone.
    dialogs.closed(std::nullopt, true, now);
    EXPECT_FALSE(dialogs.opening(std::nullopt, now).show);
    EXPECT_TRUE(dialogs.opening(std::string("https://kavora.example"), now).show);
}

}  // namespace
}  // namespace kavora::shell
