// What a hostile link costs: the fold key of the longest link a row may hold (an ed2k link of
// nothing but bars, a magnet of nothing but repeated topics) against one copy of that link and
// one plain pass over it, and the scraping of an ed2k page whose one link is 60 MB of bars
// against the same for the page.
// Each is measured in processor time (the machine is shared) and in bytes allocated, both per
// operation.
//
// The ratios are printed after Google Benchmark's own table; the aims are 4x or less in time
// and 1.5x or less in bytes for each.

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>

#include <benchmark/benchmark.h>

#include "search/engines.h"
#include "search/folding.h"
#include "search/search.h"

namespace {

// Every byte asked of operator new, for the bytes-per-operation counters.
std::size_t allocated = 0;

std::string ed2k_bars() { return std::string(search::longest_link, '|'); }

std::string magnet_topics() {
    const std::string topic = "xt=urn:btih:" + std::string(40, 'E') + "&";
    std::string link = "magnet:?";
    while (link.size() + topic.size() <= search::longest_link) link += topic;
    return link;
}

// An ed2k result page of one result whose link is 60 MB of bars.
const std::string& overlong_page() {
    static const std::string page = "<td><b>结果总数1</b></td>展现方式:<a href=\"ed2k://|file|" +
                                    std::string(60u << 20, '|') +
                                    "/\">x</a>\n    <br/>\n\n  name<small>大小: 1 B";
    return page;
}

void count_bytes(benchmark::State& state, std::size_t before) {
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(allocated - before), benchmark::Counter::kAvgIterations);
}

// The baseline: one copy of the text and one plain pass over it, counting its separators.
void copy_bench(benchmark::State& state, const std::string& link) {
    const std::size_t before = allocated;
    for (auto _ : state) {
        std::string copy = link;
        std::size_t separators = 0;
        for (const char c : copy) separators += c == '|' || c == '&';
        benchmark::DoNotOptimize(separators);
    }
    count_bytes(state, before);
}

void key_bench(benchmark::State& state, search::SearchEngine engine, const std::string& link) {
    const std::size_t before = allocated;
    for (auto _ : state) benchmark::DoNotOptimize(search::resource_key(engine, link));
    count_bytes(state, before);
}

void scrape_bench(benchmark::State& state) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        search::SearchState scraped;
        scraped.page_text = overlong_page();
        state.ResumeTiming();
        const std::size_t before = allocated;
        search::scrape_page(search::SearchEngine::ed2k, scraped);
        bytes += allocated - before;
        if (!scraped.links.empty()) state.SkipWithError("the overlong link was listed");
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// Keeps each benchmark's time and bytes per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, std::pair<double, double>> measured;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            const auto bytes = run.counters.find("bytes");
            measured[run.benchmark_name()] = {run.GetAdjustedCPUTime(),
                                              bytes == run.counters.end() ? 0.0 : bytes->second.value};
        }
    }
};

}  // namespace

// The replaced operator new takes its memory from malloc, so free is the matching release;
// GCC cannot see that the two are replaced together.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

void* operator new(std::size_t size) {
    allocated += size;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

int main(int argc, char** argv) {
    const std::string bars = ed2k_bars();
    const std::string topics = magnet_topics();
    benchmark::RegisterBenchmark("copy/ed2k", copy_bench, bars);
    benchmark::RegisterBenchmark("key/ed2k", key_bench, search::SearchEngine::ed2k, bars);
    benchmark::RegisterBenchmark("copy/magnet", copy_bench, topics);
    benchmark::RegisterBenchmark("key/magnet", key_bench, search::SearchEngine::btdigg, topics);
    benchmark::RegisterBenchmark("copy/page", copy_bench, overlong_page())->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("scrape/page", scrape_bench)->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    struct Pair {
        const char* label;
        const char* ours;
        const char* baseline;
    };
    const Pair pairs[] = {{"fold key of a 64 KB ed2k link of bars", "key/ed2k", "copy/ed2k"},
                          {"fold key of a 64 KB magnet of repeated topics", "key/magnet", "copy/magnet"},
                          {"scraping a page of one 60 MB link", "scrape/page", "copy/page"}};
    std::printf(
        "\nRatios against one copy of the same text and one pass over it, this run (lower is cheaper):\n");
    for (const Pair& p : pairs) {
        const auto ours = reporter.measured.find(p.ours);
        const auto base = reporter.measured.find(p.baseline);
        if (ours == reporter.measured.end() || base == reporter.measured.end() || base->second.first <= 0 ||
            base->second.second <= 0)
            continue;
        std::printf("%s: %.2fx in time, %.2fx in bytes\n", p.label, ours->second.first / base->second.first,
                    ours->second.second / base->second.second);
    }
    return 0;
}
