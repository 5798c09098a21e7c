// kavora-tool release-manifest: each signed package of a release folder under the platform keys that ask for its
// kind, and the folders it refuses.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "process.hpp"
#include "temp_dir.hpp"
#include "tool_runs.hpp"

namespace {

using kavora::test::debBytes;
using kavora::test::msiBytes;
using kavora::test::nsisBytes;
using kavora::test::tool;

// Each test gets its own two folders: keys_ holds the key pair and the manifest the tool writes,
// release_ holds just packages and their signatures. Keeping them apart means the folder handed to
// --packages never contains a key or the output of the run itself.
class ReleaseManifest : public testing::Test {
protected:
    void SetUp() override { kavora::test::makeKeyPair(keys_ / "release.pub", keys_ / "release.key"); }

    // A package in the release folder with its signature beside it.
    void add(const std::string& name, const std::string& bytes) {
        const auto file = release_.write(name, bytes);
        // The signature's name is the whole package name plus ".sig", so a.deb gets a.deb.sig.
        const auto signed_ = tool({"sign", file.string(), "--secret-key", (keys_ / "release.key").string(), "--output",
                                   file.string() + ".sig"});
        // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper:
        // the calling test runs on with the failure recorded.
        ASSERT_EQ(signed_.exitStatus, 0) << signed_.err;
    }

    // The base has no slash at its end; the tool puts one between it and each file name. An "@"
    // before the public key tells the tool to read it from that file.
    kavora::test::ProcessResult make(const std::string& base = "https://downloads.example.com/kavora") {
        return tool({"release-manifest", "--version", "5.8.0", "--download-url", base, "--packages",
                     release_.path().string(), "--pubkey", "@" + (keys_ / "release.pub").string(), "--output",
                     (keys_ / "latest.json").string()});
    }

    kavora::test::TempDir keys_;
    kavora::test::TempDir release_;
};

// Three packages give five entries: the setup.exe and the .deb also stand under the bare platform
// key, while the .msi is found only under its own.
TEST_F(ReleaseManifest, EachPackageIsOfferedUnderTheKeysThatAskForItsKind) {
    add("KAVORA_5.8.0_x64-setup.exe", nsisBytes);
    add("KAVORA_5.8.0_x64_en-US.msi", msiBytes);
    add("kavora-desktop_5.8.0_amd64.deb", debBytes);
    release_.write("notes.txt", "no signature beside it: not a package");
    const auto made = make();
    ASSERT_EQ(made.exitStatus, 0) << made.err;

    const auto manifest = nlohmann::json::parse(kavora::test::readFile(keys_ / "latest.json"));
    EXPECT_EQ(manifest["version"], "5.8.0");
    std::map<std::string, std::string> urls;
    // The URLs are gathered in a map and compared whole, so an extra key fails the test as surely
    // as a missing or wrong one.
    for (const auto& [key, entry] : manifest["platforms"].items()) urls[key] = entry["url"].get<std::string>();
    const std::string base = "https://downloads.example.com/kavora/";
    EXPECT_EQ(urls, (std::map<std::string, std::string>{
                        {"windows-x86_64-nsis", base + "KAVORA_5.8.0_x64-setup.exe"},
                        {"windows-x86_64", base + "KAVORA_5.8.0_x64-setup.exe"},
                        {"windows-x86_64-msi", base + "KAVORA_5.8.0_x64_en-US.msi"},
                        {"linux-x86_64-deb", base + "kavora-desktop_5.8.0_amd64.deb"},
                        {"linux-x86_64", base + "kavora-desktop_5.8.0_amd64.deb"},
                    }));
    // Each program's update check finds its package in it.
    for (const char* target : {"windows", "linux"}) {
        // 5.7.0 is older than the manifest's 5.8.0, so there is an update for the check to find.
        const auto check =
            tool({"manifest-check", (keys_ / "latest.json").string(), "--current", "5.7.0", "--pubkey",
                  "@" + (keys_ / "release.pub").string(), "--packages", release_.path().string(), "--target", target});
        EXPECT_EQ(check.exitStatus, 0) << target << ": " << check.err;
    }
}

TEST_F(ReleaseManifest, FoldersThatMakeNoReleaseForBothProgramsAreRefused) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> packages;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"no Linux package",
         {{"setup.exe", nsisBytes}},
         "error: the update check of the Linux program finds no package"},
        {"two of one kind",
         {{"a.deb", debBytes}, {"b.deb", debBytes}, {"setup.exe", nsisBytes}},
         "error: two packages of one kind, a.deb and b.deb: a platform key names one package"},
        {"a zip archive",
         {{"setup.zip", "PK\x03\x04 zipped"}, {"a.deb", debBytes}},
         "setup.zip: a zip archive (.zip), which no program of a release asks for by its kind"},
        {"a signed file that is no package", {{"readme.txt", "?"}}, "readme.txt: invalid updater binary format"},
    };
    for (const Case& c : cases) {
        // All cases share one fixture, so what the last case added, signatures included, must go
        // first; a leftover a.deb would turn the next case into another error.
        for (const auto& entry : std::filesystem::directory_iterator(release_.path()))
            std::filesystem::remove(entry.path());
        for (const auto& [name, bytes] : c.packages) add(name, bytes);
        const auto made = make();
        EXPECT_EQ(made.exitStatus, 1) << c.what;
        EXPECT_NE(made.err.find(c.error), std::string::npos) << c.what << ": " << made.err;
        // The loop does not empty keys_, so a manifest written by one case would show up in the
        // later ones too.
        EXPECT_FALSE(std::filesystem::exists(keys_ / "latest.json")) << c.what;
    }
}

}  // namespace
