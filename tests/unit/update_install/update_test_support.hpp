#pragma once
// Helpers shared by the updater's installation tests: minisign keys and signatures made by the real minisign
// tool, zip archives made by Python's zipfile and Debian packages made by dpkg-deb.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "temp_dir.hpp"
#include "unmet_need.hpp"

namespace kavora::test {

std::vector<std::uint8_t> bytesOf(const std::string& text);

// A key pair made by `minisign -G -W` (no password) in `dir`: <name>.pub and <name>.key.
struct MinisignKey {
    std::filesystem::path publicKey;
    std::filesystem::path secretKey;
};
MinisignKey makeMinisignKey(const TempDir& dir, const std::string& name);

// The signature file text that `minisign -S` writes for `file` (extra arguments such as "-l" go before -m).
std::string minisignSign(const MinisignKey& key, const std::filesystem::path& file,
                         const std::vector<std::string>& extra = {});

// Writes a zip archive. Each entry has a name, its content and the Unix mode recorded for it (0 records the
// entry as made on MS-DOS, with no Unix mode).
struct ZipEntry {
    std::string name;
    std::string content;
    unsigned mode = 0100644;
};
void writeZip(const std::filesystem::path& archive, const std::vector<ZipEntry>& entries, bool deflate = false);

// Builds a real Debian package `name` of `version` for `architecture` with dpkg-deb (one file,
// /opt/kavora-test/readme) at `package`.
void writeDebianPackage(const std::filesystem::path& package, const std::string& version = "5.8.0",
                        const std::string& name = "kavora-test", const std::string& architecture = "amd64");

// Runs `argv` under strace and returns the calls of `calls` (strace's trace list, e.g. "mkdir,openat") that it
// and its children made, one line each as strace writes them ("mkdir(\"/tmp/x\", 0700) = 0"); nullopt when
// strace cannot trace here. Shows the moment a file or folder comes to exist, which its end state cannot.
std::optional<std::vector<std::string>> traceCalls(const std::vector<std::string>& argv, const std::string& calls,
                                                   const std::map<std::string, std::string>& env = {});
// How to give traceCalls what it needs.
inline const std::string canTrace =
    "install strace (./dev setup) and let the tests trace their own children (ptrace; in a container, the "
    "SYS_PTRACE capability)";

// Sets TMPDIR to a fresh folder for its lifetime, so that the system temporary folder is a private one.
class PrivateTempFolder {
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;
    const std::filesystem::path& path() const { return dir_.path(); }
    // The names of the folder's entries, sorted.
    std::vector<std::string> entries() const;

private:
    TempDir dir_;
    std::optional<std::string> saved_;
};

}  // namespace kavora::test
