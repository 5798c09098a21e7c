// Downloads: saved in the user's download folder under a free name, never over a file the person has, and the
// window says where the file went, or why it failed.

#include <sys/stat.h>

#include "download_harness.hpp"

namespace kavora::shell::test {
namespace {

TEST_F(DownloadWindowTest, ANameThatExistsKeepsBothFilesAndTheNoticeSaysWhere) {
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ / "report.bin") << "the old report";
    eval(window_, "location.href = '/report.bin'");
    const std::filesystem::path saved = folder_ / "report (1).bin";
    ASSERT_TRUE(spinUntil([&] { return readFile(saved) == "the new report"; })) << "nothing at " << saved;
    EXPECT_EQ(notice("Saved"), "Saved report (1).bin in " + folder_.string());
    EXPECT_EQ(readFile(folder_ / "report.bin"), "the old report");
    EXPECT_EQ(window_->currentUrl(), local("/index.html")) << "the page stays";
    // The webview writes under a private umask; a saved file gets the modes of any other file of the person's.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    EXPECT_EQ(std::filesystem::status(saved).permissions(), static_cast<std::filesystem::perms>(0666 & ~mask));

    eval(window_, "location.href = '/report.bin'");
    EXPECT_TRUE(spinUntil([&] { return readFile(folder_ / "report (2).bin") == "the new report"; }));
    EXPECT_EQ(notice("Saved report (2)"), "Saved report (2).bin in " + folder_.string());
    EXPECT_EQ(readFile(folder_ / "report.bin"), "the old report");
    EXPECT_EQ(readFile(saved), "the new report");
}

TEST_F(DownloadWindowTest, AFailedDownloadSaysSo) {
    eval(window_, "location.href = '/truncated?name=../../escape.bin'");
    const std::string text = notice("Couldn\u2019t download");
    EXPECT_EQ(text, "Couldn\u2019t download escape.bin: the connection ended before the whole file had arrived");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "escape.bin")) << "the piece is not kept";
    EXPECT_FALSE(std::filesystem::exists(config_.path() / "escape.bin"));
    EXPECT_FALSE(std::filesystem::exists(folder_.parent_path().parent_path() / "escape.bin"));
}

// Closing the window while a download is in progress asks first: keep downloading (the window stays), or stop it
// and close.
TEST_F(DownloadWindowTest, ClosingDuringADownloadAsksWhetherToStopIt) {
    eval(window_, "location.href = '/slow-download?name=big.bin'");
    notice("Downloading");
    for (const gint answer : {GTK_RESPONSE_REJECT, GTK_RESPONSE_ACCEPT}) {
        gtk_window_close(GTK_WINDOW(toplevel_));
        GtkDialog* dialog = awaitMessageDialog();
        ASSERT_NE(dialog, nullptr) << "closing did not ask";
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        EXPECT_STREQ(text, "Stop downloading big.bin and close the window?");
        g_free(text);
        gtk_dialog_response(dialog, answer);
        if (answer == GTK_RESPONSE_REJECT) {
            spinFor(500ms);
            EXPECT_EQ(app_->windows().size(), 1u) << "Keep Downloading closed the window";
        }
    }
    EXPECT_TRUE(spinUntil([&] { return app_->windows().empty(); })) << "Stop and Close did not close the window";
}

// A download folder that takes no file (here a file stands at its place) is reported, with what to do.
TEST_F(DownloadWindowTest, AFolderThatTakesNoFileIsReported) {
    std::filesystem::create_directories(folder_.parent_path());
    std::ofstream(folder_) << "a file, not a folder";
    eval(window_, "location.href = '/report.bin'");
    EXPECT_EQ(notice("Couldn\u2019t save"), "Couldn\u2019t save report.bin: " + folder_.string() +
                                                " can\u2019t be written to. Check that the folder exists and is "
                                                "yours, then download it again.");
    EXPECT_EQ(readFile(folder_), "a file, not a folder");
}

// A frame of another site cannot save a file without a click in it; a click there, or a frame of the window's own
// site, can.
TEST_F(DownloadWindowTest, AFrameOfAnotherSiteDownloadsOnlyAfterAClickInIt) {
    page("drive-by.html", "<script>location.href = '/attachment?name=drive-by.bin';</script>");
    page("anchor.html",
         "<script>const a = document.createElement('a'); a.href = '/attachment?name=anchor.bin'; a.download = '';"
         "document.documentElement.appendChild(a); a.click();</script>");
    page("asks.html",
         "<body style='margin:0'><button style='width:300px;height:200px' "
         "onclick=\"location.href='/attachment?name=clicked.bin'\">Download</button></body>");
    page("host.html",
         "<title>host</title><body style='margin:0'><iframe style='border:0;width:300px;height:200px;display:block' "
         "src='" +
             outside("/asks.html") + "'></iframe><iframe src='" + outside("/drive-by.html") +
             "'></iframe>"
             "<iframe src='" +
             outside("/anchor.html") + "'></iframe><iframe src='/drive-by.html?own'></iframe></body>");
    testing::internal::CaptureStderr();
    eval(window_, "location.href = '/host.html'");
    ASSERT_TRUE(waitForPage(window_, local("/host.html")));
    // The frame of the window's own site saves its file; by then the others have had their answers.
    const bool ownSaved = spinUntil([&] { return !visibleLabel(toplevel_, "Saved drive-by.bin").empty(); });
    spinUntil([&] {
        const auto log = outsideLog();
        return std::count_if(log.begin(), log.end(),
                             [](const std::string& l) { return l.find("/attachment") != l.npos; }) >= 1;
    });
    spinFor(1s);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(ownSaved) << "a frame of the window's own site could not download";
    EXPECT_EQ(savedFiles(), std::set<std::string>{"drive-by.bin"}) << "a frame of another site saved a file on its own";
    EXPECT_NE(log.find("a download from a frame of " + outside("") +
                       " was refused: a frame of another site may download only after a click in it"),
              std::string::npos)
        << log;
    EXPECT_FALSE(savedFiles().contains("anchor.bin"));

    clickAt(webViewOf("KAVORA"), 100, 100);
    EXPECT_TRUE(spinUntil([&] { return readFile(folder_ / "clicked.bin") == std::string(16, 'x'); }))
        << "a click in the frame did not download";

    // The top-level document's own link with the download attribute needs no click.
    eval(window_,
         "const a = document.createElement('a'); a.href = '/attachment?name=top.bin'; a.download = '';"
         "document.body.appendChild(a); a.click(); 0");
    EXPECT_TRUE(spinUntil([&] { return readFile(folder_ / "top.bin") == std::string(16, 'x'); }))
        << "the top-level document's download was refused";
}

// Cancel stops the download shown and leaves nothing of it behind.
TEST_F(DownloadWindowTest, CancelStopsTheDownloadAndRemovesWhatArrived) {
    eval(window_, "location.href = '/slow-download?name=big.bin'");
    notice("Downloading");
    ASSERT_TRUE(spinUntil([&] { return savedFiles().contains("big.bin"); }));
    ASSERT_TRUE(clickNoticeButton("_Cancel")) << "the notice has no Cancel";
    EXPECT_EQ(notice("Cancelled"), "Cancelled the download of big.bin");
    EXPECT_TRUE(spinUntil([&] { return savedFiles().empty(); })) << "left behind: " << *savedFiles().begin();
    EXPECT_TRUE(app_->windows().size() == 1u);
}

// Many downloads of one name at once: each is saved under a name of its own, none replaces or loses another.
TEST_F(DownloadWindowTest, ManyDownloadsOfOneNameAreEachSaved) {
    constexpr int downloads = 200;
    eval(window_,
         "for (let i = 0; i < " + std::to_string(downloads) +
             "; ++i) { const f = document.createElement('iframe'); f.src = '/attachment?name=report.pdf&i=' + i;"
             "document.body.appendChild(f); } 0");
    std::set<std::string> expected{"report.pdf"};
    for (int n = 1; n < downloads; ++n) expected.insert("report (" + std::to_string(n) + ").pdf");
    EXPECT_TRUE(spinUntil(
        [&] {
            const auto files = savedFiles();
            return files == expected && std::ranges::all_of(files, [&](const std::string& name) {
                       return readFile(folder_ / name) == std::string(16, 'x');
                   });
        },
        60s))
        << savedFiles().size() << " of " << downloads << " saved";
}

}  // namespace
}  // namespace kavora::shell::test
