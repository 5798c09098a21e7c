#include "update_test_support.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <sstream>

#include "process.hpp"

namespace kavora::test {

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

MinisignKey makeMinisignKey(const TempDir& dir, const std::string& name) {
    MinisignKey key{dir / (name + ".pub"), dir / (name + ".key")};
    const auto result =
        runProcess({"/usr/bin/minisign", "-G", "-W", "-p", key.publicKey.string(), "-s", key.secretKey.string()});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return key;
}

std::string minisignSign(const MinisignKey& key, const std::filesystem::path& file,
                         const std::vector<std::string>& extra) {
    const std::filesystem::path signature = file.string() + ".test.minisig";
    std::vector<std::string> argv = {"/usr/bin/minisign", "-S", "-W", "-s", key.secretKey.string(), "-x",
                                     signature.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.insert(argv.end(), {"-m", file.string()});
    const auto result = runProcess(argv);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return readFile(signature);
}

void writeZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries, bool deflate) {
    nlohmann::json recipe = {{"path", archive.string()}, {"deflate", deflate}, {"entries", nlohmann::json::array()}};
    for (const ZipEntry& entry : entries) {
        std::string hex;
        for (const char c : entry.content) {
            static constexpr char digits[] = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(c);
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
        recipe["entries"].push_back({{"name", entry.name}, {"hex", hex}, {"mode", entry.mode}});
    }
    static constexpr const char* script = R"(
import json, sys, zipfile
recipe = json.load(sys.stdin)
method = zipfile.ZIP_DEFLATED if recipe["deflate"] else zipfile.ZIP_STORED
with zipfile.ZipFile(recipe["path"], "w", method) as archive:
    for entry in recipe["entries"]:
        info = zipfile.ZipInfo(entry["name"])
        info.compress_type = method
        if entry["mode"]:
            info.create_system = 3
            info.external_attr = entry["mode"] << 16
        else:
            info.create_system = 0
        archive.writestr(info, bytes.fromhex(entry["hex"]))
)";
    ProcessOptions options;
    options.input = recipe.dump();
    const auto result = runProcess({"/usr/bin/python3", "-c", script}, options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
}

PrivateTempFolder::PrivateTempFolder() {
    if (const char* old = getenv("TMPDIR")) saved_ = old;
    setenv("TMPDIR", dir_.path().c_str(), 1);
}

PrivateTempFolder::~PrivateTempFolder() {
    if (saved_)
        setenv("TMPDIR", saved_->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

std::vector<std::string> PrivateTempFolder::entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
}

std::optional<std::vector<std::string>> traceCalls(const std::vector<std::string>& argv, const std::string& calls,
                                                   const std::map<std::string, std::string>& env) {
    TempDir dir;
    const std::filesystem::path log = dir / "trace";
    std::vector<std::string> traced = {"/usr/bin/strace", "-f", "-qq", "-e", "trace=" + calls, "-o", log.string()};
    traced.insert(traced.end(), argv.begin(), argv.end());
    ProcessOptions options;
    options.env = env;
    runProcess(traced, options);
    if (!std::filesystem::exists(log)) return std::nullopt;
    std::vector<std::string> lines;
    std::istringstream text(readFile(log));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
}

}  // namespace kavora::test

namespace kavora::test {

void writeDebianPackage(const std::filesystem::path& package, const std::string& version, const std::string& name,
                        const std::string& architecture) {
    const TempDir tree;
    std::filesystem::create_directories(tree / "DEBIAN");
    std::filesystem::permissions(tree / "DEBIAN", std::filesystem::perms(0755));  // dpkg-deb insists
    std::filesystem::create_directories(tree / "opt" / "kavora-test");
    tree.write("DEBIAN/control", "Package: " + name + "\nVersion: " + version + "\nArchitecture: " + architecture +
                                     "\nMaintainer: Test <test@kavora.example>\n"
                                     "Description: a package for the updater's tests\n");
    tree.write("opt/kavora-test/readme", "installed by the test\n");
    const auto built =
        runProcess({"/usr/bin/dpkg-deb", "--root-owner-group", "--build", tree.path().string(), package.string()});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
}

}  // namespace kavora::test
