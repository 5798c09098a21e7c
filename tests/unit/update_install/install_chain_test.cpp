// From the downloaded bytes to the end of the process: verification, installation, launch and exit, run in a
// child process that ends the way the shell ends.

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

#include "encoding/base64.hpp"
#include "local_server.hpp"
#include "process.hpp"
#include "update_test_support.hpp"

namespace kavora::update {
namespace {

using encoding::encodeBase64;

// An "installer" that records how it was started: a marker if the exit hook ran before it, then its arguments.
constexpr const char* recordingInstaller =
    "#!/bin/sh\n"
    "{ [ -e \"$HOOK_MARKER\" ] && echo hook-ran-first; printf '<%s>\\n' \"$@\"; } > \"$RECORD.tmp\"\n"
    "mv \"$RECORD.tmp\" \"$RECORD\"\n";

class InstallChain : public testing::Test {
protected:
    void SetUp() override { key_ = test::makeMinisignKey(dir_, "release"); }

    // Signs `package` with minisign and runs the chain on it with the launch arguments.
    // `source` is the package file, or the URL it is downloaded from (then `package` is signed).
    test::ProcessResult run(const std::filesystem::path& package, const std::vector<std::string>& arguments = {},
                            const std::string& signature = "", const std::string& source = "") {
        test::ProcessOptions options;
        options.env = environment();
        return test::runProcess(command(package, arguments, signature, source), options);
    }

    std::vector<std::string> command(const std::filesystem::path& package,
                                     const std::vector<std::string>& arguments = {}, const std::string& signature = "",
                                     const std::string& source = "") {
        const std::string signatureText =
            signature.empty() ? encodeBase64(test::minisignSign(key_, package)) : signature;
        std::vector<std::string> argv = {test::program("update-install-chain"),
                                         source.empty() ? package.string() : source,
                                         dir_.write("signature.txt", signatureText).string(),
                                         dir_.write("key.txt", encodeBase64(test::readFile(key_.publicKey))).string(),
                                         hookMarker_.string(),
                                         exitMarker_.string()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }

    std::map<std::string, std::string> environment() const {
        return {{"TMPDIR", temp_.path().string()},
                {"RECORD", record_.string()},
                {"HOOK_MARKER", hookMarker_.string()},
                {"KAVORA_TEST_CA_FILE", test::TestCertificates::get().caCert.string()}};
    }

    // What the installer recorded; it runs on after the chain has ended.
    std::string waitForRecord() const {
        for (int i = 0; i < 200 && !std::filesystem::exists(record_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(record_) ? test::readFile(record_) : "(the installer never ran)";
    }

    test::TempDir dir_;
    test::TempDir temp_;
    test::MinisignKey key_;
    std::filesystem::path record_ = dir_ / "record";
    std::filesystem::path hookMarker_ = dir_ / "hook-ran";
    std::filesystem::path exitMarker_ = dir_ / "normal-exit";
};

TEST_F(InstallChain, SignedZipIsVerifiedExtractedLaunchedAndTheProcessExitsZero) {
    test::writeZip(dir_ / "package.zip", {{"kavora-setup.exe", recordingInstaller}, {"data/payload.bin", "payload"}},
                   true);
    const auto result = run(dir_ / "package.zip", {"--open", "a b", "", "C:\\dir\\", "say \"hi\""});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(waitForRecord(),
              "hook-ran-first\n</P>\n</R>\n</UPDATE>\n</ARGS>\n<--open>\n<a b>\n<>\n<C:\\dir\\>\n<say \"hi\">\n");
    // The normal exit path did not run: nothing like the window-state file was written.
    EXPECT_FALSE(std::filesystem::exists(exitMarker_));
    // The installer and the folder it came in stay.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 1);
}

TEST_F(InstallChain, ADownloadedSignedZipIsLaunchedAndTheProcessExitsZero) {
    test::writeZip(dir_ / "package.zip", {{"kavora-setup.exe", recordingInstaller}}, true);
    test::LocalServer server;
    server.route("/KAVORA-5.8.0.zip", {.body = test::readFile(dir_ / "package.zip")});
    const auto result = run(dir_ / "package.zip", {}, "", server.url("/KAVORA-5.8.0.zip"));
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(waitForRecord(), "hook-ran-first\n</P>\n</R>\n</UPDATE>\n</ARGS>\n");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/octet-stream");
    EXPECT_FALSE(std::filesystem::exists(exitMarker_));
}

TEST_F(InstallChain, ExitsZeroEvenWhenTheInstallerCannotStart) {
    // An NSIS package is started whatever it really is; here it is no program this system can run.
    const auto package = dir_.write("package.exe", "MZ\x90 not a program for this system");
    const auto result = run(package);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_TRUE(std::filesystem::exists(hookMarker_));
    EXPECT_FALSE(std::filesystem::exists(exitMarker_));
    const auto folders = std::filesystem::directory_iterator(temp_.path());
    ASSERT_NE(folders, std::filesystem::directory_iterator());
    EXPECT_EQ(test::readFile(folders->path() / "KAVORA-5.8.0-installer.exe"), test::readFile(package));
}

// The folder the installer is started from is its owner's from the moment it exists: made with mode 0700, not
// made open and narrowed afterwards.
TEST_F(InstallChain, TheInstallersFolderIsOwnerOnlyFromTheStart) {
    const auto package = dir_.write("package.exe", "MZ\x90 not a program for this system");
    const auto calls = test::traceCalls(command(package), "mkdir,mkdirat,chmod,fchmodat", environment());
    if (!calls) GTEST_SKIP() << "strace cannot trace here";
    int created = 0;
    const std::regex onTheFolder(R"([^"]*"[^"]*/KAVORA-5\.8\.0-updater-[A-Za-z0-9]{6}".*)");
    for (const std::string& call : *calls) {
        if (!std::regex_match(call, onTheFolder)) continue;  // the installer inside is made executable, rightly
        EXPECT_EQ(call.find("chmod"), std::string::npos) << "narrowed afterwards: " << call;
        if (call.find("mkdir") == std::string::npos) continue;
        ++created;
        EXPECT_NE(call.find(", 0700)"), std::string::npos) << call;
    }
    EXPECT_EQ(created, 1);
}

TEST_F(InstallChain, FailuresReturnBeforeAnythingIsWrittenOrHidden) {
    const auto package = dir_.write("package.zip", "PK\x03\x04 damaged");
    const auto tampered = dir_.write("tampered.zip", "PK\x03\x04 damaged!");
    const std::string signature = encodeBase64(test::minisignSign(key_, package));

    auto result = run(tampered, {}, signature);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "The signature verification failed\n");
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));

    result = run(dir_.write("empty", ""));
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "invalid updater binary format\n");
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));

    result = run(package);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_TRUE(result.out.starts_with("invalid Zip archive: ")) << result.out;

    EXPECT_FALSE(std::filesystem::exists(hookMarker_));
    // A returned failure leaves the process to carry on and end normally.
    EXPECT_TRUE(std::filesystem::exists(exitMarker_));
}

}  // namespace
}  // namespace kavora::update
