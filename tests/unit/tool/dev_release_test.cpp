// ./dev release refuses, before it builds anything, a release that would trust the development key or hand
// out its installers over plain http.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process.hpp"
#include "temp_dir.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

// Ends in a slash because the tests append bare file names. The macro has to be a string literal
// for the two parts to join.
const std::string fixtures = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/";

// Runs the real script with the host, both keys and the download URL always given, so a test
// varies only what it is about. `more` goes at the end of the command line.
kavora::test::ProcessResult release(const std::string& publicKey, const std::string& secretKey, const std::string& url,
                                    const std::vector<std::string>& more = {}) {
    std::vector<std::string> command = {KAVORA_SOURCE_DIR "/dev", "release", "--service-host", "app.example.com",
                                        "--public-key",           publicKey, "--secret-key",   secretKey,
                                        "--download-url",         url};
    command.insert(command.end(), more.begin(), more.end());
    return runProcess(command);
}

TEST(DevRelease, RefusesTheDevelopmentKey) {
    kavora::test::TempDir dir;
    // A fresh pair supplies the half that is not the development key in the mixed cases below.
    const auto made = runProcess({program("kavora-tool"), "keygen", "--unencrypted", "--public-key",
                                  (dir / "release.pub").string(), "--secret-key", (dir / "release.key").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string url = "https://downloads.example.com/kavora/";
    // Both halves are development keys in the first pair, only the public one in the second, only
    // the secret one in the third. Each must be refused, so checking one half alone would let a
    // case through.
    for (const auto& [publicKey, secretKey] :
         {std::pair{fixtures + "dev-public-key.pub", fixtures + "dev-secret-key.TEST-ONLY.key"},
          std::pair{fixtures + "dev-public-key.pub", (dir / "release.key").string()},
          std::pair{(dir / "release.pub").string(), fixtures + "dev-secret-key.TEST-ONLY.key"}}) {
        const auto result = release(publicKey, secretKey, url);
        EXPECT_EQ(result.exitStatus, 1) << publicKey << " " << secretKey;
        // A substring search, so other text on stderr around the refusal does not matter here.
        EXPECT_NE(result.err.find("dev: release: refusing the development key"), std::string::npos) << result.err;
    }
}

TEST(DevRelease, RefusesADownloadUrlThatIsNotHttps) {
    for (const char* url :
         {"http://downloads.example.com/kavora/", "ftp://downloads.example.com/", "downloads.example.com"}) {
        // These are the development keys, which the test above sees refused, yet the exact message
        // expected is about the URL. The URL check therefore has to come before the key check;
        // swapping them in the script breaks this test.
        const auto result = release(fixtures + "dev-public-key.pub", fixtures + "dev-secret-key.TEST-ONLY.key", url);
        EXPECT_EQ(result.exitStatus, 1) << url;
        EXPECT_EQ(result.err,
                  "dev: release: the download URL must begin with https:// (not " + std::string(url) + ")\n");
    }
}

// The Authenticode options are checked before anything is built, and a release without a code-signing key says
// at once that its Windows files will not be signed (the output folder that is not empty stops it right after).
TEST(DevRelease, CodeSigningOptionsAndTheUnsignedNotice) {
    kavora::test::TempDir dir;
    // The cases need keys that are not the development pair, or the script would refuse the keys
    // and the code-signing options would not be what stops it.
    const auto made = runProcess({program("kavora-tool"), "keygen", "--unencrypted", "--public-key",
                                  (dir / "release.pub").string(), "--secret-key", (dir / "release.key").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string url = "https://downloads.example.com/kavora/";
    const std::string full = (dir / "full").string();
    // Creates `full` and `old` inside it; that one entry is what makes the output folder not
    // empty.
    std::filesystem::create_directories(full + "/old");
    // Only the name is made; no such file is written.
    const std::string missing = (dir / "missing.p12").string();
    const std::string certs = (dir / "release.pub").string();  // any readable file
    // Each case pairs the added options with the whole of stderr. The third gives a module and
    // certificates but no key, so it is incomplete. The fifth passes a readable file as the
    // PKCS#12 argument, so the script gets as far as the time-stamp URL. The last has no signing
    // options at all: the notice, in bold through its escape codes, must come first and the folder
    // error after it.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--codesign-pkcs12", missing}, "dev: release: cannot read " + missing + "\n"},
        {{"--codesign-pkcs12", certs, "--codesign-pkcs11-module", "/usr/lib/p11.so"},
         "dev: release: sign with --codesign-pkcs12 or with --codesign-pkcs11-module, not both\n"},
        {{"--codesign-pkcs11-module", "/usr/lib/p11.so", "--codesign-certs", certs},
         "dev: release: --codesign-pkcs11-module needs --codesign-pkcs11-key and --codesign-certs\n"},
        {{"--timestamp-url", "http://timestamp.example.com/"},
         "dev: release: --codesign-pkcs11-key, --codesign-certs and --timestamp-url go with a code-signing key\n"},
        {{"--codesign-pkcs12", certs, "--timestamp-url", "ftp://timestamp.example.com/"},
         "dev: release: the time-stamp URL must begin with http:// or https:// (not ftp://timestamp.example.com/)\n"},
        {{"--output", full},
         "\033[1m==> no code-signing key (--codesign-pkcs12 or --codesign-pkcs11-module): the Windows files will NOT "
         "be Authenticode-signed, and Windows will warn of an unknown publisher\033[0m\n"
         "dev: release: " +
             full + " is not empty\n"},
    };
    for (const auto& [options, error] : cases) {
        const auto result = release((dir / "release.pub").string(), (dir / "release.key").string(), url, options);
        EXPECT_EQ(result.exitStatus, 1) << options.front();
        // Exact equality also shows that the first five cases print no unsigned notice: a wrong
        // option is reported alone.
        EXPECT_EQ(result.err, error);
    }
}

}  // namespace
