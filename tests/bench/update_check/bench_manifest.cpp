// bench-manifest: reading an update manifest (JSON parse, the kept document and its interpretation) against
// nlohmann's plain parse of the same bytes, for a typical manifest and a 1 MB one, in the same run. The ratio
// (ours / plain parse) shows what the interpretation adds on top of reading the JSON.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "update/format/manifest.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Two platform entries that share one version; they differ in key, signature and installer URL.
// The raw string needs no escaping, so the bytes timed are exactly the bytes seen here.
std::string typicalManifest() {
    return R"({
  "version": "5.8.0",
  "notes": "Faster start-up, a new offline page and fixes for sign-in on some networks.",
  "pub_date": "2026-05-01T12:00:00Z",
  "platforms": {
    "windows-x86_64-nsis": {
      "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIHRhdXJpIHNlY3JldCBrZXkKUlVUUzBXWkVKUHFZMFhqRWZKSTNlS2pnV0k3VVpnbnhSS0hPVlZiVFVkNmZYdGpYN1RmZ1dVcGxpaW0yVVRVWW9lTWZYT1ZVTjJIUFN4Wm1SMVRTQkFGUGtqWU1SRkxoZ01nPQp0cnVzdGVkIGNvbW1lbnQ6IHRpbWVzdGFtcDoxNzEzNDQzMjAwCWZpbGU6S0FWT1JBXzUuOC4wX3g2NC1zZXR1cC5leGUKdGhlK3NpZ25hdHVyZStpdHNlbGYrd291bGQrYmUraGVyZQo=",
      "url": "https://kavora.example/releases/5.8.0/KAVORA_5.8.0_x64-setup.exe"
    },
    "windows-x86_64": {
      "signature": "dW50cnVzdGVkIGNvbW1lbnQ6IHNpZ25hdHVyZSBmcm9tIHRhdXJpIHNlY3JldCBrZXkKUlVUUzBXWkVKUHFZMFhqRWZKSTNlS2pnV0k3VVpnbnhSS0hPVlZiVFVkNmZYdGpYN1RmZ1dVcGxpaW0yVVRVWW9lTWZYT1ZVTjJIUFN4Wm1SMVRTQkFGUGtqWU1SRkxoZ01nPQo=",
      "url": "https://kavora.example/releases/5.8.0/KAVORA_5.8.0_x64_en-US.msi"
    }
  }
})";
}

// About 1 MB: long release notes with escapes and non-ASCII text, and many platform entries.
std::string largeManifest() {
    std::string notes;
    while (notes.size() < 300'000)
        notes += "- Fixed \\\"sign-in\\\" on proxies \\u00e9t\\u00e9; caf\xC3\xA9 \xE2\x9C\x93\\n";
    std::string manifest = R"({"version": "v5.8.0-beta.3+build.20260501", "notes": ")" + notes +
                           R"(", "pub_date": "2026-05-01T12:00:00.250+02:00", "platforms": {)";
    const std::string signature(400, 'Q');
    // i numbers the keys, so no two platforms share a name; repeated keys would collapse into one
    // member when parsed. The total passes 1,040,000 bytes by less than one entry, plus the
    // closing text.
    for (int i = 0; manifest.size() < 1'040'000; ++i) {
        // The comma goes before each entry but the first, because JSON allows none after the last.
        if (i > 0) manifest += ", ";
        manifest += "\"platform-" + std::to_string(i) + R"(": {"url": "https://kavora.example/releases/5.8.0/)" +
                    "package-" + std::to_string(i) + R"(.zip", "signature": ")" + signature +
                    R"(", "size": 123456789, "sha": [1, 2, 3]})";
    }
    // The first brace closes "platforms", the last one the whole document. "extra" sits beside the
    // other top-level members.
    manifest += R"(}, "extra": {"mirrors": ["https://a.example", "https://b.example"]}})";
    return manifest;
}

// The best average time of one call, in seconds, over several rounds of at least 0.2 s each.
double secondsPerCall(const std::function<std::size_t()>& call) {
    std::size_t sink = 0;
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        std::size_t calls = 0;
        const auto start = Clock::now();
        auto elapsed = Clock::duration::zero();
        // The clock is read after each call, so calls is at least 1 when the division below runs,
        // even if a single call takes longer than 200 ms. The cost of reading the clock falls on
        // both sides of the ratio.
        while (elapsed < std::chrono::milliseconds(200)) {
            sink += call();
            ++calls;
            elapsed = Clock::now() - start;
        }
        // A round of 0.2 s with 50,000 calls gives 4 us per call. The lowest round wins, since
        // interruptions only make a round slower.
        best = std::min(best, std::chrono::duration<double>(elapsed).count() / static_cast<double>(calls));
    }
    if (sink == 42) std::puts("");  // keeps the work observable
    return best;
}

// Switches unit at one millisecond: 0.00025 gives "250.00 us" and 0.0042 gives "4.200 ms".
std::string human(double seconds) {
    char text[32];
    if (seconds < 1e-3)
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    else
        std::snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
    return text;
}

}  // namespace

int main() {
    std::printf("%-10s %10s %14s %16s %8s\n", "manifest", "bytes", "read+interpret", "nlohmann parse", "ratio");
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"typical", typicalManifest()},
                                     std::pair<const char*, std::string>{"1 MB", largeManifest()}}) {
        // There are two results to check: the outer one for the document and, inside it, one for
        // the manifest read from it. The timed lambda below dereferences its result unchecked, so
        // the same text has to pass here first.
        const auto check = kavora::update::readManifest(text);
        if (!check || !check->manifest) {
            std::fprintf(stderr, "the %s manifest does not read: %s\n", name,
                         check ? check->manifest.error().c_str() : check.error().c_str());
            return 1;
        }
        const double ours = secondsPerCall([&text] {
            const auto document = kavora::update::readManifest(text);
            return document->raw.size();
        });
        // size() on the parsed object counts its top-level members, 4 for the typical manifest and
        // 5 for the large one. It only gives the timing loop a value that depends on the parse.
        const double plain = secondsPerCall([&text] { return nlohmann::json::parse(text).size(); });
        std::printf("%-10s %10zu %14s %16s %8.2f\n", name, text.size(), human(ours).c_str(), human(plain).c_str(),
                    ours / plain);
        std::printf(
            "bench-result: reading and interpreting the %s manifest (%zu bytes) | %s | %s | %.2f | "
            "nlohmann::json::parse alone\n",
            name, text.size(), human(ours).c_str(), human(plain).c_str(), ours / plain);
    }
    return 0;
}
