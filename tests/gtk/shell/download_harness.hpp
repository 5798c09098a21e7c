#pragma once
// A window on a local page whose downloads go to a download folder of the test's own, named in the user-dirs
// file as the desktop names it.

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "shell_harness.hpp"

namespace kavora::shell::test {

inline std::string readFile(const std::filesystem::path& path) {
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

    // The names in the download folder (none when it does not exist).
    std::set<std::string> savedFiles() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Clicks the notice's visible button of that label; false when there is none.
    bool clickNoticeButton(const std::string& label) const {
        GtkWidget* button = findVisible(toplevel_, [&](GtkWidget* w) {
            return GTK_IS_BUTTON(w) && gtk_button_get_label(GTK_BUTTON(w)) &&
                   gtk_button_get_label(GTK_BUTTON(w)) == label;
        });
        if (button) gtk_button_clicked(GTK_BUTTON(button));
        return button != nullptr;
    }

    kavora::test::TempDir config_;
    std::optional<std::string> savedConfigHome_;
    std::filesystem::path folder_;
    Window* window_ = nullptr;
    GtkWidget* toplevel_ = nullptr;
};

}  // namespace kavora::shell::test
