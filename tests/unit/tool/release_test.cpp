// kavora-tool release: what it refuses before the build runs, what the build is given, and the release folder
// it makes from the packages the build left.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "process.hpp"
#include "temp_dir.hpp"
#include "tool_runs.hpp"

namespace {

using kavora::test::debBytes;
using kavora::test::msiBytes;
using kavora::test::nsisBytes;
using kavora::test::runProcess;
using kavora::test::tool;

// The macro is a string literal that joins with the path after it. The two key paths are built
// from this constant, so it has to stay above them: constants of one file are initialised in the
// order they are written.
const std::string fixtures = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/";
const std::string developmentPublic = fixtures + "dev-public-key.pub";
const std::string developmentSecret = fixtures + "dev-secret-key.TEST-ONLY.key";

void makeExecutable(const std::filesystem::path& file, const std::string& script) {
    std::ofstream(file) << script;
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// A release key pair, the packages a build would leave, a stand-in build that records what it was given, and the
// release tools: a stand-in authenticode-sign that marks what it signs, and the real winget-manifest.
class Release : public testing::Test {
protected:
    void SetUp() override {
        kavora::test::makeKeyPair(publicKey(), secretKey());
        // A fatal failure inside makeKeyPair returns only from that function, so it is asked for
        // here; without keys the rest of the setup would be pointless.
        if (HasFatalFailure()) return;
        const auto versionLine = tool({"--version"});
        ASSERT_EQ(versionLine.exitStatus, 0);
        // The output is one line, such as "kavora-tool 5.8.0" and a newline: substr drops the name
        // and the space, pop_back the newline, leaving "5.8.0". The packages have to carry this
        // version, since a release takes those of the tool's own version.
        version_ = versionLine.out.substr(std::string("kavora-tool ").size());
        version_.pop_back();
        std::filesystem::create_directories(dir_ / "installers");
        std::filesystem::create_directories(dir_ / "packages");
        std::filesystem::create_directories(dir_ / "tools");
        std::filesystem::create_symlink(KAVORA_SOURCE_DIR "/tools/release/winget-manifest",
                                        dir_ / "tools/winget-manifest");
        // Each call adds " signed" to the file named by its first argument and appends the
        // password file to dir_/signed. That file therefore shows how often signing ran and with
        // which password.
        makeExecutable(dir_ / "tools/authenticode-sign",
                       "#!/bin/sh\nprintf ' signed' >> \"$1\"\n"
                       "cat \"$KAVORA_CODESIGN_PASSWORD_FILE\" >> \"" +
                           (dir_ / "signed").string() + "\"\n");
        makeExecutable(dir_ / "build", "#!/bin/sh\nenv | grep '^KAVORA_' | sort > \"" + (dir_ / "build-env").string() +
                                           "\"\n[ -z \"$KAVORA_CODESIGN_PASSWORD_FILE\" ] || cat "
                                           "\"$KAVORA_CODESIGN_PASSWORD_FILE\" > \"" +
                                           (dir_ / "build-password").string() + "\"\n");
    }

    std::string publicKey() const { return (dir_ / "release.pub").string(); }
    std::string secretKey() const { return (dir_ / "release.key").string(); }
    // SetUp does not create this folder: the tool does, and the tests of failed releases check
    // that it is still absent.
    std::string output() const { return (dir_ / "release").string(); }

    // The packages lie in two folders, installers and packages, so a complete release has to
    // search both --packages-from options.
    void leaveEveryPackage() {
        dir_.write("installers/KAVORA_" + version_ + "_x64-setup.exe", nsisBytes);
        dir_.write("installers/KAVORA_" + version_ + "_x64_en-US.msi", msiBytes);
        dir_.write("packages/kavora-desktop_" + version_ + "_amd64.deb", debBytes);
    }

    // Runs the tool with a full set of valid options, so that a test names only what it changes.
    // The input is the tool's standard input, from which it reads passwords, one to a line.
    kavora::test::ProcessResult release(const std::string& publicKeyFile, const std::string& secretKeyFile,
                                        const std::vector<std::string>& more = {}, const std::string& input = "",
                                        const std::string& url = "https://downloads.example.com/kavora") {
        std::vector<std::string> command = {"release",
                                            "--service-host",
                                            "app.example.com",
                                            "--public-key",
                                            publicKeyFile,
                                            "--secret-key",
                                            secretKeyFile,
                                            "--download-url",
                                            url,
                                            "--packages-from",
                                            (dir_ / "installers").string(),
                                            "--packages-from",
                                            (dir_ / "packages").string(),
                                            "--release-tools",
                                            (dir_ / "tools").string(),
                                            "--app-config",
                                            KAVORA_SOURCE_DIR "/app.config.json"};
        command.insert(command.end(), more.begin(), more.end());
        // A test that brings its own --output replaces the default; otherwise the option would
        // stand twice on the command line.
        if (std::ranges::find(more, "--output") == more.end()) command.insert(command.end(), {"--output", output()});
        // What follows "--" is the build command, so this has to be added last, after the options
        // of the test.
        command.insert(command.end(), {"--", (dir_ / "build").string()});
        return tool(command, input, environment_);
    }

    bool buildRan() const { return std::filesystem::exists(dir_ / "build-env"); }

    // The build's KAVORA_ settings, by name.
    std::map<std::string, std::string> buildEnvironment() const {
        std::map<std::string, std::string> values;
        std::istringstream lines(kavora::test::readFile(dir_ / "build-env"));
        // Each line is split at its first '=' only, so a base64 value keeps its padding:
        // "NAME=YWI=" gives "NAME" and "YWI=".
        for (std::string line; std::getline(lines, line);)
            values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        return values;
    }

    kavora::test::TempDir dir_;
    std::string version_;
    std::map<std::string, std::string> environment_;  // for the tool, besides the test's own
};

TEST_F(Release, RefusesTheDevelopmentKeyInEitherHalfBeforeTheBuild) {
    // The development pair whole, then each half of it with the other half from the release pair.
    // The mixed pairs do not match either, so the expected message also shows that the development
    // key is recognised before a mismatch is reported.
    for (const auto& [publicKeyFile, secretKeyFile] :
         {std::pair{developmentPublic, developmentSecret}, std::pair{developmentPublic, secretKey()},
          std::pair{publicKey(), developmentSecret}}) {
        const auto result = release(publicKeyFile, secretKeyFile);
        EXPECT_EQ(result.exitStatus, 1) << publicKeyFile << " " << secretKeyFile;
        EXPECT_NE(result.err.find("error: refusing the development key"), std::string::npos) << result.err;
    }
    // Nothing removes build-env between the runs, so one check at the end covers all three.
    EXPECT_FALSE(buildRan());
}

// Every option is checked, and the key pair tried, before anything is built.
TEST_F(Release, RefusesWhatCannotMakeARelease) {
    kavora::test::TempDir other;
    // A valid pair that is not the release's: its secret half serves the case where the two keys
    // do not belong together.
    kavora::test::makeKeyPair(other / "other.pub", other / "other.key");
    // The folder is made non-empty by a subfolder alone, without a file in it.
    std::filesystem::create_directories(output() + "-full/old");
    const std::string missing = (dir_ / "missing.p12").string();
    const std::string certs = publicKey();  // any readable file
    // A file of no bytes where a folder is expected. std::filesystem::is_empty is true for such a
    // file, so a check by that function alone would let it through; the case expects the same
    // refusal as for a filled folder.
    const std::string emptyFile = dir_.write("a-file", "").string();
    const std::string good = "https://downloads.example.com/kavora";
    // Exit status 2: a command line the tool cannot act on; 1: keys that cannot make this release.
    const struct {
        // These options are added to the valid ones that release() supplies, so each case has a
        // single reason to be refused.
        std::vector<std::string> options;
        std::string url;
        std::string secret;  // "": the release key's
        int status;
        std::string error;
    } cases[] = {
        {{},
         "http://downloads.example.com/kavora/",
         "",
         2,
         "error: the download URL must begin with https:// (not http://downloads.example.com/kavora/)\n"},
        {{},
         "downloads.example.com",
         "",
         2,
         "error: the download URL must begin with https:// (not downloads.example.com)\n"},
        {{"--codesign-pkcs12", missing}, good, "", 2, "error: " + missing + ": no such file\n"},
        {{"--codesign-pkcs12", certs, "--codesign-pkcs11-module", "/usr/lib/p11.so"},
         good,
         "",
         2,
         "error: sign with --codesign-pkcs12 or with --codesign-pkcs11-module, not both\n"},
        {{"--codesign-pkcs11-module", "/usr/lib/p11.so", "--codesign-certs", certs},
         good,
         "",
         2,
         "error: --codesign-pkcs11-module needs --codesign-pkcs11-key and --codesign-certs\n"},
        {{"--timestamp-url", "http://timestamp.example.com/"},
         good,
         "",
         2,
         "error: --codesign-pkcs11-key, --codesign-certs and --timestamp-url go with a code-signing key\n"},
        {{"--codesign-pkcs12", certs, "--timestamp-url", "ftp://timestamp.example.com/"},
         good,
         "",
         2,
         "error: the time-stamp URL must begin with http:// or https:// (not ftp://timestamp.example.com/)\n"},
        {{"--output", output() + "-full"},
         good,
         "",
         2,
         "error: " + output() + "-full is not empty (remove it, or give another folder with --output)\n"},
        {{"--output", emptyFile},
         good,
         "",
         2,
         "error: " + emptyFile + " is not empty (remove it, or give another folder with --output)\n"},
        {{"--notes", "@" + missing}, good, "", 2, "error: " + missing + ": no such file\n"},
        {{},
         good,
         (other / "other.key").string(),
         1,
         "error: the secret key " + (other / "other.key").string() + " does not belong to the public key " +
             publicKey() + "\n"},
    };
    for (const auto& test : cases) {
        // An empty secret stands for the release's own key. Only the last case sets another, and
        // it is also the only one that expects status 1.
        const auto result =
            release(publicKey(), test.secret.empty() ? secretKey() : test.secret, test.options, "", test.url);
        EXPECT_EQ(result.exitStatus, test.status) << test.error;
        // The message must be the last thing on the error output, newline included; what the tool
        // printed before it does not matter.
        EXPECT_TRUE(result.err.ends_with(test.error)) << result.err;
    }
    // Checked once for the whole table: a build started by any of the cases would have left its
    // file.
    EXPECT_FALSE(buildRan());
}

// A complete release, followed from the settings the build receives, through Authenticode signing
// and update signatures, to the manifest and the winget folder.
TEST_F(Release, SignsAndDescribesWhatTheBuildLeft) {
    leaveEveryPackage();
    dir_.write("installers/KAVORA_0.0.1_x64-setup.exe", nsisBytes);  // an older build's: not this release's
    const std::string p12 = dir_.write("signer.p12", "a PKCS#12 file").string();
    // Left over in the person's shell from a release signed with a token: not this release's settings.
    environment_ = {{"KAVORA_CODESIGN_PKCS11_MODULE", "/usr/lib/old-token.so"},
                    {"KAVORA_CODESIGN_PASSWORD_FILE", "/tmp/old-password"}};
    // The release key asks for no password here, so the single line of input is the code-signing
    // one.
    const auto result =
        release(publicKey(), secretKey(), {"--codesign-pkcs12", p12, "--notes", "Fixes."}, "code-signing secret\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;

    // The build was given the release's settings, and the code-signing password in a file that lives no longer
    // than the release.
    auto settings = buildEnvironment();
    // operator[] gives an empty string for a missing setting, so the comparison fails instead of
    // throwing. It also inserts the name, so the contains() check further down only means
    // something for a name that was not looked up before.
    EXPECT_EQ(settings["KAVORA_SERVICE_HOST"], "app.example.com");
    // The build gets the whole public key file as base64; -w0 keeps it on one line, which reading
    // the settings line by line depends on.
    EXPECT_EQ(settings["KAVORA_UPDATE_PUBKEY"], runProcess({"/usr/bin/base64", "-w0", publicKey()}).out);
    EXPECT_EQ(settings["KAVORA_AUTHENTICODE_SIGN_COMMAND"], (dir_ / "tools/authenticode-sign").string());
    EXPECT_EQ(settings["KAVORA_CODESIGN_PKCS12"], p12);
    EXPECT_EQ(settings["KAVORA_CODESIGN_URL"], "https://app.example.com/");
    // The leftover variable must be taken out of the build's environment, not just ignored: the
    // build would otherwise see a PKCS#12 file and a token module together.
    EXPECT_FALSE(settings.contains("KAVORA_CODESIGN_PKCS11_MODULE"));
    EXPECT_EQ(kavora::test::readFile(dir_ / "build-password"), "code-signing secret\n");
    // The path is the one the build saw. The copy checked above proves the file was readable then;
    // now it must be gone.
    EXPECT_FALSE(std::filesystem::exists(settings["KAVORA_CODESIGN_PASSWORD_FILE"]));
    // One line for each signing call: two lines are the setup.exe and the .msi. A third would mean
    // that the .deb was signed too.
    EXPECT_EQ(kavora::test::readFile(dir_ / "signed"), "code-signing secret\ncode-signing secret\n");

    // The Windows packages were Authenticode-signed before their update signatures were made, the .deb was not.
    const std::map<std::string, std::string> published = {
        {"KAVORA_" + version_ + "_x64-setup.exe", nsisBytes + " signed"},
        {"KAVORA_" + version_ + "_x64_en-US.msi", msiBytes + " signed"},
        {"kavora-desktop_" + version_ + "_amd64.deb", debBytes}};
    for (const auto& [name, bytes] : published) {
        const auto file = std::filesystem::path(output()) / name;
        EXPECT_EQ(kavora::test::readFile(file), bytes) << name;
        // The signature is checked against the published bytes, " signed" included. One made
        // before the Authenticode step would cover the shorter file and fail here.
        const auto verified =
            tool({"verify", file.string(), "--signature", "@" + file.string() + ".sig", "--pubkey", "@" + publicKey()});
        EXPECT_EQ(verified.exitStatus, 0) << name << ": " << verified.err;
    }
    // The older installer lay in a searched folder and is a valid package; only the version in its
    // name keeps it out.
    EXPECT_FALSE(std::filesystem::exists(output() + "/KAVORA_0.0.1_x64-setup.exe"));
    const auto manifest = nlohmann::json::parse(kavora::test::readFile(output() + "/latest.json"));
    EXPECT_EQ(manifest["version"], version_);
    EXPECT_EQ(manifest["notes"], "Fixes.");
    EXPECT_EQ(manifest["platforms"]["windows-x86_64-msi"]["url"],
              "https://downloads.example.com/kavora/KAVORA_" + version_ + "_x64_en-US.msi");
    // Two keys for the setup.exe, one for the .msi and two for the .deb.
    EXPECT_EQ(manifest["platforms"].size(), 5u);
    EXPECT_FALSE(std::filesystem::is_empty(output() + "/winget"));
    // A release of the tool's own version expects it to be no newer: no note says so.
    EXPECT_EQ(result.err.find("note:"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("are Authenticode-signed"), std::string::npos) << result.out;
}

// A missing code-signing key is a warning and not an error: the release is made with status 0, and
// both output streams have to say what it lacks.
TEST_F(Release, WithoutACodeSigningKeyTheReleaseSaysItIsUnsigned) {
    leaveEveryPackage();
    const auto result = release(publicKey(), secretKey());
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.err.find("warning: no code-signing key"), std::string::npos) << result.err;
    EXPECT_NE(result.out.find("NOT Authenticode-signed"), std::string::npos) << result.out;
    // A setting that is absent and one that is empty both read as "" here, so either passes.
    EXPECT_EQ(buildEnvironment()["KAVORA_AUTHENTICODE_SIGN_COMMAND"], "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "signed"));
    EXPECT_EQ(kavora::test::readFile(output() + "/KAVORA_" + version_ + "_x64-setup.exe"), nsisBytes);
}

// An encrypted key asks for its password once, before the build, and then for the code-signing key's; a wrong one
// stops the release there.
TEST_F(Release, AnEncryptedKeyIsUnlockedOnceBeforeTheBuild) {
    leaveEveryPackage();
    // A pair separate from the one SetUp made, whose password is the line of input given to
    // keygen.
    const std::string publicFile = (dir_ / "locked.pub").string(), secretFile = (dir_ / "locked.key").string();
    // Each unlocking derives the key with scrypt's sensitive limits: a few seconds each.
    ASSERT_EQ(tool({"keygen", "--public-key", publicFile, "--secret-key", secretFile}, "correct horse\n").exitStatus,
              0);
    const std::string p12 = dir_.write("signer.p12", "a PKCS#12 file").string();
    // The order of the lines matters: the release key's password comes first, the code-signing
    // key's second.
    auto result = release(publicFile, secretFile, {"--codesign-pkcs12", p12}, "wrong\ncode-signing secret\n");
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.err.ends_with("error: " + secretFile + ": wrong password for that key\n")) << result.err;
    // This must be checked before the second run, which does build and leaves build-env behind.
    EXPECT_FALSE(buildRan());

    // The release key's password is given just once. If the tool asked for it again, it would take
    // the code-signing line instead, and the password the build recorded would no longer match.
    result = release(publicFile, secretFile, {"--codesign-pkcs12", p12}, "correct horse\ncode-signing secret\n");
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(kavora::test::readFile(dir_ / "build-password"), "code-signing secret\n");
    const std::string deb = output() + "/kavora-desktop_" + version_ + "_amd64.deb";
    EXPECT_EQ(tool({"verify", deb, "--signature", "@" + deb + ".sig", "--pubkey", "@" + publicFile}).out, "ok\n");
}

// A signing step that fails part of the way leaves no half-made release folder behind.
TEST_F(Release, AFailedSigningStepLeavesNoReleaseFolder) {
    leaveEveryPackage();
    makeExecutable(dir_ / "tools/authenticode-sign",
                   "#!/bin/sh\ncase \"$1\" in *.msi) echo 'osslsigncode: no certificate' >&2; exit 1 ;; esac\n");
    const std::string p12 = dir_.write("signer.p12", "a PKCS#12 file").string();
    const auto result = release(publicKey(), secretKey(), {"--codesign-pkcs12", p12}, "\n");
    EXPECT_EQ(result.exitStatus, 1);
    // The error has to name the package and pass on the script's own exit status, so a person can
    // tell which file to look at.
    EXPECT_TRUE(result.err.ends_with("error: signing KAVORA_" + version_ + "_x64_en-US.msi failed (exit status 1)\n"))
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(output()));
}

// A build that fails, or leaves a package out, makes no release folder.
TEST_F(Release, ABuildThatFailsOrLeavesAPackageOutMakesNoRelease) {
    // Two of the three packages are written by hand, leaving out the .msi; leaveEveryPackage would
    // supply it.
    dir_.write("installers/KAVORA_" + version_ + "_x64-setup.exe", nsisBytes);
    dir_.write("packages/kavora-desktop_" + version_ + "_amd64.deb", debBytes);
    auto result = release(publicKey(), secretKey());
    EXPECT_EQ(result.exitStatus, 1);
    // The message lists the searched folders in the order in which release() passes them.
    EXPECT_TRUE(result.err.ends_with("error: the build left no MSI package of version " + version_ + " in " +
                                     (dir_ / "installers").string() + ", " + (dir_ / "packages").string() + "\n"))
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(output()));

    // Now the set is complete, so the failing build is the only thing left that can stop the
    // release: packages already lying there must not make up for it.
    leaveEveryPackage();
    makeExecutable(dir_ / "build", "#!/bin/sh\nexit 3\n");
    result = release(publicKey(), secretKey());
    // The tool's own status stays 1; the build's 3 appears only in the message.
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(result.err.ends_with("error: the release build failed (exit status 3)\n")) << result.err;
    EXPECT_FALSE(std::filesystem::exists(output()));
}

}  // namespace
