// bench-verify [--size-mib N] [--runs N]
//
// Verifies a package (256 MiB by default) with a prehashed ("ED") minisign signature, made by minisign itself,
// and times the shell's check next to `minisign -V` on the same file in the same run. Two figures for the
// shell: the check alone on bytes already in memory (where the download leaves them), and reading the file
// plus the check (what minisign -V does). Each figure is the median of the runs; a ratio below 1 means the
// shell is faster.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoding/base64.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "update/format/minisign.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

std::vector<std::uint8_t> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    in.seekg(0, std::ios::end);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench-verify: %s\n", what.c_str());
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t sizeMib = 256;
    int runs = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--size-mib")
            sizeMib = std::stoul(argv[i + 1]);
        else if (option == "--runs")
            runs = std::max(1, std::stoi(argv[i + 1]));
        else
            fail("unknown option " + option);
    }

    using kavora::test::runProcess;
    const kavora::test::TempDir dir;
    const auto package = dir / "package.bin";
    {
        // Incompressible bytes from a xorshift generator.
        std::vector<std::uint64_t> block(1 << 17);
        std::uint64_t state = 0x9E3779B97F4A7C15u;
        std::ofstream out(package, std::ios::binary);
        for (std::size_t written = 0; written < sizeMib << 20; written += block.size() * 8) {
            for (auto& word : block) {
                state ^= state << 13, state ^= state >> 7, state ^= state << 17;
                word = state;
            }
            out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size() * 8));
        }
    }
    const auto pub = dir / "bench.pub", key = dir / "bench.key", sig = dir / "package.bin.minisig";
    if (runProcess({"/usr/bin/minisign", "-G", "-W", "-p", pub.string(), "-s", key.string()}).exitStatus != 0 ||
        runProcess({"/usr/bin/minisign", "-S", "-W", "-s", key.string(), "-m", package.string()}).exitStatus != 0)
        fail("minisign could not make the key or the signature");
    const std::string signatureText = kavora::encoding::encodeBase64(kavora::test::readFile(sig));
    const std::string keyText = kavora::encoding::encodeBase64(kavora::test::readFile(pub));
    if (kavora::test::readFile(sig).find("\nRU") == std::string::npos) fail("minisign did not make an ED signature");

    std::vector<double> inMemory, withRead, peer;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        const auto bytes = readBytes(package);
        const auto read = Clock::now();
        if (!kavora::update::verifyPackageSignature(bytes, signatureText, keyText))
            fail("the signature did not verify");
        const auto done = Clock::now();
        inMemory.push_back(milliseconds(done - read));
        withRead.push_back(milliseconds(done - start));

        start = Clock::now();
        const auto result = runProcess(
            {"/usr/bin/minisign", "-V", "-q", "-p", pub.string(), "-x", sig.string(), "-m", package.string()});
        peer.push_back(milliseconds(Clock::now() - start));
        if (result.exitStatus != 0) fail("minisign -V failed: " + result.err);
    }

    const double memory = median(inMemory), read = median(withRead), minisign = median(peer);
    std::printf("bench-verify: %zu MiB package, ED signature, median of %d runs\n", sizeMib, runs);
    std::printf("  kavora verify (bytes in memory)   %9.1f ms\n", memory);
    std::printf("  kavora read file + verify         %9.1f ms\n", read);
    std::printf("  minisign -V (process)             %9.1f ms\n", minisign);
    std::printf("  ratio kavora/minisign, in memory  %9.2f\n", memory / minisign);
    std::printf("  ratio kavora/minisign, with read  %9.2f\n", read / minisign);
    // The shell checks the bytes where the download left them, in memory; the second line adds reading the
    // file into a fresh buffer of its size, which minisign (streaming through a small buffer) never pays.
    std::printf(
        "bench-result: verifying a %zu MiB package in memory, as the shell does after a download (median) | "
        "%.1f ms | %.1f ms | %.2f | minisign -V -q -p <key> -x <sig> -m <package>\n",
        sizeMib, memory, minisign, memory / minisign);
    std::printf(
        "bench-result: verifying a %zu MiB package, reading the file into a fresh buffer first (median) | "
        "%.1f ms | %.1f ms | %.2f | minisign -V -q -p <key> -x <sig> -m <package>\n",
        sizeMib, read, minisign, read / minisign);
    return 0;
}
