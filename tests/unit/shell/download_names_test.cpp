// Download file names: outside input made into one plain name, free names beside existing files, the
// download folder of the XDG user-dirs file, and the notice texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "shell/download_names.hpp"
#include "temp_dir.hpp"

namespace kavora::shell {
namespace {

// A suggested name is reduced to what follows its last slash or backslash, so a Windows path is
// cut the same way as a Unix one. Leading dots and trailing dots or spaces go, and reserved and
// control characters each become an underscore. When nothing is left, as for ".." or "dir/", the
// name falls back to "download".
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
    // The one-byte "x" shifts every "é" by one, so the 100th takes bytes 200 and 201 and straddles
    // the limit. The cut must drop that character whole, leaving 1 + 99 * 2 = 199 bytes.
    for (int i = 0; i < 150; ++i) longName += "é";
    const std::string cut = safeDownloadName(longName);
    EXPECT_EQ(cut.size(), 199u);
    EXPECT_EQ(cut.substr(197), "é");
}

// The number goes before the first dot of the name, so "backup.tar.gz" keeps its double extension,
// and a name without a dot gets it at the end.
TEST(DownloadNames, AnExistingFileIsNeverTheTarget) {
    kavora::test::TempDir folder;
    EXPECT_EQ(freeDownloadPath(folder.path(), "report.pdf"), folder / "report.pdf");
    for (const char* existing : {"report.pdf", "report (1).pdf", "backup.tar.gz", "README", ".hidden"})
        folder.write(existing, "x");
    std::filesystem::create_directory(folder / "photos.zip");  // a folder of that name counts as well
    // An existence check that follows links reports a dangling link as absent. The link's own name
    // has to count as taken, or a download could be written through it to wherever it points.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.txt");
    EXPECT_EQ(freeDownloadPath(folder.path(), "report.pdf"), folder / "report (2).pdf");
    EXPECT_EQ(freeDownloadPath(folder.path(), "backup.tar.gz"), folder / "backup (1).tar.gz");
    EXPECT_EQ(freeDownloadPath(folder.path(), "README"), folder / "README (1)");
    EXPECT_EQ(freeDownloadPath(folder.path(), "photos.zip"), folder / "photos (1).zip");
    EXPECT_EQ(freeDownloadPath(folder.path(), "dangling.txt"), folder / "dangling (1).txt");
    // The name is cleaned before the search, so the "../" cannot leave the folder. Getting number
    // 2 again also shows that the earlier call for "report.pdf" only looked and created nothing.
    EXPECT_EQ(freeDownloadPath(folder.path(), "../report.pdf"), folder / "report (2).pdf");
}

// Downloads of one name that start together each get their own file: the name is claimed when it is chosen.
TEST(DownloadNames, ReservingGivesEveryDownloadOfOneNameItsOwnFile) {
    kavora::test::TempDir folder;
    folder.write("report.pdf", "the person's");
    std::filesystem::create_symlink(folder / "elsewhere", folder / "report (1).pdf");  // a link holds its name
    constexpr std::size_t downloads = 200;
    // Sized before the threads start, so each thread writes only its own element and the vector
    // needs no lock.
    std::vector<std::filesystem::path> reserved(downloads);
    {
        // The enclosing block matters: the jthreads join when it ends, so every reservation is
        // finished before the results are read.
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < downloads; ++i)
            threads.emplace_back(
                [&, i] { reserved[i] = reserveDownloadPath(folder.path(), "report.pdf").value_or(""); });
    }
    const std::set<std::filesystem::path> distinct(reserved.begin(), reserved.end());
    EXPECT_EQ(distinct.size(), downloads);
    // The plain name and number 1 are taken, so 200 downloads must fill 2 to 201 without a gap.
    // This also catches a single failed reservation, whose empty path would still count as one
    // distinct entry in the size check.
    for (std::size_t n = 2; n < downloads + 2; ++n) {
        const auto file = folder / ("report (" + std::to_string(n) + ").pdf");
        EXPECT_TRUE(distinct.contains(file)) << file;
        EXPECT_EQ(std::filesystem::file_size(file), 0u) << "reserved, not yet written";
    }
    EXPECT_EQ(kavora::test::readFile(folder / "report.pdf"), "the person's");
    // Opening the dangling link for creation would have made its target appear here.
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere")) << "the link was followed";
}

TEST(DownloadNames, AFolderThatTakesNoFileIsReported) {
    kavora::test::TempDir folder;
    // A missing folder is an error and is not created on the way. It falls into the same failure
    // kind as a path that names a plain file.
    const auto missing = reserveDownloadPath(folder / "gone", "a.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(saveFailureOf(missing.error()), SaveFailure::NotWritable);
    folder.write("a file", "");
    const auto notAFolder = reserveDownloadPath(folder / "a file", "a.txt");
    ASSERT_FALSE(notAFolder);
    EXPECT_EQ(saveFailureOf(notAFolder.error()), SaveFailure::NotWritable);
    // Every name of the series taken: refused, never a file over another.
    folder.write("full.txt", "");
    // Together with the plain "full.txt" this uses up every candidate, so the search has to end in
    // an error instead of running on.
    for (int n = 1; n <= maxDownloadNameNumber; ++n) folder.write("full (" + std::to_string(n) + ").txt", "");
    const auto full = reserveDownloadPath(folder.path(), "full.txt");
    ASSERT_FALSE(full);
    EXPECT_EQ(saveFailureOf(full.error()), SaveFailure::NoFreeName);
    // The exhausted series blocks only its own name; the folder still takes others.
    EXPECT_EQ(reserveDownloadPath(folder.path(), "other.txt").value_or(""), folder / "other.txt");
}

// The parser gets the file's text and the home folder as arguments, so no real user-dirs file is
// read. Leading blanks and a missing final newline are accepted, while a value that is relative,
// unclosed or just the home folder gives no result.
TEST(DownloadNames, TheDownloadFolderOfTheUserDirsFile) {
    const std::filesystem::path home = "/home/ann";
    struct Case {
        const char* text;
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
    // The percentage is cut down, not rounded: 0.426 is 42.6 % and shows as 42. A no-break space
    // keeps the number and its sign on one line.
    EXPECT_EQ(downloadProgressText("a.zip", 0.426), "Downloading a.zip\u2026 42\u00a0%");
    EXPECT_EQ(downloadSavedText("a (1).zip", "/home/ann/Downloads", "/home/ann"), "Saved a (1).zip in ~/Downloads");
    // "/home/annie" starts with the characters of "/home/ann" but is not inside it, so shortening
    // to "~" must compare whole path components.
    EXPECT_EQ(downloadSavedText("a.zip", "/home/annie/in", "/home/ann"), "Saved a.zip in /home/annie/in");
    EXPECT_EQ(downloadFailedText("a.zip", "Connection closed"), "Couldn\u2019t download a.zip: Connection closed");
    EXPECT_EQ(downloadCancelledText("a.zip"), "Cancelled the download of a.zip");
    const struct {
        std::error_code error;
        SaveFailure failure;
        const char* text;
    } notSaved[] = {
        {std::make_error_code(std::errc::no_space_on_device), SaveFailure::DiskFull,
         "Couldn\u2019t save a.zip: the disk of ~/Downloads is full. Free some space, then download it again."},
        {std::make_error_code(std::errc::file_too_large), SaveFailure::DiskFull, nullptr},
        {std::make_error_code(std::errc::permission_denied), SaveFailure::NotWritable,
         "Couldn\u2019t save a.zip: ~/Downloads can\u2019t be written to. Check that the folder exists and is yours, "
         "then download it again."},
        {std::make_error_code(std::errc::read_only_file_system), SaveFailure::NotWritable, nullptr},
        {std::make_error_code(std::errc::file_exists), SaveFailure::NoFreeName,
         "Couldn\u2019t save a.zip: ~/Downloads already holds 10000 files of that name. Move some of them away, then "
         "download it again."},
    };
    for (const auto& c : notSaved) {
        EXPECT_EQ(saveFailureOf(c.error), c.failure) << c.error.message();
        // Entries without a text check only how the error code is classified; their message is
        // already covered by the entry of the same failure kind.
        if (c.text) {
            EXPECT_EQ(downloadNotSavedText("a.zip", c.failure, "/home/ann/Downloads", "/home/ann"), c.text);
        }
    }
}

}  // namespace
}  // namespace kavora::shell
