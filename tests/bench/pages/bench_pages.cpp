// One request for the offline page (decompression included) against a plain copy of the decompressed page:
// the price of keeping pages compressed and decompressing on every request.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "pages/local_origin.hpp"
#include "pages/page_server.hpp"

namespace {

using namespace kavora::pages;

void servePage(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        PageResponse response = servePageRequest("kavora://localhost/", shellPageOrigin);
        bytes = response.body.size();
        benchmark::DoNotOptimize(response.body.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}
BENCHMARK(servePage);

void copyPage(benchmark::State& state) {
    const std::vector<std::uint8_t> page = getPage("/index.html").value();
    std::vector<std::uint8_t> copy(page.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), page.data(), page.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}
BENCHMARK(copyPage);

struct Times {
    double real = 0, cpu = 0;  // seconds per iteration
};

// Prints the usual table and keeps each benchmark's times per iteration for the ratio.
class Reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                const auto iterations = static_cast<double>(run.iterations);
                times[run.benchmark_name()] = {run.real_accumulated_time / iterations,
                                               run.cpu_accumulated_time / iterations};
            }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Times> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto serve = reporter.times.find("servePage");
    const auto copy = reporter.times.find("copyPage");
    if (serve == reporter.times.end() || copy == reporter.times.end()) return 0;  // filtered out
    // CPU time is the steadier figure on a shared machine; wall-clock time is shown beside it.
    std::printf(
        "servePageRequest for the offline page (%zu bytes, decompression included) vs memcpy of the page: "
        "%.2f us vs %.3f us CPU, ratio %.0fx (wall clock %.2f us vs %.3f us, ratio %.0fx)\n",
        getPage("/index.html")->size(), serve->second.cpu * 1e6, copy->second.cpu * 1e6,
        serve->second.cpu / copy->second.cpu, serve->second.real * 1e6, copy->second.real * 1e6,
        serve->second.real / copy->second.real);
    std::printf(
        "bench-result: serving the offline page, decompression included (CPU time per request) | %.2f us | "
        "%.3f us | %.1f | memcpy of the decompressed page\n",
        serve->second.cpu * 1e6, copy->second.cpu * 1e6, serve->second.cpu / copy->second.cpu);
    return 0;
}
