// bench-update-connection: what one update check's connection costs the program: a fresh client, the TLS
// handshake with a loopback server and a small answer, trusting the system's CA bundle (the file the updater
// trusts, with the test CA added so that the server is trusted) next to the same trusting the test CA alone.
// The difference is what reading the system's trust costs each check. CPU time of this process (the server is
// another), median of many checks.

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "local_server.hpp"
#include "temp_dir.hpp"
#include "update/transport/http_client.hpp"
#include "update/transport/system_trust.hpp"

namespace {

double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The median CPU time of `samples` checks of `url` trusting `caFile`; negative when a check fails.
double medianCheck(const std::string& url, const std::filesystem::path& caFile, int samples) {
    std::vector<double> times;
    for (int i = 0; i < samples; ++i) {
        const double start = cpuMilliseconds();
        auto client = kavora::update::HttpClient::create({.caFile = caFile});
        if (!client) return -1;
        std::size_t received = 0;
        const auto sent = client->get(
            url, "application/json", [](const kavora::update::ResponseHead& head) { return head.status == 200; },
            [&received](std::span<const char> piece) {
                received += piece.size();
                return true;
            });
        if (!sent || received == 0) {
            std::fprintf(stderr, "check failed: %s %s\n", sent ? "empty answer" : sent.error().message.c_str(),
                         sent ? "" : sent.error().cause.c_str());
            return -1;
        }
        times.push_back(cpuMilliseconds() - start);
    }
    std::ranges::sort(times);
    return times[times.size() / 2];
}

int countCertificates(const std::string& pem) {
    int count = 0;
    for (std::size_t at = pem.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = pem.find("-----BEGIN CERTIFICATE-----", at + 1))
        ++count;
    return count;
}

}  // namespace

int main() {
    constexpr int samples = 41;
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    const auto bundle = kavora::update::systemTrustBundle();
    if (!bundle) {
        std::fprintf(stderr, "this build reads the system's trust store, not a CA bundle\n");
        return 1;
    }
    const std::filesystem::path ca = kavora::test::TestCertificates::get().caCert;
    const kavora::test::TempDir dir;
    const std::string system = kavora::test::readFile(*bundle);
    const std::filesystem::path withTestCa = dir.write("ca-certificates.crt", system + kavora::test::readFile(ca));

    kavora::test::LocalServer server;
    server.route("/latest.json", {.body = R"({"version":"5.8.0","url":"https://kavora.example/p","signature":"x"})"});
    const std::string url = server.url("/latest.json");
    (void)medianCheck(url, ca, 3);  // warm-up: libraries, the server's first answer
    const double bare = medianCheck(url, ca, samples);
    const double ours = medianCheck(url, withTestCa, samples);
    if (bare < 0 || ours < 0) return 1;
    std::printf("%-48s %8.2f ms\n", "one check trusting the system's bundle", ours);
    std::printf("%-48s %8.2f ms\n", "one check trusting the test CA alone", bare);
    std::printf(
        "bench-result: update check's connection, trusting the system's CA bundle (%d certificates; CPU time per "
        "check, median) | %.2f ms | %.2f ms | %.2f | the same check trusting the test CA alone\n",
        countCertificates(system), ours, bare, ours / bare);
    return 0;
}
