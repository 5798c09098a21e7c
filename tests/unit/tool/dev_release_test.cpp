// ./dev release refuses, before it builds anything, a release that would trust the development key or hand
// out its installers over plain http.

#include <gtest/gtest.h>

#include "process.hpp"
#include "temp_dir.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

const std::string fixtures = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/";

kavora::test::ProcessResult release(const std::string& publicKey, const std::string& secretKey,
                                    const std::string& url) {
    return runProcess({KAVORA_SOURCE_DIR "/dev", "release", "--service-host", "app.example.com", "--public-key",
                       publicKey, "--secret-key", secretKey, "--download-url", url});
}

TEST(DevRelease, RefusesTheDevelopmentKey) {
    kavora::test::TempDir dir;
    const auto made = runProcess({program("kavora-tool"), "keygen", "--unencrypted", "--public-key",
                                  (dir / "release.pub").string(), "--secret-key", (dir / "release.key").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string url = "https://downloads.example.com/kavora/";
    for (const auto& [publicKey, secretKey] :
         {std::pair{fixtures + "dev-public-key.pub", fixtures + "dev-secret-key.TEST-ONLY.key"},
          std::pair{fixtures + "dev-public-key.pub", (dir / "release.key").string()},
          std::pair{(dir / "release.pub").string(), fixtures + "dev-secret-key.TEST-ONLY.key"}}) {
        const auto result = release(publicKey, secretKey, url);
        EXPECT_EQ(result.exitStatus, 1) << publicKey << " " << secretKey;
        EXPECT_NE(result.err.find("dev: release: refusing the development key"), std::string::npos) << result.err;
    }
}

TEST(DevRelease, RefusesADownloadUrlThatIsNotHttps) {
    for (const char* url :
         {"http://downloads.example.com/kavora/", "ftp://downloads.example.com/", "downloads.example.com"}) {
        const auto result = release(fixtures + "dev-public-key.pub", fixtures + "dev-secret-key.TEST-ONLY.key", url);
        EXPECT_EQ(result.exitStatus, 1) << url;
        EXPECT_EQ(result.err,
                  "dev: release: the download URL must begin with https:// (not " + std::string(url) + ")\n");
    }
}

}  // namespace
