// Recognising a verified package, the temporary folder, zip extraction and the installer it yields.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "update/format/package_kind.hpp"
#include "update/format/update_target.hpp"
#include "update/install/install.hpp"
#include "update/install/temp_folder.hpp"
#include "update/install/zip_extract.hpp"
#include "update_test_support.hpp"

namespace kavora::update {
namespace {

using test::bytesOf;

TEST(PackageKind, RecognisesTheLeadingBytes) {
    struct Case {
        std::string bytes;
        std::optional<PackageKind> kind;
    };
    // A zip may begin with a file's header (03 04), with the end record of an empty archive (05
    // 06) or with a split archive's marker, also written PK00 before the first header. 01 02
    // begins a directory record, which does not open an archive. For ar, 8 bytes of magic and a
    // 16-byte name make 24 the least length: "debian-binary" is padded with three blanks, or with
    // a slash and two blanks. One blank fewer leaves the field incomplete.
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {"M", std::nullopt},
        {"P", std::nullopt},
        {"PK", std::nullopt},
        {"PK\x03", std::nullopt},
        {"PK\x03\x04", PackageKind::Zip},
        {"PK\x05\x06", PackageKind::Zip},
        {"PK\x07\x08", PackageKind::Zip},
        {"PK\x01\x02", std::nullopt},
        {"PK00PK\x03\x04", PackageKind::Zip},
        {"PK00PK\x03", std::nullopt},
        {"MZ", PackageKind::Nsis},
        {"MZ\x90\x00 anything", PackageKind::Nsis},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", PackageKind::Msi},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A", std::nullopt},
        {"#!/bin/sh\n", std::nullopt},
        {"mz", std::nullopt},
        // ar archives: the first member's 16-byte name field decides.
        {"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n", PackageKind::Deb},
        {"!<arch>\ndebian-binary/  ", PackageKind::Deb},
        {"!<arch>\ndebian-binary  ", std::nullopt},
        {"!<arch>\ndebian-binary", std::nullopt},
        {"!<arch>\n", std::nullopt},
        {"!<arch", std::nullopt},
        {"!<arch>\ncontrol.tar.xz  1700000000  0     0     100644  4         `\n", std::nullopt},
        {"!<arch>\ndebian-binaryx  ", std::nullopt},
        {"!<arch>\ndebian-binary// ", std::nullopt},
        {"!<arch>\n debian-binary  ", std::nullopt},
        {"!<thin>\ndebian-binary   ", std::nullopt},
    };
    for (const Case& c : cases) {
        // Only the leading bytes count, so most cases are no whole packages. Recognition says
        // nothing of whether the rest can be unpacked.
        const auto kind = recognisePackage(bytesOf(c.bytes));
        if (c.kind) {
            ASSERT_TRUE(kind) << testing::PrintToString(c.bytes);
            EXPECT_EQ(*kind, *c.kind) << testing::PrintToString(c.bytes);
        } else {
            ASSERT_FALSE(kind) << testing::PrintToString(c.bytes);
            EXPECT_EQ(kind.error().kind, UpdateErrorKind::UnknownPackageFormat);
            EXPECT_EQ(kind.error().message, "invalid updater binary format");
        }
    }
}

// Each build takes only its own system's packages; the refusal says what came and what would do.
TEST(PackageKind, EachTargetInstallsOnlyItsOwnKinds) {
    // The 8 bytes of ar magic and the 16-byte name field: the shortest text recognised as a Debian
    // package.
    const std::string deb = "!<arch>\ndebian-binary   ";
    // The same bytes are put to both targets, so the refusal is shown to depend on the target and
    // not on the package.
    const struct {
        std::string bytes;
        const UpdateTarget& target;
        std::string refusal;  // empty: installable
    } cases[] = {
        {deb, linuxTarget, ""},
        {"MZ", linuxTarget, "received an NSIS installer (.exe); this Linux build installs .deb packages"},
        {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", linuxTarget,
         "received an MSI package (.msi); this Linux build installs .deb packages"},
        {"PK\x03\x04", linuxTarget, "received a zip archive (.zip); this Linux build installs .deb packages"},
        {deb, windowsTarget,
         "received a Debian package (.deb); this Windows build installs NSIS installers, MSI and zip packages"},
        {"MZ", windowsTarget, ""},
        {"PK\x03\x04", windowsTarget, ""},
    };
    for (const auto& c : cases) {
        const auto kind = installableKind(bytesOf(c.bytes), c.target);
        if (c.refusal.empty()) {
            EXPECT_TRUE(kind) << c.bytes << ": " << kind.error().message;
        } else {
            ASSERT_FALSE(kind) << c.bytes;
            EXPECT_EQ(kind.error().kind, UpdateErrorKind::UnsupportedPackageKind);
            EXPECT_EQ(kind.error().message, c.refusal);
        }
    }
    // Bytes of no known kind keep the recognition error; the target is only asked about a kind
    // that was recognised.
    EXPECT_EQ(installableKind(bytesOf("#!/bin/sh\n"), linuxTarget).error().kind, UpdateErrorKind::UnknownPackageFormat);
    // The key that names the package kind comes before the general one, in order of preference.
    EXPECT_EQ(platformKeys(windowsTarget), (std::vector<std::string>{"windows-x86_64-nsis", "windows-x86_64"}));
}

// What an installer recorded picks the preferred key; anything else keeps the build's default.
TEST(UpdateTargets, TheRecordedInstallerKindIsAskedForFirst) {
    struct Case {
        const UpdateTarget* target;
        std::optional<std::string> recorded;
        std::string preferred;
    };
    // The record must match a kind exactly, so "MSI", "msi " and "" keep the default. A kind of
    // the other system does too: "deb" on Windows and "msi" on Linux change nothing.
    const Case cases[] = {
        {&windowsTarget, std::nullopt, "windows-x86_64-nsis"}, {&windowsTarget, "msi", "windows-x86_64-msi"},
        {&windowsTarget, "nsis", "windows-x86_64-nsis"},       {&windowsTarget, "MSI", "windows-x86_64-nsis"},
        {&windowsTarget, "deb", "windows-x86_64-nsis"},        {&windowsTarget, "", "windows-x86_64-nsis"},
        {&windowsTarget, "msi ", "windows-x86_64-nsis"},       {&linuxTarget, "msi", "linux-x86_64-deb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recorded.value_or("(none)"));
        std::optional<std::string> recorded = c.recorded;
        const UpdateTarget target = targetForRecordedKind(*c.target, recorded);
        recorded.reset();  // the target keeps no view of the record's text
        const auto keys = platformKeys(target);
        EXPECT_EQ(keys, (std::vector<std::string>{c.preferred, std::string(c.target->operatingSystem) + "-x86_64"}));
        // The record changes only which key is asked for first. The kinds the build can install
        // stay the same, so a package of another of them is still accepted.
        EXPECT_EQ(target.installableKinds.size(), c.target->installableKinds.size());
    }
}

// The Windows rules hold on every system, so a name refused there is refused here as well, and a
// backslash separates folders like a slash.
TEST(ZipEntryNames, OnlyPathsInsideTheFolder) {
    // Parts that are empty or "." vanish, and ".." removes the part before it: a/../setup.exe
    // stays inside, while a/../../setup.exe climbs one level above. A colon would name a drive or
    // a stream. Device names such as NUL and COM1 count in any case and with any extension, but
    // COM10 is an ordinary name. Windows drops dots and blanks at the end of a name, so
    // "setup.exe." would open setup.exe under a second name.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"setup.exe", "setup.exe"},
        {"bin/setup.exe", "bin/setup.exe"},
        {"bin\\setup.exe", "bin/setup.exe"},
        {"./a//b/./c", "a/b/c"},
        {"a/../setup.exe", "setup.exe"},
        {"a/", "a"},
        {"./", ""},
        {"..", std::nullopt},
        {"../setup.exe", std::nullopt},
        {"a/../../setup.exe", std::nullopt},
        {"..\\setup.exe", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\Windows\\setup.exe", std::nullopt},
        {"\\\\server\\share\\setup.exe", std::nullopt},
        {"C:/setup.exe", std::nullopt},
        {"C:setup.exe", std::nullopt},
        {"setup.exe:stream", std::nullopt},
        {"NUL", std::nullopt},
        {"bin/con.txt", std::nullopt},
        {"COM1.exe", std::nullopt},
        {"lpt9", std::nullopt},
        {"CONIN$", std::nullopt},
        {"COM10", "COM10"},
        {"COM\xC2\xB9", std::nullopt},  // the superscript digits one to three name the same ports
        {"lpt\xC2\xB2.txt", std::nullopt},
        {"bin/Com\xC2\xB3 ", std::nullopt},
        {"COM\xE2\x81\xB4", "COM\xE2\x81\xB4"},  // superscript four names none
        {"console.exe", "console.exe"},
        {"setup.exe.", std::nullopt},
        {"setup.exe ", std::nullopt},
        {"...", std::nullopt},
        {"", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        const auto path = safeEntryPath(name);
        if (expected) {
            ASSERT_TRUE(path) << testing::PrintToString(name);
            // generic_string() writes slashes on every system, so one expected text serves all of
            // them.
            EXPECT_EQ(path->generic_string(), *expected) << testing::PrintToString(name);
        } else {
            EXPECT_FALSE(path) << testing::PrintToString(name) << " gave " << path->string();
        }
    }
}

// Each archive is written to a scratch folder, read back and extracted two levels below it. A name
// that climbed out with one ".." would land in "outer", where the tests can look for it.
class ZipExtraction : public testing::Test {
protected:
    std::expected<void, UpdateError> extract(const std::vector<test::ZipEntry>& entries, bool deflate = false) {
        test::writeZip(dir_ / "package.zip", entries, deflate);
        return extractZip(bytesOf(test::readFile(dir_ / "package.zip")), target_);
    }

    static std::string failure(const std::expected<void, UpdateError>& result) {
        return result ? "ok" : result.error().message;
    }

    void SetUp() override { std::filesystem::create_directories(target_); }

    // Must stay above target_, whose initializer uses it; members are initialized in the order of
    // their declaration.
    test::TempDir dir_;
    std::filesystem::path target_ = dir_ / "outer" / "folder";
};

TEST_F(ZipExtraction, WritesFilesAndFolders) {
    // The third value is the Unix mode in octal: 040755 marks a folder, and 0 carries no file type
    // and counts as a plain file. "deep/er" has no entry of its own, so missing parent folders are
    // made on the way. The 200 000 equal letters deflate to far less than a hundredth and still
    // pass: the limit on the ratio leaves entries this small alone.
    ASSERT_EQ(failure(extract({{"setup.exe", "installer"},
                               {"docs/", "", 040755},
                               {"docs/readme.txt", "text"},
                               {"deep/er/file", std::string(200'000, 'z')},
                               {"dos.msi", "msi", 0}},
                              true)),
              "ok");
    EXPECT_EQ(test::readFile(target_ / "setup.exe"), "installer");
    EXPECT_EQ(test::readFile(target_ / "docs" / "readme.txt"), "text");
    EXPECT_EQ(test::readFile(target_ / "deep" / "er" / "file"), std::string(200'000, 'z'));
    EXPECT_EQ(test::readFile(target_ / "dos.msi"), "msi");
}

TEST_F(ZipExtraction, StopsAtANameThatLeavesTheFolder) {
    for (const std::string name : {"../escaped.exe", "/tmp/escaped.exe", "C:\\escaped.exe", "\\\\host\\share\\x.exe",
                                   "a/../../escaped.exe", "NUL.exe"}) {
        // Each name starts with an empty folder, so first.txt below can only come from this round.
        std::filesystem::remove_all(target_);
        std::filesystem::create_directories(target_);
        // Entries are written in the order of the archive until one is refused. What came before
        // it stays on disk, so after an error the folder holds a part of the archive and must not
        // be used.
        EXPECT_EQ(failure(extract({{"first.txt", "kept"}, {name, "evil"}, {"after.txt", "never"}})),
                  "invalid Zip archive: Invalid file path")
            << name;
        EXPECT_EQ(test::readFile(target_ / "first.txt"), "kept");
        EXPECT_FALSE(std::filesystem::exists(target_ / "after.txt"));
        EXPECT_FALSE(std::filesystem::exists(dir_ / "outer" / "escaped.exe"));
        EXPECT_FALSE(std::filesystem::exists("/tmp/escaped.exe"));
    }
}

TEST_F(ZipExtraction, RefusesSymbolicLinksAndSpecialFiles) {
    // The leading octal digits of the mode are the file type: 12 is a symbolic link, whose content
    // is its destination, and 01 is a named pipe.
    EXPECT_EQ(failure(extract({{"link.exe", "/bin/sh", 0120777}})),
              "unsupported Zip archive: symbolic links and special files are not supported");
    // symlink_status() looks at the link itself. A plain exists() follows it and would answer for
    // /bin/sh instead.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target_ / "link.exe")));
    EXPECT_EQ(failure(extract({{"fifo", "", 010644}})),
              "unsupported Zip archive: symbolic links and special files are not supported");
}

TEST_F(ZipExtraction, RefusesTwoEntriesForOneFile) {
    // Whichever came second would silently replace the first; on Windows letters' case makes no difference.
    const std::vector<std::pair<std::string, std::string>> pairs = {{"setup.exe", "setup.exe"},
                                                                    {"setup.exe", "SETUP.exe"},
                                                                    {"a/b.txt", "./a\\b.txt"},
                                                                    {"docs/", "docs/"},
                                                                    {"x", "x/"}};
    // Names are compared after cleaning and without regard to case: "./a\b.txt" becomes a/b.txt,
    // and "x/" becomes x, so a folder also clashes with a file. The message quotes the second name
    // as the archive spells it.
    for (const auto& [first, second] : pairs) {
        std::filesystem::remove_all(target_);
        std::filesystem::create_directories(target_);
        EXPECT_EQ(failure(extract({{first, "signed for"}, {second, "swapped in"}, {"after.txt", "never"}})),
                  "invalid Zip archive: " + second + " is in the archive twice")
            << first << " / " << second;
        EXPECT_FALSE(std::filesystem::exists(target_ / "after.txt"));
        // A pair of folders leaves no file whose content could be compared.
        if (first.ends_with('/')) continue;
        EXPECT_EQ(test::readFile(target_ / first), "signed for");
    }
}

TEST_F(ZipExtraction, RefusesAbsurdArchives) {
    std::vector<test::ZipEntry> many;
    // The loop includes 10 000 itself and so makes 10 001 entries, one more than allowed.
    for (int i = 0; i <= 10'000; ++i) many.push_back({"f" + std::to_string(i), ""});
    EXPECT_EQ(failure(extract(many)), "unsupported Zip archive: more than 10000 entries");
    EXPECT_TRUE(std::filesystem::is_empty(target_)) << "counted before anything is written";

    // 2 MiB of zeros deflate to a few KiB: a bomb's ratio. Text of the same size compresses far less.
    EXPECT_EQ(failure(extract({{"small.txt", "ok"}, {"setup.exe", std::string(std::size_t{2} << 20, '\0')}}, true)),
              "unsupported Zip archive: setup.exe is compressed more than 100 to 1");
    // The refused entry leaves no file behind, not even a part of one.
    EXPECT_FALSE(std::filesystem::exists(target_ / "setup.exe"));
    std::string text;
    // The product wraps at 32 bits, so the digits follow no simple pattern: 0, 2654435761,
    // 1013904226 and so on. Digits and commas still compress somewhat, but nowhere near 100 to 1.
    for (unsigned i = 0; text.size() < (2u << 20); ++i) text += std::to_string(i * 2654435761u) + ",";
    // As large as the zeros refused above, so it is the ratio and not the size that decides there.
    EXPECT_EQ(failure(extract({{"numbers.txt", text}}, true)), "ok");

    // An archive that records sizes of more than 2 GiB unpacked is refused on the record alone.
    test::writeZip(dir_ / "package.zip", {{"setup.exe", "small"}});
    std::string archive = test::readFile(dir_ / "package.zip");
    // With a single entry the first match is its only directory record.
    const std::size_t central = archive.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    // The field is four bytes at offset 24, lowest byte first, so 0xC0000000 is written as 00 00
    // 00 C0. The file's own header and its five bytes of data stay as they were.
    for (unsigned i = 0; i < 4; ++i)  // the uncompressed size of the central directory's record: 3 GiB
        archive[central + 24 + i] = static_cast<char>((0xC0000000u >> (8 * i)) & 0xFF);
    const auto huge = extractZip(bytesOf(archive), target_);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().message, "unsupported Zip archive: its files unpack to more than 2 GiB");
}

TEST_F(ZipExtraction, ReportsDamagedArchives) {
    test::writeZip(dir_ / "package.zip", {{"setup.exe", "installer bytes"}});
    std::string archive = test::readFile(dir_ / "package.zip");

    std::string damaged = archive;
    // The entry is stored uncompressed, so the flipped bit turns 'i' (0x69) into 'I' (0x49) in the
    // content itself. All sizes still agree, and only the checksum can tell.
    damaged[30 + 9] ^= 0x20;  // the first byte of the stored data, after the local header and the name
    auto result = extractZip(bytesOf(damaged), target_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind, UpdateErrorKind::ArchiveFailure);
    EXPECT_EQ(result.error().message, "invalid Zip archive: CRC error");

    // The end record takes the last 22 bytes of an archive without a comment, so cutting 30
    // removes it and the tail of the directory record. Only the start of the message is fixed, as
    // the rest depends on what the reader misses first.
    result = extractZip(bytesOf(archive.substr(0, archive.size() - 30)), target_);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("invalid Zip archive: ")) << result.error().message;

    // These bytes pass for a zip when a package is recognised, so extraction has to cope with an
    // archive that has no directory at all.
    result = extractZip(bytesOf("PK\x03\x04 nothing else"), target_);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "invalid Zip archive: Not a zip archive");
}

TEST(TemporaryFolder, FreshPrivateFolderWithARandomSuffix) {
    test::PrivateTempFolder temp;
    const auto first = createUpdaterFolder("KAVORA", "5.8.0");
    const auto second = createUpdaterFolder("KAVORA", "5.8.0");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    for (const auto& folder : {*first, *second}) {
        EXPECT_EQ(folder.parent_path(), temp.path());
        // The pattern covers the whole folder name: application, version, "-updater-" and exactly
        // six letters or digits.
        EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("KAVORA-5\\.8\\.0-updater-[A-Za-z0-9]{6}")))
            << folder;
        // Exactly the owner's three rights: other users can neither read the installer nor replace
        // it before it is started.
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
    }
}

TEST(TemporaryFolder, DrawsAgainForTakenNamesAndGivesUpAfter65536Attempts) {
    test::TempDir parent;
    std::filesystem::create_directory(parent / "p-taken");
    parent.write("p-file", "a file takes the name as well");
    int calls = 0;
    const auto folder = createUniqueFolder(parent.path(), "p-", [&] {
        // The first name meets a folder and the second a file; both count as taken, and the third
        // is free.
        return ++calls == 1 ? "taken" : calls == 2 ? "file" : "free";
    });
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, parent / "p-free");

    calls = 0;
    // The name drawn is always the taken one, so nothing but the limit ends the loop. The error
    // then names the parent folder and not the last name tried.
    const auto full = createUniqueFolder(parent.path(), "p-", [&] {
        ++calls;
        return "taken";
    });
    ASSERT_FALSE(full);
    EXPECT_EQ(calls, 65'536);
    EXPECT_EQ(full.error().kind, UpdateErrorKind::FileSystemFailure);
    EXPECT_EQ(full.error().message, "too many temporary files exist at path \"" + parent.path().string() + "\"");
}

TEST(TemporaryFolder, FailuresNameThePathQuoted) {
    test::TempDir parent;
    // A missing parent is reported at once as the system's own error, unlike a taken name, which
    // leads to another draw. The path in the message is the folder that was to be made.
    const auto missing = createUniqueFolder(parent / "missing", "p-", [] { return "x"; });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, UpdateErrorKind::FileSystemFailure);
    EXPECT_EQ(missing.error().message,
              "No such file or directory (os error 2) at path \"" + (parent / "missing" / "p-x").string() + "\"");
    // Backslashes and quotes in the path are escaped, so C:\Temp\a"b appears as C:\\Temp\\a\"b and
    // the closing quote stays unambiguous. The number is the errno value, 13 for EACCES.
    EXPECT_EQ(fileSystemFailure(std::make_error_code(std::errc::permission_denied), "C:\\Temp\\a\"b").message,
              "Permission denied (os error 13) at path \"C:\\\\Temp\\\\a\\\"b\"");
}

class PreparedInstaller : public testing::Test {
protected:
    PreparedInstaller() {
        update_.version = "5.8.0";
        update_.applicationName = "KAVORA";
        // Holds only the program's own path, which is not passed on. That is why the parameters
        // expected below end with a bare /ARGS or an empty LAUNCHAPPARGS.
        update_.processArguments = {"/opt/kavora/kavora"};
    }

    // The archive goes into scratch_ and not the temporary folder, whose entries the tests count.
    std::expected<InstallerCommand, UpdateError> prepareZip(const std::vector<test::ZipEntry>& entries) {
        test::writeZip(scratch_ / "package.zip", entries);
        return prepareInstaller(update_, bytesOf(test::readFile(scratch_ / "package.zip")));
    }

    // The one folder made in the temporary folder.
    std::filesystem::path updaterFolder() const {
        const auto entries = temp_.entries();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used here.
        // With no folder at all, at(0) throws and ends the test.
        EXPECT_EQ(entries.size(), 1u);
        return temp_.path() / entries.at(0);
    }

    test::TempDir scratch_;  // made before TMPDIR moves
    test::PrivateTempFolder temp_;
    AvailableUpdate update_;
};

TEST_F(PreparedInstaller, WritesAnNsisInstallerOut) {
    // Two leading bytes make it an NSIS installer; the rest is written out as it came.
    const std::string package = "MZ whatever it really is";
    const auto command = prepareInstaller(update_, bytesOf(package));
    ASSERT_TRUE(command) << command.error().message;
    const auto installer = updaterFolder() / "KAVORA-5.8.0-installer.exe";
    EXPECT_EQ(command->file, installer.string());
    EXPECT_EQ(command->parameters, "/P /R /UPDATE /ARGS");
    EXPECT_EQ(test::readFile(installer), package);
}

TEST_F(PreparedInstaller, WritesAnMsiPackageOutForMsiexec) {
    const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 compound file";
    const auto command = prepareInstaller(update_, bytesOf(package));
    ASSERT_TRUE(command) << command.error().message;
    const auto installer = updaterFolder() / "KAVORA-5.8.0-installer.msi";
    EXPECT_EQ(command->file, "msiexec.exe");  // SYSTEMROOT is not set here
    // An MSI package is not a program, so msiexec is started and the package becomes its
    // parameter, in quotes because the path may contain blanks.
    EXPECT_EQ(command->parameters,
              "/i \"" + installer.string() + "\" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=\"\"");
    EXPECT_EQ(test::readFile(installer), package);
}

TEST_F(PreparedInstaller, TakesTheFirstTopLevelExeOrMsiOfAZip) {
    // ".exe" is a name without an extension to std::filesystem and must not be taken for an
    // installer, whichever entry the listing returns first.
    const auto command = prepareZip({{"readme.txt", "r"}, {".exe", "hidden"}, {"app.msi", "m"}, {"setup.exe", "s"}});
    ASSERT_TRUE(command) << command.error().message;
    // Whichever the folder listing returns first.
    const auto folder = updaterFolder();
    std::string first;
    // The order of a folder listing is unspecified and need not be that of the archive, so the
    // test lists the same folder and expects whichever installer comes first there.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name == "app.msi" || name == "setup.exe") {
            first = name;
            break;
        }
    }
    if (first == "setup.exe") {
        EXPECT_EQ(command->file, (folder / "setup.exe").string());
        EXPECT_EQ(command->parameters, "/P /R /UPDATE /ARGS");
    } else {
        EXPECT_EQ(command->file, "msiexec.exe");
        EXPECT_TRUE(command->parameters.starts_with("/i \"" + (folder / "app.msi").string() + "\" /passive"));
    }
}

TEST_F(PreparedInstaller, ZipWithoutATopLevelInstaller) {
    // The extension is compared in lower case only, and sub-folders are not searched.
    for (const auto& entries : std::vector<std::vector<test::ZipEntry>>{
             {{"bin/setup.exe", "in a sub-folder"}}, {{"SETUP.EXE", "capitals"}}, {{"setup.Msi", "mixed case"}}}) {
        const auto command = prepareZip(entries);
        ASSERT_FALSE(command);
        EXPECT_EQ(command.error().kind, UpdateErrorKind::InstallerNotInArchive);
        EXPECT_EQ(command.error().message, "binary for the current target not found in the archive");
    }
    // The folders of the attempts stay.
    EXPECT_EQ(temp_.entries().size(), 3u);
}

TEST_F(PreparedInstaller, TheInstallerIsARegularFile) {
    // A folder named like an installer is not one, and is never started.
    auto command = prepareZip({{"setup.exe/", "", 040755}, {"setup.exe/readme.txt", "r"}});
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error().message, "binary for the current target not found in the archive");
    // The search passes over the folder and goes on to the next entry instead of giving up. The
    // name alone is looked for, since two updater folders exist by now.
    command = prepareZip({{"setup.exe/", "", 040755}, {"app.msi", "m"}});
    ASSERT_TRUE(command) << command.error().message;
    EXPECT_NE(command->parameters.find("app.msi"), std::string::npos) << command->parameters;
}

// A process killed at any instant of writing the installer has started nothing (it is started only after a whole
// write) and spoils nothing: it leaves at most its own folder with a part of the installer, and the next attempt
// writes the whole installer into a folder of its own.
TEST_F(PreparedInstaller, AWriterKilledMidInstallerLeavesTheNextAttemptWhole) {
    const std::string package = "MZ" + std::string(8 << 20, 'x');  // long enough to be cut in the middle
    const std::string name = "KAVORA-5.8.0-installer.exe";
    // The kills are spread over the time one write takes here, from the child's start (it says when).
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(prepareInstaller(update_, bytesOf(package)));
    const auto writing = std::chrono::steady_clock::now() - start;
    // The folder of the timing run is removed, so that all folders counted later come from killed
    // writers.
    std::filesystem::remove_all(temp_.path() / temp_.entries().at(0));
    constexpr int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        // The pipe lets the parent wait until the child really runs. Otherwise the time that fork
        // takes would count as writing time, and early kills would all hit before the work began.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_NE(pid, -1);
        if (pid == 0) {
            const char go = 1;
            (void)!::write(ready[1], &go, 1);
            (void)prepareInstaller(update_, bytesOf(package));
            // The child must never leave this block: it would return into gtest and run the
            // remaining tests a second time. It waits here for its kill, even when the installer
            // is already whole.
            for (;;) ::pause();
        }
        ::close(ready[1]);
        // Blocks until the child's byte arrives. The parent has closed its own writing end, so a
        // child that died early gives end of file and not an endless wait. The sleep then grows
        // with the round, from nothing in round 0 to 1.5 times the measured time in round 10 and
        // 2.85 times in round 19.
        char go = 0;
        (void)!::read(ready[0], &go, 1);
        ::close(ready[0]);
        // A forked writer starts slower than the parent ran: the instants span three times its time.
        std::this_thread::sleep_for(writing * 3 * round / rounds);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Every child has been waited for by now, so no writer is left and the folders no longer
    // change.
    const auto left = temp_.entries();
    // At most one folder per round; a child killed before it made its folder leaves none.
    EXPECT_LE(left.size(), static_cast<std::size_t>(rounds));
    int empty = 0, part = 0, whole = 0;
    for (const auto& folder : left) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temp_.path() / folder))
            names.push_back(entry.path().filename());
        ASSERT_LE(names.size(), 1u) << folder;
        if (names.empty()) {
            ++empty;
            continue;
        }
        EXPECT_EQ(names.at(0), name) << folder;
        const std::string written = test::readFile(temp_.path() / folder / name);
        // Whatever was written must be a beginning of the package, with no gaps or foreign bytes.
        // An empty file passes too and is counted as a part.
        EXPECT_TRUE(package.starts_with(written)) << folder << ": " << written.size() << " bytes";
        ++(written.size() == package.size() ? whole : part);
    }
    // Where the kills fall depends on the machine, so the spread is printed for the reader and not
    // asserted.
    std::printf("%d kills: %d before the folder, %d with it empty, %d mid-file, %d after the whole file\n", rounds,
                rounds - static_cast<int>(left.size()), empty, part, whole);

    const auto command = prepareInstaller(update_, bytesOf(package));
    ASSERT_TRUE(command) << command.error().message;
    // One folder more than before: the new attempt neither reuses nor clears what the killed ones
    // left.
    EXPECT_EQ(temp_.entries().size(), left.size() + 1);
    EXPECT_EQ(test::readFile(command->file), package);
}

TEST_F(PreparedInstaller, UnknownPackagesTouchNothing) {
    // "PK\x01\x02" begins like a zip but is none. Both ways of preparing a package must refuse
    // these bytes before they make a folder, which the last check confirms.
    for (const std::string package : {"", "M", "PK\x01\x02", "#!/bin/sh"}) {
        const auto command = prepareInstaller(update_, bytesOf(package));
        ASSERT_FALSE(command);
        EXPECT_EQ(command.error().message, "invalid updater binary format");
        const auto file = prepareDebianPackage(update_, bytesOf(package));
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().message, "invalid updater binary format");
    }
    EXPECT_TRUE(temp_.entries().empty());
}

TEST_F(PreparedInstaller, WritesADebianPackageOutUnderItsDebianName) {
    test::writeDebianPackage(scratch_ / "package.deb");
    const std::string package = test::readFile(scratch_ / "package.deb");
    const auto file = prepareDebianPackage(update_, bytesOf(package));
    ASSERT_TRUE(file) << file.error().message;
    // Debian's own naming, name_version_architecture.deb with underscores, unlike the dashes in
    // the names of the Windows installers.
    EXPECT_EQ(*file, updaterFolder() / "KAVORA_5.8.0_amd64.deb");
    EXPECT_TRUE(file->is_absolute());
    EXPECT_EQ(test::readFile(*file), package);
}

TEST_F(PreparedInstaller, APackageOfTheOtherSystemIsRefusedBeforeAnythingIsWritten) {
    test::writeDebianPackage(scratch_ / "package.deb");
    // prepareInstaller() handles the Windows kinds on whichever system it runs, which is how this
    // Linux build can test it. A Debian package is the one known kind it refuses, and
    // prepareDebianPackage() below refuses all the others.
    const auto command = prepareInstaller(update_, bytesOf(test::readFile(scratch_ / "package.deb")));
    ASSERT_FALSE(command);
    EXPECT_EQ(command.error().kind, UpdateErrorKind::UnsupportedPackageKind);
    for (const std::string package : {"MZ\x90 setup", "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 msi", "PK\x03\x04 zip"}) {
        const auto file = prepareDebianPackage(update_, bytesOf(package));
        ASSERT_FALSE(file);
        EXPECT_EQ(file.error().kind, UpdateErrorKind::UnsupportedPackageKind);
    }
    // The kind is settled before the folder is made, so a refusal leaves nothing to clean up.
    EXPECT_TRUE(temp_.entries().empty());
}

// This Linux build: a Windows installer comes back as an error, with nothing hidden, written or started.
TEST_F(PreparedInstaller, ThisBuildReturnsAWindowsInstallerUnstarted) {
    bool hidden = false;
    // The hook only records that it was called. A refused package must return before that point,
    // or the application would disappear with no installer running.
    update_.exitHook = [&hidden] { hidden = true; };
    // Unlike prepareInstaller(), this goes by the running build's own target, so an NSIS package
    // accepted there is refused here.
    const auto installed = installPackage(update_, bytesOf("MZ\x90 setup"));
    ASSERT_FALSE(installed);
    const UpdateError& error = installed.error();
    EXPECT_EQ(error.kind, UpdateErrorKind::UnsupportedPackageKind);
    EXPECT_EQ(error.message, "received an NSIS installer (.exe); this Linux build installs .deb packages");
    EXPECT_FALSE(hidden);
    EXPECT_TRUE(temp_.entries().empty());
}

}  // namespace
}  // namespace kavora::update
