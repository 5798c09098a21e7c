// bench-download: downloading a 256 MiB release package from a local TLS server and checking its prehashed
// signature, as the updater does (the digest is taken as the bytes arrive), against the curl program fetching
// the same URL to /dev/null, in the same run. Also: how long the check takes after the last byte, next to the
// same check with the digest computed after the download.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "encoding/base64.hpp"
#include "local_server.hpp"
#include "process.hpp"
#include "signing/minisign_keys.hpp"
#include "update/format/minisign.hpp"
#include "update/transport/download.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
    namespace update = kavora::update;
    constexpr std::uint64_t size = 256ull * 1024 * 1024;
    constexpr int rounds = 3;

    // Both clients go straight to the loopback server, whatever proxies the environment names.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);

    // The server's generated body (byte i is i % 251), signed as a release is.
    std::vector<std::uint8_t> expected(size);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<std::uint8_t>(i % 251);
    const update::MinisignKeyPair keys = update::generateMinisignKeyPair();
    const auto signatureFile = update::signPrehashed(keys, expected, "bench", "bench");
    if (!signatureFile) {
        std::fprintf(stderr, "signing failed: %s\n", signatureFile.error().c_str());
        return 1;
    }
    update::AvailableUpdate release;
    release.signature = kavora::encoding::encodeBase64(*signatureFile);
    release.settings.publicKey = kavora::encoding::encodeBase64(update::publicKeyFileText(keys));
    expected = {};

    kavora::test::LocalServer server;
    server.route("/package", {.bodySize = size});
    release.downloadUrl = server.url("/package");
    const std::string ca = kavora::test::TestCertificates::get().caCert.string();

    double ours = 1e9, curl = 1e9, afterLastByte = 1e9, afterLastByteUnstreamed = 1e9;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        update::PackageDigester digester;
        Clock::time_point lastByte;  // when the transfer ended: the digest may still be catching up then
        const auto package = update::downloadPackage(
            release, [](std::size_t, std::optional<std::uint64_t>) {}, [&] { lastByte = Clock::now(); }, {.caFile = ca},
            &digester);
        if (!package || package->size() != size) {
            std::fprintf(stderr, "download failed: %s\n", package ? "wrong size" : package.error().message.c_str());
            return 1;
        }
        const update::PackageDigest digest = digester.finish();
        const auto verified =
            update::verifyPackageSignature(*package, release.signature, release.settings.publicKey, &digest);
        ours = std::min(ours, secondsSince(start));
        afterLastByte = std::min(afterLastByte, secondsSince(lastByte));
        if (!verified) {
            std::fprintf(stderr, "verification failed: %s\n", verified.error().message.c_str());
            return 1;
        }
        start = Clock::now();
        if (!update::verifyPackageSignature(*package, release.signature, release.settings.publicKey)) return 1;
        afterLastByteUnstreamed = std::min(afterLastByteUnstreamed, secondsSince(start));

        start = Clock::now();
        const auto result =
            kavora::test::runProcess({"/usr/bin/curl", "--silent", "--show-error", "--fail", "--noproxy", "*",
                                      "--cacert", ca, "--output", "/dev/null", release.downloadUrl});
        const double curlSeconds = secondsSince(start);
        if (result.exitStatus != 0) {
            std::fprintf(stderr, "curl failed: %s\n", result.err.c_str());
            return 1;
        }
        curl = std::min(curl, curlSeconds);
    }
    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("%-30s %10s %12s\n", "256 MiB over TLS", "best time", "throughput");
    std::printf("%-30s %8.3f s %8.0f MiB/s\n", "download and verification", ours, mib / ours);
    std::printf("%-30s %8.3f s %8.0f MiB/s\n", "curl -o /dev/null", curl, mib / curl);
    std::printf("%-30s %8.1f ms (%.1f ms with the digest taken afterwards)\n", "last byte to verified",
                afterLastByte * 1000, afterLastByteUnstreamed * 1000);
    std::printf(
        "bench-result: downloading and verifying a 256 MiB package over TLS from loopback (best time) | %.3f s | "
        "%.3f s | %.2f | curl --silent --cacert <ca> --output /dev/null <url> (download only)\n",
        ours, curl, ours / curl);
    std::printf(
        "bench-result: verifying after the last byte of a 256 MiB package (best time) | %.1f ms | %.1f ms | %.3f | "
        "the same check with the digest computed after the download\n",
        afterLastByte * 1000, afterLastByteUnstreamed * 1000, afterLastByte / afterLastByteUnstreamed);
    return 0;
}
