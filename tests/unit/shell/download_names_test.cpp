// Download file names: outside input made into one plain name, free names beside existing files, the
// download folder of the XDG user-dirs file, and the notice texts.

#include <gtest/gtest.h>

#include <fstream>

#include "shell/download_names.hpp"
#include "temp_dir.hpp"

namespace kavora::shell {
namespace {

// Both `/` and `\` count as separators and the last part is kept. Leading dots and trailing dots
// or spaces go, and forbidden or control characters each become `_`. When nothing is left, as for
// `..` or `dir/`, the name is `download`.
TEST(DownloadNames, SuggestedNamesBecomeOnePlainName) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", "bashrc"},
        {"..\\..\\Start Menu\\run.exe", "run.exe"},
        {"/etc/passwd", "passwd"},
        {"a<b>c:d\"e|f?g*h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"line\nbreak\x01.txt", "line_break_.txt"},
        {"trailing. . ", "trailing"},
        {"..", "download"},
        {"", "download"},
        {"dir/", "download"},
        {"Grüße – 日本.txt", "Grüße – 日本.txt"},
    };
    for (const auto& [suggested, safe] : cases) EXPECT_EQ(safeDownloadName(suggested), safe) << suggested;
    // Cut at 200 bytes, never inside a UTF-8 sequence (each "é" is two bytes; the 100th ends at byte 200).
    std::string longName = "x";
    for (int i = 0; i < 150; ++i) longName += "é";
    const std::string cut = safeDownloadName(longName);
    // The leading `x` makes each `é` end at an odd byte: 1 + 99 * 2 = 199. One more would need
    // bytes 200 and 201, so the cut stops short of the limit.
    EXPECT_EQ(cut.size(), 199u);
    EXPECT_EQ(cut.substr(197), "é");
}

TEST(DownloadNames, AnExistingFileIsNeverTheTarget) {
    kavora::test::TempDir folder;
    EXPECT_EQ(freeDownloadPath(folder.path(), "report.pdf"), folder / "report.pdf");
    for (const char* existing : {"report.pdf", "report (1).pdf", "backup.tar.gz", "README", ".hidden"})
        folder.write(existing, "x");
    std::filesystem::create_directory(folder / "photos.zip");  // a folder of that name counts as well
    // The link's target does not exist, so a check that follows links would call this name free.
    // The link itself has to count as taken.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.txt");
    EXPECT_EQ(freeDownloadPath(folder.path(), "report.pdf"), folder / "report (2).pdf");
    // The number goes before the whole `.tar.gz`; a name without an extension gets it at the end.
    EXPECT_EQ(freeDownloadPath(folder.path(), "backup.tar.gz"), folder / "backup (1).tar.gz");
    EXPECT_EQ(freeDownloadPath(folder.path(), "README"), folder / "README (1)");
    EXPECT_EQ(freeDownloadPath(folder.path(), "photos.zip"), folder / "photos (1).zip");
    EXPECT_EQ(freeDownloadPath(folder.path(), "dangling.txt"), folder / "dangling (1).txt");
    // The name is cleaned before the search, so `../` does not lead out of the folder.
    EXPECT_EQ(freeDownloadPath(folder.path(), "../report.pdf"), folder / "report (2).pdf");
}

TEST(DownloadNames, TheDownloadFolderOfTheUserDirsFile) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        const char* text;
        // Empty when the text gives no usable folder; `$HOME` is filled in from the `home`
        // argument.
        std::optional<std::filesystem::path> folder;
    } cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ann/Downloads"},
        {"# comment\n  XDG_DOWNLOAD_DIR=\"$HOME/Téléchargements\"", "/home/ann/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/data/in\"\n", "/data/in"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/\"\n", std::nullopt},  // "not set", by the format's own rule
        {"XDG_DOWNLOAD_DIR=\"relative\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unclosed\n", std::nullopt},
        {"XDG_MUSIC_DIR=\"$HOME/Music\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(downloadFolderFromUserDirs(c.text, home), c.folder) << c.text;
}

TEST(DownloadNames, NoticeTexts) {
    EXPECT_EQ(downloadProgressText("a.zip", std::nullopt), "Downloading a.zip\u2026");
    // The share is cut, not rounded: 42.6 percent shows as 42.
    EXPECT_EQ(downloadProgressText("a.zip", 0.426), "Downloading a.zip\u2026 42\u00a0%");
    EXPECT_EQ(downloadSavedText("a (1).zip", "/home/ann/Downloads", "/home/ann"), "Saved a (1).zip in ~/Downloads");
    // `/home/annie` starts with the letters of `/home/ann` but is not inside it, so `~` needs a
    // match on whole path parts.
    EXPECT_EQ(downloadSavedText("a.zip", "/home/annie/in", "/home/ann"), "Saved a.zip in /home/annie/in");
    EXPECT_EQ(downloadFailedText("a.zip", "Connection closed"), "Couldn\u2019t download a.zip: Connection closed");
}

}  // namespace
}  // namespace kavora::shell
