// From the downloaded bytes to the end of the process: verification, the hand-over of a Debian package to the
// package installer (the recorder, tests/support/package-installer-recorder), the end of the process and the
// start of the program again, run in a child process that ends the way the shell ends.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "encoding/base64.hpp"
#include "local_server.hpp"
#include "platform/installer_then_restart.hpp"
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
        return {{"TMPDIR", temp_.path().string()},
                {"KAVORA_TEST_INSTALLER_RECORD", record_.string()},
                {"KAVORA_TEST_INSTALLER_STATUS", std::to_string(installerStatus_)},
                {"KAVORA_TEST_RESTART_RECORD", restarted_.string()},
                {"KAVORA_TEST_CA_FILE", test::TestCertificates::get().caCert.string()}};
    }

    // What `file` says once it is there: the installer and the restarted program run on after the chain ended.
    static std::string waitFor(const std::filesystem::path& file) {
        for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return std::filesystem::exists(file) ? test::readFile(file) : "(never written)";
    }

    // What the recorder writes for the package file `package` that it was handed.
    static std::string recordFor(const std::filesystem::path& package, const std::string& sha256) {
        return "argument /usr/bin/apt-get\nargument install\nargument --yes\nargument --reinstall\nargument --\n"
               "argument " +
               package.string() + "\nsha256 " + sha256 + "\n";
    }

    // The installer's record without its first line (the waiter's process id).
    std::string installerRecord() const {
        const std::string record = waitFor(record_);
        return record.substr(record.find('\n') + 1);
    }

    // The one package file the chain wrote.
    std::filesystem::path writtenPackage() const {
        const auto folders = std::filesystem::directory_iterator(temp_.path());
        if (folders == std::filesystem::directory_iterator()) return {};
        return folders->path() / "KAVORA_5.8.0_amd64.deb";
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
    const auto result = run(dir_ / "package.deb", {"--restarted", "a b", "", "--x=\"y\""});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(std::filesystem::exists(hookMarker_));
    const auto package = writtenPackage();
    EXPECT_EQ(installerRecord(), recordFor(package, sha256Of(dir_ / "package.deb")));
    // Once the installer has ended, the program at the same path, with the same arguments.
    EXPECT_EQ(waitFor(restarted_), "--restarted\na b\n\n--x=\"y\"\n");
    // The normal exit path did not run: nothing like the window-state file was written.
    EXPECT_FALSE(std::filesystem::exists(exitMarker_));
    // The package and the folder it came in stay.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp_.path()), {}), 1);
    EXPECT_EQ(test::readFile(package), test::readFile(dir_ / "package.deb"));
}

TEST_F(InstallChain, ADownloadedSignedDebianPackageGoesToThePackageInstaller) {
    test::writeDebianPackage(dir_ / "package.deb");
    test::LocalServer server;
    server.route("/KAVORA-5.8.0.deb", {.body = test::readFile(dir_ / "package.deb")});
    const auto result = run(dir_ / "package.deb", {"--restarted"}, "", server.url("/KAVORA-5.8.0.deb"));
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(installerRecord(), recordFor(writtenPackage(), sha256Of(dir_ / "package.deb")));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Accept"), "application/octet-stream");
    EXPECT_EQ(waitFor(restarted_), "--restarted\n");
}

// The person declined, or the installation failed: the program that is there (the old one) starts again, and
// standard error says why.
TEST_F(InstallChain, AFailedInstallationStartsTheProgramAgainAndSaysSo) {
    installerStatus_ = 126;
    test::writeDebianPackage(dir_ / "package.deb");
    const auto result = run(dir_ / "package.deb", {"--restarted", "again"});
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_EQ(waitFor(restarted_), "--restarted\nagain\n");
    // The waiter shares the chain's standard error, which runProcess reads to its end.
    EXPECT_NE(result.err.find("[kavora] the package installer ended with exit status 126; nothing was updated, "
                              "starting the program again\n"),
              std::string::npos)
        << result.err;
}

// The folder the installer is started from is its owner's from the moment it exists: made with mode 0700, not
// made open and narrowed afterwards.
TEST_F(InstallChain, TheInstallersFolderIsOwnerOnlyFromTheStart) {
    const auto package = dir_ / "package.deb";
    test::writeDebianPackage(package);
    const auto calls = test::traceCalls(command(package), "mkdir,mkdirat,chmod,fchmodat", environment());
    if (!calls) GTEST_SKIP() << "strace cannot trace here";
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

// An installer that cannot be started (pkexec not installed) is the system's reason, and nothing else runs.
TEST(InstallerThenRestart, AnInstallerThatCannotStartIsAnErrorAndNothingRuns) {
    test::TempDir dir;
    const auto marker = dir / "restarted";
    const std::vector<std::string> restart = {"/usr/bin/touch", marker.string()};
    const std::vector<std::string> missing = {(dir / "pkexec").string(), "/usr/bin/apt-get"};
    const auto started = platform::startInstallerThenRestart(missing, restart);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), "No such file or directory (os error 2)");
    const std::vector<std::string> notAProgram = {dir.write("installer", "no program").string()};
    EXPECT_EQ(platform::startInstallerThenRestart(notAProgram, restart).error(), "Permission denied (os error 13)");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(std::filesystem::exists(marker));

    // Started: the restart follows the installer's end and the end of the program that started it, which the new
    // start must not find still there.
    const pid_t program = fork();
    ASSERT_GE(program, 0);
    if (program == 0) {
        const bool running =
            platform::startInstallerThenRestart(std::vector<std::string>{"/bin/true"}, restart).has_value();
        usleep(800'000);
        _exit(running ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_FALSE(std::filesystem::exists(marker)) << "restarted while the program still ran";
    int status = -1;
    ASSERT_EQ(waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace kavora::update
