// GBK-aware scanning against plain std::string_view::find on the same result page, and the
// decoding of character references against a plain copy of the same page.
// Every measured operation is paired with its baseline; the closing lines print each
// operation's time as a ratio of its baseline's, measured in this same run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "text/extract.h"
#include "text/html.h"
#include "text/text.h"

namespace {

// A deterministic search result page of about 1 MB: table rows of HTML around GBK names.
std::string make_page() {
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7FFF;
    };
    auto gbk_word = [&](int characters) {
        std::string word;
        for (int i = 0; i < characters; ++i) {
            // About one character in eight takes this branch, with a lead byte of 0x81 to 0x9F and
            // a trail of 0x40 to 0x7E, so the page holds ASCII-range bytes that belong to
            // double-byte characters, the case that sets GBK-aware scanning apart from a plain
            // byte search.
            if (next() % 8 == 0) {  // an extension character, whose trail byte is below 0x80
                word += static_cast<char>(0x81 + next() % 0x1F);
                word += static_cast<char>(0x40 + next() % 0x3F);
            } else {
                // Otherwise the lead byte is 0xB0 to 0xF7 and the trail 0xA1 to 0xFE, both above
                // 0x7F.
                word += static_cast<char>(0xB0 + next() % 0x48);
                word += static_cast<char>(0xA1 + next() % 0x5E);
            }
        }
        return word;
    };
    std::string page = "<html><head><meta charset=\"gbk\"><title>" + gbk_word(4) +
                       "</title></head>\n<body><table class=\"list\">\n";
    // Rows are added until the page reaches 1u << 20 = 1,048,576 bytes, so the last row takes it a
    // little past that size; each row's name appears twice, in the title attribute and as the link
    // text.
    for (int row = 1; page.size() < (1u << 20); ++row) {
        const std::string name = gbk_word(3 + static_cast<int>(next() % 6)) + " " + std::to_string(row) +
                                 " " + gbk_word(2) + " [1080P]";
        page += "<tr class=\"item\"><td class=\"name\"><a href=\"/torrent/" + std::to_string(100000 + row) +
                ".html\" title=\"" + name + "\">" + name + "</a></td><td class=\"size\">" +
                std::to_string(next() % 9 + 1) + "." + std::to_string(next() % 10) +
                " GB</td><td class=\"date\">2023-0" + std::to_string(next() % 9 + 1) + "-1" +
                std::to_string(next() % 10) + "</td><td>" + gbk_word(2) + "</td></tr>\n";
    }
    // The pager comes after the whole table, so near_end is found only once nearly the entire page
    // has been scanned.
    page += "</table>\n<div class=\"pager\"><a href=\"?p=2\">2</a><a href=\"?p=3\">3</a></div>\n";
    page += "<div class=\"foot\">" + gbk_word(20) + "</div></body></html>\n";
    return page;
}

// The page is built on first use and then kept; main first calls this in the agreement check, so
// building the page never happens inside a timed loop.
const std::string& page() {
    static const std::string value = make_page();
    return value;
}

// near_end occurs once, after the table; absent occurs nowhere, so every search for it runs to the
// end of the page and returns npos.
constexpr std::string_view near_end = "<div class=\"pager\">";
constexpr std::string_view absent = "<div class=\"nothing\">";

// The href collection also matches the pager's two links, so it holds one link per row plus those
// two.
struct Pair {
    std::string_view open, close;
};
// Names, sizes and links of every row.
const Pair pairs[] = {{"title=\"", "\">"}, {"<td class=\"size\">", "</td>"}, {"href=\"", "\""}};

// Each iteration searches the whole page from offset 0; DoNotOptimize keeps the result, so the
// call cannot be dropped as unused.
void find_text_bench(benchmark::State& state, std::string_view sought, bool ignore_case) {
    for (auto _ : state) benchmark::DoNotOptimize(text::find_text(page(), sought, 0, ignore_case));
}

// The view is made once, outside the loop, so only the find itself is timed, as in
// find_text_bench.
void string_view_find_bench(benchmark::State& state, std::string_view sought) {
    const std::string_view view(page());
    for (auto _ : state) benchmark::DoNotOptimize(view.find(sought));
}

// Each iteration runs all three collections into the same list, which is reused across iterations
// and across the pairs.
void extract_all_bench(benchmark::State& state) {
    text::TextList list;
    for (auto _ : state) {
        for (const auto& p : pairs)
            benchmark::DoNotOptimize(text::extract_all_between(page(), p.open, p.close, list));
    }
}

// The same collection as a plain find loop, trimming ASCII spaces only.
int find_loop(std::string_view view, std::string_view open, std::string_view close,
              std::vector<std::string>& list) {
    // The list is cleared first, so the reused list holds only this call's items and the returned
    // count matches its size.
    list.clear();
    std::size_t scan = 0;
    for (;;) {
        const std::size_t at = view.find(open, scan);
        if (at == std::string_view::npos) break;
        const std::size_t content = at + open.size();
        const std::size_t end = view.find(close, content);
        if (end == std::string_view::npos) break;
        std::string_view piece = view.substr(content, end - content);
        while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
        while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
        // A piece that is empty after trimming ends the whole collection instead of being skipped;
        // the agreement check in main requires extract_all_between to give exactly the same items.
        if (piece.empty()) break;
        list.emplace_back(piece);
        // Scanning resumes at the close itself, not past it, so a closing quote can still be the
        // start of the next match.
        scan = end;
    }
    return static_cast<int>(list.size());
}

// The view is made once, as in the other baselines; the three pairs are run in the same order as
// in extract_all_bench.
void find_loop_bench(benchmark::State& state) {
    const std::string_view view(page());
    std::vector<std::string> list;
    for (auto _ : state) {
        for (const auto& p : pairs) benchmark::DoNotOptimize(find_loop(view, p.open, p.close, list));
    }
}

// The result page with `extra` after every tag that closes an attribute: a page whose links
// carry '&' but no reference (the decoding cannot return the page untouched at once), or one
// with references in every row.
std::string page_with_after_tags(std::string_view extra) {
    std::string out;
    const std::string& p = page();
    // Each pass copies up to and including the next `">` and appends extra after it; the last pass
    // finds none, copies the rest and stops. For example, a">b with extra X becomes a">Xb.
    for (std::size_t at = 0; at < p.size();) {
        const std::size_t found = p.find("\">", at);
        const std::size_t next = found == std::string::npos ? p.size() : found + 2;
        out.append(p, at, next - at);
        if (found != std::string::npos) out += extra;
        at = next;
    }
    return out;
}

const std::string& decoding_page(bool references) {
    // Both statics are initialised on the first call, whichever page that call asks for.
    static const std::string plain = page_with_after_tags("?p=2&q=1&copy=1");
    static const std::string with = page_with_after_tags("A&middot;B&amp;C&#20013;1920&times;1080&hellip;");
    return references ? with : plain;
}

void decode_bench(benchmark::State& state, bool references) {
    for (auto _ : state) benchmark::DoNotOptimize(text::decode_html_references(decoding_page(references)));
}

// This is the baseline: a fresh string of the same bytes with no decoding, so the ratio shows what
// decoding adds over producing a copy.
void copy_bench(benchmark::State& state, bool references) {
    for (auto _ : state) benchmark::DoNotOptimize(std::string(decoding_page(references)));
}

// Keeps each benchmark's time per iteration for the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Only iteration runs are kept, not aggregates such as the mean or median of repetitions; when
    // a benchmark repeats, the fastest per-iteration time is kept.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // The time is per iteration, in the run's time unit; no registration here sets a unit,
            // so all times share the same unit and the ratios have none.
            auto [it, fresh] = times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
            if (!fresh && run.GetAdjustedRealTime() < it->second) it->second = run.GetAdjustedRealTime();
        }
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    struct Measured {
        const char* label;
        const char* name;
        const char* baseline;
        const char* baseline_label;
    };
    // Each name must equal a registered name exactly; a mismatch leaves that ratio line unprinted
    // rather than failing the run.
    const Measured measured[] = {
        {"find_text exact, near the end", "find_text/exact/near_end", "string_view::find/near_end",
         "string_view::find"},
        {"find_text ignoring case, near the end", "find_text/ignore_case/near_end",
         "string_view::find/near_end", "string_view::find"},
        {"find_text exact, absent", "find_text/exact/absent", "string_view::find/absent",
         "string_view::find"},
        {"find_text ignoring case, absent", "find_text/ignore_case/absent", "string_view::find/absent",
         "string_view::find"},
        {"extract_all_between, 3 marker pairs", "extract_all_between/rows", "find_loop/rows", "a find loop"},
        {"decode_html_references, '&' but no reference", "decode_html_references/plain", "copy/plain",
         "a copy"},
        {"decode_html_references, references in every row", "decode_html_references/references",
         "copy/references", "a copy"},
    };
    // Each baseline is registered just before the operation it is measured against, so the two run
    // next to each other.
    benchmark::RegisterBenchmark("string_view::find/near_end", string_view_find_bench, near_end);
    benchmark::RegisterBenchmark("find_text/exact/near_end", find_text_bench, near_end, false);
    benchmark::RegisterBenchmark("find_text/ignore_case/near_end", find_text_bench, near_end, true);
    benchmark::RegisterBenchmark("string_view::find/absent", string_view_find_bench, absent);
    benchmark::RegisterBenchmark("find_text/exact/absent", find_text_bench, absent, false);
    benchmark::RegisterBenchmark("find_text/ignore_case/absent", find_text_bench, absent, true);
    benchmark::RegisterBenchmark("find_loop/rows", find_loop_bench);
    benchmark::RegisterBenchmark("extract_all_between/rows", extract_all_bench);
    benchmark::RegisterBenchmark("copy/plain", copy_bench, false);
    benchmark::RegisterBenchmark("decode_html_references/plain", decode_bench, false);
    benchmark::RegisterBenchmark("copy/references", copy_bench, true);
    benchmark::RegisterBenchmark("decode_html_references/references", decode_bench, true);

    // The two collections must agree, or the comparison means nothing.
    std::vector<std::string> plain;
    text::TextList ours;
    // This check runs before benchmark::Initialize, so it happens on every run, whatever benchmark
    // filter is given.
    for (const auto& p : pairs) {
        const int a = find_loop(page(), p.open, p.close, plain);
        const int b = text::extract_all_between(page(), p.open, p.close, ours);
        // Both the counts and the items themselves must match, so two collections of the same size
        // but different items also stop the run.
        if (a != b || plain != ours) {
            std::fprintf(stderr, "bench_text: the collections for %.*s differ (%d against %d items)\n",
                         static_cast<int>(p.open.size()), p.open.data(), b, a);
            return 1;
        }
        std::printf("%.*s ... %.*s: %d items\n", static_cast<int>(p.open.size()), p.open.data(),
                    static_cast<int>(p.close.size()), p.close.data(), a);
    }
    std::printf("page: %zu bytes\n", page().size());

    // Initialize removes the flags it recognises from argv; any argument left over makes the
    // program exit with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios against the baseline of the same run (lower is faster):\n");
    for (const auto& m : measured) {
        const auto ours_time = reporter.times.find(m.name);
        const auto base_time = reporter.times.find(m.baseline);
        // A benchmark that was filtered out or gave no time is skipped; a baseline time of zero is
        // skipped too, so the division never divides by zero.
        if (ours_time == reporter.times.end() || base_time == reporter.times.end() || base_time->second <= 0)
            continue;
        std::printf("%s: %.2fx %s\n", m.label, ours_time->second / base_time->second, m.baseline_label);
    }
    return 0;
}
