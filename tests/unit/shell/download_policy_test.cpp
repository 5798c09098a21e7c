// Which downloads a page may start: a frame of another site needs a person's gesture; and which answers are
// downloads at all.

#include <gtest/gtest.h>

#include "shell/download_policy.hpp"

namespace kavora::shell {
namespace {

TEST(DownloadPolicy, AFrameOfAnotherSiteDownloadsOnlyAfterAGesture) {
    constexpr std::string_view top = "https://kavora.example/app";
    const struct {
        std::optional<std::string_view> frame;
        bool gesture;
        std::optional<std::string> refusal;
    } cases[] = {
        {std::nullopt, false, std::nullopt},  // the top-level document's own
        {"https://kavora.example/files/a.pdf", false, std::nullopt},
        {"https://KAVORA.example:443/a.pdf", false, std::nullopt},
        {"https://ads.example/x.exe", true, std::nullopt},
        {"https://ads.example/x.exe", false,
         "a download from a frame of https://ads.example was refused: a frame of another site may download only "
         "after a click in it"},
        {"http://kavora.example/a.pdf", false,
         "a download from a frame of http://kavora.example was refused: a frame of another site may download only "
         "after a click in it"},
        {"https://kavora.example.evil.test/a", false,
         "a download from a frame of https://kavora.example.evil.test was refused: a frame of another site may "
         "download only after a click in it"},
        {"data:application/octet-stream,x", false,
         "a download from a frame of null was refused: a frame of another site may download only after a click in it"},
        {"blob:https://ads.example/1234", false,
         "a download from a frame of https://ads.example was refused: a frame of another site may download only after "
         "a click in it"},
        {"", false,
         "a download from a frame of null was refused: a frame of another site may download only after a click in it"},
        {"data:,x", true, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(downloadRefusal({top, c.frame, c.gesture}), c.refusal) << c.frame.value_or("(top)");
    // A top-level document without an origin of its own never makes a frame "the same site".
    EXPECT_TRUE(downloadRefusal({"about:blank", "about:blank", false}));
    EXPECT_TRUE(downloadRefusal({"data:text/html,x", "data:text/html,x", false}));
}

TEST(DownloadPolicy, AttachmentIsTheFirstFieldInAnyCase) {
    const std::pair<std::string_view, bool> cases[] = {
        {"attachment", true},
        {"attachment; filename=\"a.pdf\"", true},
        {"  ATTACHMENT ;filename=a", true},
        {"Attachment;", true},
        {"attachment; filename=\"unclosed", true},
        {"\tattachment\t", true},
        {"inline; filename=attachment", false},
        {"attachments", false},
        {"attach ment", false},
        {"", false},
        {";attachment", false},
        {"filename=a.pdf; attachment", false},
    };
    for (const auto& [value, attachment] : cases) EXPECT_EQ(isAttachment(value), attachment) << value;
}

}  // namespace

// A download is judged by the latest navigation that went to its address: the window's own top-level one, a
// frame's with its gesture, or, where none led there, a frame's without one. Only the latest 32 are kept.
TEST(RecentNavigations, TheLatestNavigationToTheAddressSaysWhoStartedTheDownload) {
    RecentNavigations recent;
    recent.note("https://files.example/a", true);
    recent.note("https://files.example/a", false);
    recent.note("https://kavora.example/report", true, true);
    const std::string_view top = "https://kavora.example/";
    auto start = recent.downloadStart(top, "https://files.example/a");
    EXPECT_EQ(start.frameAddress, "https://files.example/a");
    EXPECT_FALSE(start.userActivation) << "the later navigation without a gesture counts";
    start = recent.downloadStart(top, "https://kavora.example/report");
    EXPECT_EQ(start.frameAddress, std::nullopt);
    EXPECT_TRUE(start.userActivation);
    start = recent.downloadStart(top, "blob:https://files.example/x");
    EXPECT_EQ(start.frameAddress, "blob:https://files.example/x");
    EXPECT_FALSE(start.userActivation);
    recent.note("https://files.example/b", true);
    for (std::size_t i = 0; i < RecentNavigations::kept; ++i)
        recent.note("https://other.example/" + std::to_string(i), false);
    EXPECT_FALSE(recent.downloadStart(top, "https://files.example/b").userActivation) << "forgotten";
}

}  // namespace kavora::shell
