// bench-download: downloading a 256 MiB package from a local TLS server with downloadPackage, against the curl
// program fetching the same URL to /dev/null, in the same run. Prints the best time of each and the ratio
// curl time / our time (1.0: as fast as curl; the goal is at least 0.9).

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "local_server.hpp"
#include "process.hpp"
#include "update/download.hpp"

int main() {
    using Clock = std::chrono::steady_clock;
    constexpr std::uint64_t size = 256ull * 1024 * 1024;
    constexpr int rounds = 3;

    // Both clients go straight to the loopback server, whatever proxies the environment names.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);

    kavora::test::LocalServer server;
    server.route("/package", {.bodySize = size});
    const std::string url = server.url("/package");
    const std::string ca = kavora::test::TestCertificates::get().caCert.string();

    double ours = 1e9, curl = 1e9;
    for (int round = 0; round < rounds; ++round) {
        kavora::update::AvailableUpdate update;
        update.downloadUrl = url;
        auto start = Clock::now();
        const auto package = kavora::update::downloadPackage(
            update, [](std::size_t, std::optional<std::uint64_t>) {}, [] {}, {.caFile = ca});
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!package || package->size() != size) {
            std::fprintf(stderr, "download failed: %s\n", package ? "wrong size" : package.error().message.c_str());
            return 1;
        }
        ours = std::min(ours, seconds);

        start = Clock::now();
        const auto result = kavora::test::runProcess({"/usr/bin/curl", "--silent", "--show-error", "--fail",
                                                      "--noproxy", "*", "--cacert", ca, "--output", "/dev/null", url});
        const double curlSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (result.exitStatus != 0) {
            std::fprintf(stderr, "curl failed: %s\n", result.err.c_str());
            return 1;
        }
        curl = std::min(curl, curlSeconds);
    }
    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("%-16s %10s %12s\n", "256 MiB over TLS", "best time", "throughput");
    std::printf("%-16s %8.3f s %8.0f MiB/s\n", "downloadPackage", ours, mib / ours);
    std::printf("%-16s %8.3f s %8.0f MiB/s\n", "curl -o /dev/null", curl, mib / curl);
    std::printf("ratio (curl time / our time): %.2f\n", curl / ours);
    std::printf(
        "bench-result: downloading 256 MiB over TLS from loopback (best time) | %.3f s | %.3f s | %.2f | "
        "curl --silent --cacert <ca> --output /dev/null <url>\n",
        ours, curl, ours / curl);
    return 0;
}
