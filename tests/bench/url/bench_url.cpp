// bench-url: the URL parser against GLib's g_uri_parse and curl's curl_url_set on one corpus of the URLs the
// shell meets (service pages, sign-in redirects with long queries, international names, IP hosts), in the
// same run. Prints our time per URL and each peer's time divided by ours (above 1: ours is faster).

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include <curl/curl.h>
#include <glib.h>

#include "url/url.hpp"

namespace {

// The array size is written out: a 41st URL does not compile until it is raised, and removing one
// without lowering it leaves an empty view at the end. Long URLs are adjacent literals that the
// compiler joins, so a comma lost between two entries would merge them. The first international
// name is split after \xBC because a hex escape takes in all hex digits that follow, and the "c"
// of the next letters is one.
constexpr std::array<std::string_view, 40> urlCorpus = {
    // service pages
    "https://kavora.example/",
    "https://kavora.example/app/projects/8f3a2c91/settings?tab=members",
    "https://www.kavora.example/docs/getting-started#install",
    "https://kavora.example/api/desktop/latest",
    "https://kavora.example/app/inbox?page=3&sort=date&filter=unread",
    "https://kavora.example/static/js/main.4f8a9c1e.chunk.js",
    "https://kavora.example/app/reports/2026/q3/summary.pdf?download=1",
    "https://kavora.example/app/search?q=quarterly+report+draft&scope=all#results",
    "https://kavora.example/app/./projects/../inbox",
    "https://KAVORA.example:443/app/",
    "https://cdn.kavora.example/assets/fonts/inter-var.woff2?v=3.19",
    "https://kavora.example/app/users/42/avatar.png",
    "wss://kavora.example/realtime/v1/websocket?vsn=2.0.0",
    "https://kavora.example/?desktop-probe=1760000000000",
    // sign-in redirects
    "https://accounts.google.com/o/oauth2/v2/auth?client_id=123456789012-abcdefghijklmnopqrstuvwxyz012345."
    "apps.googleusercontent.com&redirect_uri=https%3A%2F%2Fabcdefghijklmnop.supabase.co%2Fauth%2Fv1%2Fcallback"
    "&response_type=code&scope=openid%20email%20profile&state=eyDuzGxeQrFEGjM9VoQyRnC8jPN6VmxYFDQ1.eyJleHAiOjE3"
    "NjAwMDAwMDAsInNpdGVfdXJsIjoiaHR0cHM6Ly9rYXZvcmEuZXhhbXBsZSJ9.c2lnbmF0dXJl&access_type=offline&prompt=consent",
    "https://login.microsoftonline.com/common/oauth2/v2.0/authorize?client_id=00000000-1111-2222-3333-444444444444"
    "&response_type=code&redirect_uri=https%3A%2F%2Fabcdefghijklmnop.supabase.co%2Fauth%2Fv1%2Fcallback"
    "&response_mode=query&scope=openid%20profile%20email%20offline_access&state=8f14e45fceea167a5a36dedd4bea2543"
    "&code_challenge=E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGKSWf2nC0&code_challenge_method=S256",
    "https://login.live.com/oauth20_authorize.srf?client_id=000000004C12AE6F&scope=wl.signin%20wl.basic"
    "&response_type=code&redirect_uri=https%3A%2F%2Fkavora.example%2Fauth%2Fcallback&display=popup",
    "https://abcdefghijklmnop.supabase.co/auth/v1/callback?code=4d7c1f0e-8b2a-4c3d-9e5f-6a7b8c9d0e1f"
    "&state=eyJhbGciOiJIUzI1NiJ9.eyJyZWRpcmVjdF90byI6Imh0dHBzOi8va2F2b3JhLmV4YW1wbGUvYXBwIn0.sig",
    "https://kavora.example/auth/callback#access_token=eyDuzGxeQrFEGjM9VoQyRnC8jPN6VmxYFDQ1.eyJzdWIiOiIxMjM0NTY3"
    "ODkwIiwiaWF0IjoxNzYwMDAwMDAwfQ.abc123&expires_in=3600&refresh_token=r1r2r3r4&token_type=bearer",
    "https://accounts.youtube.com/accounts/SetSID?ssdc=1&sidt=ALWU2cuGmL0qSLa0W7YwXg&pmpo=https%3A%2F%2Faccounts"
    ".google.com",
    "https://oauth2.googleapis.com/token",
    "https://login.microsoftonline.com/organizations/oauth2/v2.0/logout?post_logout_redirect_uri="
    "https%3A%2F%2Fkavora.example%2F",
    // international domain names
    "https://b\xC3\xBC"
    "cher.example/katalog?q=goethe",
    "https://m\xC3\xBCnchen.example/stadtplan",
    "https://\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.example/\xE3\x83\x91\xE3\x82\xB9",
    "https://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.example/\xD0\xBF\xD1\x83\xD1\x82\xD1\x8C?q=1",
    "https://xn--mnchen-3ya.example/",
    "https://www.xn--bcher-kva.example/neu",
    // IP hosts and local servers
    "http://[::1]:8080/",
    "http://[2001:db8::1]/index.html",
    "https://[2001:db8:85a3::8a2e:370:7334]:8443/api/v1/items?limit=50",
    "http://[::ffff:192.0.2.128]/status",
    "http://127.0.0.1:3000/dashboard",
    "http://192.0.2.10/admin/login",
    "http://localhost:5173/src/main.ts",
    "http://kavora.localhost/index.html",
    // other links a service page holds
    "https://example.org/blog/2026/10/release-notes-5-7#whats-new",
    "https://docs.example.com/en-US/guide/install.html?platform=windows&arch=x64",
    "https://github.example/kavora/desktop/releases/download/v5.7.0/kavora_5.7.0_x64-setup.exe",
    "http://example.net/a/b/c/d/e/f/g/h/i/j/k/l/m/n/o/p",
};

// Each peer gets NUL-terminated copies, as its C API wants them.
const std::array<std::string, urlCorpus.size()> corpusTexts = [] {
    // Built once before main, so no peer's timed loop pays for the copies. Index i names the same
    // URL here and in urlCorpus, which can be read this early because it is a compile-time
    // constant.
    std::array<std::string, urlCorpus.size()> texts;
    for (std::size_t i = 0; i < urlCorpus.size(); ++i) texts[i] = urlCorpus[i];
    return texts;
}();

// `parse(i)` parses corpus URL i and says whether it was accepted.
template <typename Parse>
void runCorpus(benchmark::State& state, Parse parse) {
    // Adds up over all passes and is divided by the number of passes at the end. With 6 URLs
    // refused in each of 1,000 passes it reaches 6,000, and the counter shows 6.
    std::size_t rejected = 0;
    // One benchmark iteration is a pass over the whole corpus, so the reported times are per 40
    // URLs, not per URL.
    for (auto _ : state)
        for (std::size_t i = 0; i < urlCorpus.size(); ++i) rejected += parse(i) ? 0U : 1U;
    // Counts URLs rather than passes, so the items-per-second column reads as URLs per second.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urlCorpus.size()));
    state.counters["rejected"] = static_cast<double>(rejected) / static_cast<double>(state.iterations());
}

// Parses the views directly, without a NUL-terminated copy. The result is destroyed inside the
// lambda, so releasing it is part of the measured time, as it is for GLib below.
void kavoraParse(benchmark::State& state) {
    runCorpus(state, [](std::size_t i) {
        auto url = kavora::url::parse(urlCorpus[i]);
        benchmark::DoNotOptimize(url);
        return url.has_value();
    });
}

// Each successful parse returns a new GUri that must be released here, or the loop would leak one
// per URL. The null error argument means that a refusal builds no GError.
void glibParse(benchmark::State& state) {
    runCorpus(state, [](std::size_t i) {
        GUri* uri = g_uri_parse(corpusTexts[i].c_str(), G_URI_FLAGS_NONE, nullptr);
        benchmark::DoNotOptimize(uri);
        if (uri == nullptr) return false;
        g_uri_unref(uri);
        return true;
    });
}

// One handle serves the whole run, so creating and freeing it stay outside the timed loop. Each
// absolute URL replaces the one set before it.
void curlParse(benchmark::State& state) {
    CURLU* handle = curl_url();
    runCorpus(state, [&](std::size_t i) {
        // With flags 0, curl refuses schemes that its build does not support, so the wss URL may
        // be counted as rejected, depending on the library installed.
        const CURLUcode code = curl_url_set(handle, CURLUPART_URL, corpusTexts[i].c_str(), 0);
        benchmark::DoNotOptimize(code);
        return code == CURLUE_OK;
    });
    curl_url_cleanup(handle);
}

// Repeated, so that the ratios can use each one's best run: other work on the machine only ever adds time.
BENCHMARK(kavoraParse)->Name("url/kavora::url::parse")->Unit(benchmark::kMicrosecond)->Repetitions(5);
// main looks results up by these exact names. If a name changes here and not there, that peer's
// ratio is left out without any error.
BENCHMARK(glibParse)->Name("url/g_uri_parse")->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(curlParse)->Name("url/curl_url_set")->Unit(benchmark::kMicrosecond)->Repetitions(5);

// Prints as usual and keeps each benchmark's best CPU time per corpus pass.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Called as results come in, possibly several times for one benchmark, so the best time is
    // merged into the map rather than assigned.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Repetitions also yield aggregate rows such as mean and standard deviation; taking a
            // deviation for a time would give a far too small best.
            if (run.run_type != Run::RT_Iteration) continue;
            // The adjusted time is per iteration in the benchmark's own unit. For microseconds the
            // multiplier is 1e6, so 12 us becomes 0.000012 s.
            const double seconds = run.GetAdjustedCPUTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // function_name is the bare registered name; the full benchmark name would also carry
            // the repetition suffix, and the lookups in main would miss it. emplace keeps an
            // existing entry, so the next line has to lower it when this run was faster.
            const auto [it, inserted] = bestPerPass.emplace(run.run_name.function_name, seconds);
            if (!inserted && seconds < it->second) it->second = seconds;
        }
    }
    std::map<std::string, double> bestPerPass;  // seconds
};

}  // namespace

int main(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left for the next line is unknown
    // and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // A corpus URL that we rejected would make the comparison meaningless.
    for (const std::string_view url : urlCorpus) {
        // Runs before any timing and only for our parser. URLs that a peer refuses don't stop the
        // run; they show up in its "rejected" counter.
        if (!kavora::url::parse(url)) {
            // A string_view need not end in NUL, so the length is passed as the precision, which
            // printf expects as an int.
            std::fprintf(stderr, "bench-url: the parser rejects a corpus URL: %.*s\n", static_cast<int>(url.size()),
                         url.data());
            return 1;
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto ours = reporter.bestPerPass.find("url/kavora::url::parse");
    if (ours == reporter.bestPerPass.end()) return 0;  // filtered out
    // The stored time is for a whole pass: 12 us over 40 URLs is 300 ns per URL.
    const double perUrl = ours->second / static_cast<double>(urlCorpus.size());
    std::printf("\nurl: kavora::url::parse %.1f ns per URL (%zu URLs, best of the repetitions)\n", perUrl * 1e9,
                urlCorpus.size());
    for (const auto& [peer, what] : {std::pair{"url/g_uri_parse", "g_uri_parse (GLib)"},
                                     std::pair{"url/curl_url_set", "curl_url_set (libcurl)"}}) {
        const auto it = reporter.bestPerPass.find(peer);
        // A peer left out by the benchmark filter is skipped, and the other one is still compared.
        if (it == reporter.bestPerPass.end()) continue;
        // peer + 4 drops the leading "url/" from the printed name, so both names in the list above
        // must start with those four characters.
        std::printf("url: %s / kavora::url::parse = %.2f (above 1: ours is faster)\n", peer + 4,
                    it->second / ours->second);
        const double peerPerUrl = it->second / static_cast<double>(urlCorpus.size());
        // The ratio here is ours over the peer's, the inverse of the line printed above. With 300
        // ns for ours and 600 ns for the peer, that line says 2.00 and this one 0.50.
        std::printf("bench-result: URL parsing, %zu URLs (CPU time per URL) | %.0f ns | %.0f ns | %.2f | %s\n",
                    urlCorpus.size(), perUrl * 1e9, peerPerUrl * 1e9, ours->second / it->second, what);
    }
    return 0;
}
