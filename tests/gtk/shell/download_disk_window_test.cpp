// A download that fills the disk stops, says what happened and what to do, and leaves no piece behind. The
// download folder is a small file system of the test's own, mounted in the private mount namespace the test runs
// in (root only).

#include <sys/mount.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "download_harness.hpp"
#include "unmet_need.hpp"

namespace kavora::shell::test {
namespace {

class DownloadDiskWindowTest : public DownloadWindowTest {
protected:
    void TearDown() override {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
        DownloadWindowTest::TearDown();
    }
    bool mounted_ = false;
};

TEST_F(DownloadDiskWindowTest, ADownloadThatFillsTheDiskStopsAndLeavesNothing) {
    if (const char* reason = std::getenv("KAVORA_PRIVATE_MOUNTS_MISSING"))
        KAVORA_UNMET_NEED(reason, kavora::test::asRoot);
    std::filesystem::create_directories(folder_);
    ASSERT_EQ(::mount("tmpfs", folder_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700"), 0)
        << "a small file system for the download folder: " << std::strerror(errno)
        << " (run as root, in a private mount namespace)";
    mounted_ = true;
    eval(window_, "location.href = '/attachment?name=big.bin&size=2000000'");
    EXPECT_EQ(notice("Couldn\u2019t save"), "Couldn\u2019t save big.bin: the disk of " + folder_.string() +
                                                " is full. Free some space, then download it again.");
    EXPECT_TRUE(spinUntil([&] { return savedFiles().empty(); })) << "left behind: " << *savedFiles().begin();

    // With room again, the same download is saved.
    ::umount2(folder_.c_str(), MNT_DETACH);
    mounted_ = false;
    eval(window_, "location.href = '/attachment?name=big.bin&size=2000000'");
    EXPECT_TRUE(spinUntil([&] {
        return std::filesystem::exists(folder_ / "big.bin") &&
               std::filesystem::file_size(folder_ / "big.bin") == 2000000;
    }));
}

}  // namespace
}  // namespace kavora::shell::test
