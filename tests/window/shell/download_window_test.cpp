// Downloads: saved in the user's download folder under a free name, never over a file the person has, and the
// window says where the file went, or why it failed.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class DownloadWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        // The download folder as the desktop names it: in the user-dirs file of the configuration folder.
        const char* before = std::getenv("XDG_CONFIG_HOME");
        if (before) savedConfigHome_ = before;
        setenv("XDG_CONFIG_HOME", config_.path().c_str(), 1);
        folder_ = config_.path() / "Saved files";
        config_.write("user-dirs.dirs", "# written by the test\nXDG_DOWNLOAD_DIR=\"" + folder_.string() + "\"\n");
        ShellHarness::SetUp();
        page("index.html", "<title>A</title><p>page</p>");
        page("report.bin", "the new report");
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
        toplevel_ = gtk_widget_get_toplevel(GTK_WIDGET(webViewOf("KAVORA")));
    }
    void TearDown() override {
        if (savedConfigHome_)
            setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }

    std::string notice(const std::string& prefix) {
        std::string text;
        spinUntil([&] { return !(text = visibleLabel(toplevel_, prefix)).empty(); });
        return text;
    }

    kavora::test::TempDir config_;
    std::optional<std::string> savedConfigHome_;
    std::filesystem::path folder_;
    Window* window_ = nullptr;
    GtkWidget* toplevel_ = nullptr;
};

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

}  // namespace
}  // namespace kavora::shell::test
