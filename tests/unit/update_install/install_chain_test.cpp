// From the downloaded bytes to the new start: verification, the hand-over of a Debian package to pkexec and the
// installer helper (the recorder, tests/support/package-installer-recorder, stands in for both), and the start of
// the program again once it is installed, run in a child process.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

#include "encoding/base64.hpp"
#include "local_server.hpp"
#include "platform/run_program.hpp"
#include "process.hpp"
#include "update_test_support.hpp"

namespace kavora::update {
namespace {

using encoding::encodeBase64;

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
        std::map<std::string, std::string> env = {
            {"TMPDIR", temp_.path().string()},
            {"KAVORA_TEST_INSTALLER_RECORD", record_.string()},
            {"KAVORA_TEST_RESTART_RECORD", restarted_.string()},
            {"KAVORA_TEST_CA_FILE", test::TestCertificates::get().caCert.string()}};
        if (installerStatus_ != 0) env.emplace("KAVORA_TEST_INSTALLER_STATUS", std::to_string(installerStatus_));
        return env;
    }

    // What `file` says once it is there: the installer and the restarted program run on after the chain ended.
    static std::string waitFor(const std::filesystem::path& file) {
        for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(file) ? test::readFile(file) : "(never written)";
    }

    // What the recorder writes for the package file `package` that it was handed, with the signature `signature`.
    static std::string recordFor(const std::filesystem::path& package, const std::string& signature,
                                 const std::string& sha256) {
        return "argument " + test::program("kavora-install-update-for-tests") + "\nargument " + package.string() +
               "\nargument " + signature + "\nargument kavora-desktop\nargument 5.8.0\nargument amd64\nsha256 " +
               sha256 + "\n";
    }

    // The installer's record without its first line (the waiter's process id).
    std::string installerRecord() const {
        const std::string record = waitFor(record_);
        return record.substr(record.find('\n') + 1);
    }

    // The package file the chain handed over (its folder is gone by now).
    std::filesystem::path handedPackage() const {
        std::istringstream record(waitFor(record_));
        for (std::string line; std::getline(record, line);)
            if (line.starts_with("argument ") && line.ends_with(".deb")) return line.substr(9);
        return {};
    }

    static std::string sha256Of(const std::filesystem::path& file) {
        const auto summed = test::runProcess({"/usr/bin/sha256sum", file.string()});
        return summed.out.substr(0, 64);
    }

    test::TempDir dir_;
    test::TempDir temp_;
    test::MinisignKey key_;
    std::filesystem::path record_ = dir_ / "record";
    std::filesystem::path restarted_ = dir_ / "restarted";
    int installerStatus_ = 0;
    std::filesystem::path hookMarker_ = dir_ / "hook-ran";
    std::filesystem::path exitMarker_ = dir_ / "normal-exit";
};

TEST_F(InstallChain, ASignedDebianPackageGoesToThePackageInstallerAndTheProgramStartsAgain) {
    test::writeDebianPackage(dir_ / "package.deb");
    const std::string signature = encodeBase64(test::minisignSign(key_, dir_ / "package.deb"));
    const auto result = run(dir_ / "package.deb", {"--restarted", "a b", "", "--x=\"y\""}, signature);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    const auto package = handedPackage();
    EXPECT_EQ(package.filename(), "KAVORA_5.8.0_amd64.deb");
    EXPECT_EQ(package.parent_path().parent_path(), temp_.path());
    EXPECT_EQ(installerRecord(), recordFor(package, signature, sha256Of(dir_ / "package.deb")));
    // Installed: the program ended as a close does, then became the program at the same path, with the same
    // arguments.
    EXPECT_EQ(test::readFile(hookMarker_), "ended\n");
    EXPECT_EQ(waitFor(restarted_), "--restarted\na b\n\n--x=\"y\"\n");
    // Nothing of the run stays in the temporary folder.
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

TEST_F(InstallChain, ADownloadedSignedDebianPackageGoesToThePackageInstaller) {
    test::writeDebianPackage(dir_ / "package.deb");
    test::LocalServer server;
    server.route("/KAVORA-5.8.0.deb", {.body = test::readFile(dir_ / "package.deb")});
    const std::string signature = encodeBase64(test::minisignSign(key_, dir_ / "package.deb"));
    const auto result = run(dir_ / "package.deb", {"--restarted"}, signature, server.url("/KAVORA-5.8.0.deb"));
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(installerRecord(), recordFor(handedPackage(), signature, sha256Of(dir_ / "package.deb")));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/octet-stream");
    EXPECT_EQ(waitFor(restarted_), "--restarted\n");
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
}

// The person dismissed the dialog, or was not authorised: the error says so, the program goes on without starting
// again, and the package is gone.
TEST_F(InstallChain, ADeclinedInstallationIsAnErrorAndNothingStartsAgain) {
    test::writeDebianPackage(dir_ / "package.deb");
    const std::vector<std::pair<int, std::string>> cases = {
        {126, "the request to install was dismissed; the update is offered again in a day"},
        {127,
         "the installation was not authorised (Error executing command as another user: Not authorized); to "
         "install it by hand, download "},
    };
    for (const auto& [status, message] : cases) {
        installerStatus_ = status;
        const auto result = run(dir_ / "package.deb", {"--restarted", "again"});
        EXPECT_EQ(result.exitStatus, 3) << status;
        EXPECT_EQ(result.out, message + "\n") << status;
        EXPECT_FALSE(std::filesystem::exists(hookMarker_)) << status;
        EXPECT_FALSE(std::filesystem::exists(restarted_)) << status;
        EXPECT_TRUE(std::filesystem::is_empty(temp_.path())) << status;
    }
}

// The folder the installer is started from is its owner's from the moment it exists: made with mode 0700, not
// made open and narrowed afterwards.
TEST_F(InstallChain, TheInstallersFolderIsOwnerOnlyFromTheStart) {
    const auto package = dir_ / "package.deb";
    test::writeDebianPackage(package);
    const auto calls = test::traceCalls(command(package), "mkdir,mkdirat,chmod,fchmodat", environment());
    if (!calls) KAVORA_UNMET_NEED("strace cannot trace here", test::canTrace);
    int created = 0;
    const std::regex onTheFolder(R"([^"]*"[^"]*/KAVORA-5\.8\.0-updater-[A-Za-z0-9]{6}".*)");
    for (const std::string& call : *calls) {
        if (!std::regex_match(call, onTheFolder)) continue;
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

    // Windows packages are never started on Linux.
    result = run(package);
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "received a zip archive (.zip); this Linux build installs .deb packages\n");
    result = run(dir_.write("setup.exe", "#!/bin/sh\n"), {}, "");
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "invalid updater binary format\n");
    result = run(dir_.write("setup2.exe", "MZ\x90 setup"));
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out, "received an NSIS installer (.exe); this Linux build installs .deb packages\n");
    EXPECT_TRUE(std::filesystem::is_empty(temp_.path()));
    EXPECT_FALSE(std::filesystem::exists(record_));

    EXPECT_FALSE(std::filesystem::exists(hookMarker_));
    // A returned failure leaves the process to carry on and end normally.
    EXPECT_TRUE(std::filesystem::exists(exitMarker_));
}

// What the installation runs: a program that cannot be started is the system's reason; one that runs is waited
// for, with what it said on standard error and how it ended.
TEST(RunProgram, ReportsTheEndAndTheErrorOutputOrWhyItCouldNotStart) {
    test::TempDir dir;
    const std::vector<std::string> missing = {(dir / "pkexec").string()};
    EXPECT_EQ(platform::runProgram(missing).error(), "No such file or directory (os error 2)");
    const std::vector<std::string> notAProgram = {dir.write("installer", "no program").string()};
    EXPECT_EQ(platform::runProgram(notAProgram).error(), "Permission denied (os error 13)");

    const std::vector<std::string> says = {"/bin/sh", "-c", "echo out; echo first >&2; echo last >&2; exit 4"};
    const auto ended = platform::runProgram(says, platform::StandardOutput::Keep);
    ASSERT_TRUE(ended);
    EXPECT_TRUE(ended->exited);
    EXPECT_EQ(ended->status, 4);
    EXPECT_EQ(ended->output, "out\n");
    EXPECT_EQ(ended->errorOutput, "first\nlast\n");
    EXPECT_EQ(platform::runProgram(says)->output, "");

    const std::vector<std::string> killed = {"/bin/sh", "-c", "kill -9 $$"};
    const auto signalled = platform::runProgram(killed);
    ASSERT_TRUE(signalled);
    EXPECT_FALSE(signalled->exited);
    EXPECT_EQ(signalled->status, 9);
}

}  // namespace
}  // namespace kavora::update
