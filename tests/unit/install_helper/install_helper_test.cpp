// The installer helper's checks: what is installed is the signed package of the offered name, version and
// architecture, taken without following links; anything else is refused before apt-get runs, and nothing of the
// run stays in the helper's folder.

#include "install_helper/install_update.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>

#include "encoding/base64.hpp"
#include "process.hpp"
#include "update_test_support.hpp"

namespace kavora::install_helper {
namespace {

using encoding::encodeBase64;

// Gives each test two minisign keys, a valid package under user/ and a setup whose apt-get is a
// recorder script. The recorder learns the path of its record through the environment, so a test
// can read afterwards whether apt-get was reached and with which arguments.
class InstallHelper : public testing::Test {
protected:
    void SetUp() override {
        key_ = test::makeMinisignKey(dir_, "release");
        // This key is not put into setup_, so a signature made with it must be refused even when
        // it fits the file.
        otherKey_ = test::makeMinisignKey(dir_, "other");
        // The folder root-work is not created here: installUpdate has to make it. The later
        // is_empty checks depend on that, because is_empty throws for a path that does not exist.
        setup_ = {.workParent = dir_ / "root-work",
                  .aptGet = std::string(KAVORA_SOURCE_DIR) + "/tests/support/apt-get-recorder",
                  .dpkgDeb = "/usr/bin/dpkg-deb",
                  .publicKey = encodeBase64(test::readFile(key_.publicKey)),
                  .packageName = "kavora-desktop",
                  .architecture = "amd64",
                  .sizeLimit = 1024 * 1024};
        ::setenv("KAVORA_TEST_APT_RECORD", aptRecord_.c_str(), 1);
        ::unsetenv("KAVORA_TEST_APT_STATUS");
        std::filesystem::create_directories(package_.parent_path());
        test::writeDebianPackage(package_, "5.8.0", "kavora-desktop", "amd64");
    }
    // The variable belongs to the whole process and would otherwise still be set when the next
    // test starts.
    void TearDown() override { ::unsetenv("KAVORA_TEST_APT_RECORD"); }

    std::string sign(const std::filesystem::path& file, const test::MinisignKey& key) const {
        return encodeBase64(test::minisignSign(key, file));
    }

    // An empty signature stands for a good signature of package_, not of the given file: signing
    // the file itself would mean reading the named pipe or the missing file in those cases. The
    // offer is the same whatever the file is, which is what makes packages with other fields
    // mismatch.
    HelperRequest request(const std::filesystem::path& file, std::string signature = "") const {
        if (signature.empty()) signature = sign(package_, key_);
        return {file, std::move(signature), {"kavora-desktop", "5.8.0", "amd64"}};
    }

    // A record that does not exist reads as empty text, which is how the tests see that apt-get
    // was not reached.
    std::string aptRecord() const { return std::filesystem::exists(aptRecord_) ? test::readFile(aptRecord_) : ""; }

    // Has to stay above the paths below: members are initialised in the order of their
    // declaration, and both paths are built from this folder.
    test::TempDir dir_;
    test::MinisignKey key_, otherKey_;
    HelperSetup setup_;
    std::filesystem::path aptRecord_ = dir_ / "apt-record";
    std::filesystem::path package_ = dir_ / "user" / "KAVORA_5.8.0_amd64.deb";
};

TEST_F(InstallHelper, TheSignedOfferedPackageIsInstalledFromRootsOwnCopy) {
    ASSERT_TRUE(installUpdate(request(package_), setup_));
    const std::string record = aptRecord();
    // sha256sum prints 64 hex digits and then the file name; only the digest is kept.
    const std::string sha256 = test::runProcess({"/usr/bin/sha256sum", package_.string()}).out.substr(0, 64);
    const std::string copy = "/kavora-desktop_5.8.0_amd64.deb";
    // The end of the folder's name after "update-" is not known to the test, so the record is
    // searched in two pieces, up to that point and from the file name on. The "--" ends apt-get's
    // options, so the path after it cannot be taken for one.
    ASSERT_NE(record.find("argument install\nargument --yes\nargument --reinstall\nargument --\nargument " +
                          setup_.workParent.string() + "/update-"),
              std::string::npos)
        << record;
    // Equal digests show that apt-get was given the same bytes as the user's file. The copy's name
    // is built from name, version and architecture, not taken from the source file, which is
    // called KAVORA_5.8.0_amd64.deb.
    EXPECT_NE(record.find(copy + "\nsha256 " + sha256 + "\nowner 700 600\n"), std::string::npos) << record;
    // The copy and its folder are gone.
    EXPECT_TRUE(std::filesystem::is_empty(setup_.workParent));
}

// Each row departs from a good request in one point, so the expected message shows which check
// refused it.
TEST_F(InstallHelper, AnyFailedCheckIsRefusedAndNothingReachesApt) {
    // Builds a real package with the given fields, so that a correctly signed file can still
    // differ from the offer.
    const auto write = [&](const std::string& name, const std::string& version, const std::string& architecture) {
        const auto file = dir_ / "user" / (name + "_" + version + "_" + architecture + ".deb");
        test::writeDebianPackage(file, version, name, architecture);
        return file;
    };
    const auto other = write("kavora-other", "5.8.0", "amd64");
    const auto older = write("kavora-desktop", "5.7.0", "amd64");
    const auto foreign = write("kavora-desktop", "5.8.0", "i386");
    // Signed with the right key in its row, so the refusal comes from reading it as a package and
    // not from its signature.
    const auto text = dir_.write("user/text.deb", "not a Debian package\n");
    const auto link = dir_ / "user" / "link.deb";
    // The link leads to the good package and its row carries the good signature, so the link
    // itself is the only reason left to refuse it.
    std::filesystem::create_symlink(package_, link);
    // Here the last part of the requested path is a regular file and the link sits one level
    // higher, which a check of the file alone would not notice.
    std::filesystem::create_directory_symlink(dir_ / "user", dir_ / "linked-folder");
    const auto fifo = dir_ / "user" / "fifo.deb";
    // Opening a pipe for reading normally waits until something opens it for writing, so a helper
    // that opened it in the plain way would hang this test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const struct {
        std::string what;
        HelperRequest request;
        std::function<void(HelperSetup&)> change;
        std::string message;
    } cases[] = {
        {"other bytes",
         request(package_, sign(other, key_)),
         {},
         "its signature does not verify (The signature verification failed)"},
        {"another key",
         request(package_, sign(package_, otherKey_)),
         {},
         "its signature does not verify (The signature was created with a different key than the one provided)"},
        {"another name",
         request(other, sign(other, key_)),
         {},
         "the package is named kavora-other, not the offered kavora-desktop"},
        {"another version",
         request(older, sign(older, key_)),
         {},
         "the package is version 5.7.0, not the offered 5.8.0"},
        {"another architecture",
         request(foreign, sign(foreign, key_)),
         {},
         "the package is for i386, not the offered amd64"},
        {"not a package", request(text, sign(text, key_)), {}, "it is not a Debian package ("},
        {"a link", request(link), {}, "the package " + link.string() + " is a symbolic link"},
        {"a linked folder",
         request(dir_ / "linked-folder" / package_.filename()),
         {},
         "a part of the package path " + (dir_ / "linked-folder" / package_.filename()).string() +
             " is a symbolic link or not a folder"},
        {"a named pipe", request(fifo), {}, "the package " + fifo.string() + " is not a regular file"},
        {"too large", request(package_), [](HelperSetup& s) { s.sizeLimit = 100; },
         "the package " + package_.string() + " is larger than 100 bytes"},
        {"missing", request(dir_ / "user" / "gone.deb"), {}, "could not open " + (dir_ / "user" / "gone.deb").string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copied for each row, so that the limit of 100 bytes in one of them does not carry over
        // to the next.
        HelperSetup setup = setup_;
        // Rows with {} leave the function empty, and calling an empty std::function throws.
        if (c.change) c.change(setup);
        const auto installed = installUpdate(c.request, setup);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().status, HelperStatus::Refused);
        // Only the start and the end are compared, because the table does not fix the words
        // between them, such as what follows "it is not a Debian package (".
        EXPECT_TRUE(installed.error().message.starts_with("refused the update: " + c.message))
            << installed.error().message;
        EXPECT_TRUE(installed.error().message.ends_with("; nothing was installed")) << installed.error().message;
        EXPECT_EQ(aptRecord(), "");
        EXPECT_TRUE(std::filesystem::is_empty(setup.workParent));
    }
}

TEST_F(InstallHelper, AnAptFailureIsReportedWithWhatAptSaid) {
    ::setenv("KAVORA_TEST_APT_STATUS", "100", 1);
    // The status set above makes the recorder act as a failing apt-get. It is unset right after
    // the call because a failed ASSERT leaves the test at once and would skip a later line.
    const auto installed = installUpdate(request(package_), setup_);
    ::unsetenv("KAVORA_TEST_APT_STATUS");
    ASSERT_FALSE(installed);
    // InstallFailed and not Refused: the checks had passed and apt-get was run, so the message
    // does not say that nothing was installed.
    EXPECT_EQ(installed.error().status, HelperStatus::InstallFailed);
    EXPECT_EQ(installed.error().message, "apt-get could not install kavora-desktop 5.8.0 (exit status 100)");
    EXPECT_TRUE(std::filesystem::is_empty(setup_.workParent));
}

// A work folder that others could write into, or a link in its place, is not used.
TEST_F(InstallHelper, AWorkFolderOthersCouldChangeIsNotUsed) {
    std::filesystem::create_directory(setup_.workParent);
    // Set in a separate step because the process's umask is applied when a folder is created and
    // could take away the write bits this case needs.
    std::filesystem::permissions(setup_.workParent, std::filesystem::perms(0777));
    auto installed = installUpdate(request(package_), setup_);
    ASSERT_FALSE(installed);
    // The whole message is compared, and it has no "refused the update" frame: the trouble is the
    // helper's own folder, not the package.
    EXPECT_EQ(installed.error().message, setup_.workParent.string() + " is not a folder of the helper's own");
    // Frees the name for the link below. remove takes only an empty folder, so it would throw if
    // the first attempt had left something inside.
    std::filesystem::remove(setup_.workParent);
    std::filesystem::create_directory_symlink(dir_ / "user", setup_.workParent);
    installed = installUpdate(request(package_), setup_);
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message.starts_with("could not open " + setup_.workParent.string()));
    EXPECT_EQ(aptRecord(), "");
}

TEST_F(InstallHelper, TheArgumentsAreCheckedBeforeAnythingIsOpened) {
    const std::string signature = sign(package_, key_);
    const std::string path = package_.string();
    // Each row spoils one thing in the good list at the end of the test. A wrong number of
    // arguments is a usage error; the right number with a bad value is a refusal. The signature of
    // 4097 letters is one byte over the limit named in its message, and "--force" stands where
    // apt-get could read an option.
    const struct {
        std::vector<std::string> arguments;
        HelperStatus status;
        std::string message;
    } cases[] = {
        {{path, signature, "kavora-desktop", "5.8.0"},
         HelperStatus::Usage,
         "usage: kavora-install-update PACKAGE SIGNATURE NAME VERSION ARCHITECTURE"},
        {{"relative.deb", signature, "kavora-desktop", "5.8.0", "amd64"},
         HelperStatus::Refused,
         "refused the update: the package path is not absolute; nothing was installed"},
        {{path, "a\nb", "kavora-desktop", "5.8.0", "amd64"},
         HelperStatus::Refused,
         "refused the update: the signature is not base64 text of at most 4096 bytes; nothing was installed"},
        {{path, std::string(4097, 'A'), "kavora-desktop", "5.8.0", "amd64"},
         HelperStatus::Refused,
         "refused the update: the signature is not base64 text of at most 4096 bytes; nothing was installed"},
        {{path, signature, "openssh-server", "5.8.0", "amd64"},
         HelperStatus::Refused,
         "refused the update: this helper installs only kavora-desktop; nothing was installed"},
        {{path, signature, "kavora-desktop", "--force", "amd64"},
         HelperStatus::Refused,
         "refused the update: the offered version is not a Debian version; nothing was installed"},
        {{path, signature, "kavora-desktop", "5.8.0", "i386"},
         HelperStatus::Refused,
         "refused the update: this helper installs only packages for amd64; nothing was installed"},
    };
    for (const auto& c : cases) {
        const auto parsed = parseHelperArguments(c.arguments, setup_);
        ASSERT_FALSE(parsed) << c.message;
        EXPECT_EQ(parsed.error().status, c.status);
        EXPECT_EQ(parsed.error().message, c.message);
    }
    // The same values the rows start from, so their failures come from the one change and not from
    // something they share.
    const std::vector<std::string> good = {path, signature, "kavora-desktop", "5.8.0", "amd64"};
    const auto parsed = parseHelperArguments(good, setup_);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->package, package_);
    // The outer parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(parsed->offered, (update::DebianPackageFields{"kavora-desktop", "5.8.0", "amd64"}));
}

}  // namespace
}  // namespace kavora::install_helper
