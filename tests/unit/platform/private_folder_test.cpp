// A profile folder made private: what an older version or another program left open to all is closed, links are
// neither followed nor changed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/private_folder.hpp"
#include "temp_dir.hpp"

namespace kavora::platform {
namespace {

namespace fs = std::filesystem;

// Reads the mode of the path itself; a plain status call would follow a link and report its
// target.
fs::perms mode(const fs::path& path) {
    return fs::symlink_status(path).permissions();
}

fs::perms bits(unsigned value) {
    return static_cast<fs::perms>(value);
}

TEST(FolderTreePrivate, ClosesEveryFolderAndFileBelowAndKeepsTheOwnersBits) {
    test::TempDir root;
    const fs::path profile = root / "data" / "app";
    fs::create_directories(profile / "storage" / "deep");
    // The expected mode is the old one with the group's and others' bits removed: 0644 & 0700 =
    // 0600. Nothing is added for the owner, so 0444 becomes 0400 and stays read-only.
    const struct {
        const char* name;
        unsigned before, after;
    } files[] = {
        {"storage/local.sqlite", 0644, 0600}, {"storage/deep/tool", 0755, 0700}, {"cookies.sqlite", 0666, 0600},
        {"already-private", 0600, 0600},      {"read-only", 0444, 0400},
    };
    for (const auto& file : files) {
        std::ofstream(profile / file.name) << "x";
        // Set after writing, because a file with mode 0444 could not normally be opened for
        // writing, and because the process's umask affects the mode at creation.
        fs::permissions(profile / file.name, bits(file.before));
    }
    for (const auto& folder : {profile, profile / "storage", profile / "storage" / "deep"})
        fs::permissions(folder, bits(0755));
    // A link to a file outside: neither it nor what it points to changes.
    const fs::path outside = root.write("outside", "not the profile's");
    fs::permissions(outside, bits(0644));
    fs::create_symlink(outside, profile / "link");
    // The link leads back to the folder above the profile, so following it would reach "outside"
    // and come round to the profile again.
    fs::create_directory_symlink(root.path(), profile / "folder-link");

    ASSERT_TRUE(makeFolderTreePrivate(profile));

    for (const auto& file : files) EXPECT_EQ(mode(profile / file.name), bits(file.after)) << file.name;
    for (const auto& folder : {profile, profile / "storage", profile / "storage" / "deep"})
        EXPECT_EQ(mode(folder), bits(0700)) << folder;
    EXPECT_EQ(mode(outside), bits(0644));
    EXPECT_TRUE(fs::is_symlink(profile / "link"));
}

TEST(FolderTreePrivate, CreatesAMissingFolderPrivateAndRefusesALinkInItsPlace) {
    test::TempDir root;
    // Neither "share" nor "app" exists yet, so the parent has to be created too.
    const fs::path fresh = root / "share" / "app";
    ASSERT_TRUE(makeFolderTreePrivate(fresh));
    EXPECT_EQ(mode(fresh), bits(0700));

    fs::create_directory(root / "elsewhere");
    fs::permissions(root / "elsewhere", bits(0755));
    fs::create_directory_symlink(root / "elsewhere", root / "linked");
    // The link leads to a real folder, yet the call reports that it is not a directory. The target
    // keeps 0755, which shows that the refusal comes before a mode is changed.
    const auto linked = makeFolderTreePrivate(root / "linked");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error(), std::make_error_code(std::errc::not_a_directory));
    EXPECT_EQ(mode(root / "elsewhere"), bits(0755));
}

}  // namespace
}  // namespace kavora::platform
