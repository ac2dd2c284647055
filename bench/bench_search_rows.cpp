// Result rows into the window's list: fill_result_rows run on a worker, through the search
// page's view (batches carried onto the GUI thread), against the GUI thread appending the same
// rows to the same list directly. Also 100,000 rows against 10,000, to see that the cost grows
// linearly. Wall time of each fill, the clearing of the list between fills left out.
//
// The ratios are printed after Google Benchmark's own table; the aims are 2x or less against
// the direct append and 12x or less for ten times the rows.

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTabWidget>
#include <QTreeView>

#include "app/main_window.h"
#include "app/result_list.h"
#include "app/result_model.h"
#include "app/search_page.h"
#include "core/threads.h"
#include "gui/qt_text.h"
#include "search/search.h"
#include "search/texts.h"
#include "tests/support/headless.h"
#include "text/charset.h"

namespace {

app::MainWindow* window = nullptr;

QTreeView* result_list() { return window->findChild<QTreeView*>(QStringLiteral("超级列表框1")); }
app::ResultModel* rows() { return app::result_model(result_list()); }

// A page's worth of results as a scrape leaves them: GBK names, magnet links, sizes.
search::SearchState state_of(int rows) {
    search::SearchState state;
    const text::Text name = text::utf8_to_gbk("中国合伙人 国语中字 1080p 第");
    for (int i = 0; i < rows; ++i) {
        state.names.push_back(name + text::to_text(i) + text::utf8_to_gbk("部.mkv"));
        state.links.push_back("magnet:?xt=urn:btih:" + std::string(32, 'A') + text::to_text(100000000 + i));
        state.sizes.push_back("1.37 GB");
    }
    return state;
}

void empty_list() {
    rows()->clear();
    QCoreApplication::processEvents();
}

void BM_fill_result_rows_from_worker(benchmark::State& state) {
    const auto view = app::make_search_view(window);
    search::SearchSession session(*view);
    const search::SearchState results = state_of(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        empty_list();
        session.state = results;
        // The GUI thread waits in its event loop, as in the program, until the worker is done.
        QEventLoop loop;
        const auto start = std::chrono::steady_clock::now();
        std::thread worker([&] {
            search::fill_result_rows(session, search::SearchEngine::btdigg);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        worker.join();
        // A large page reaches the list a share per turn of the event loop.
        do {
            QCoreApplication::processEvents();
        } while (rows()->rows_waiting());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (rows()->rowCount() != state.range(0)) state.SkipWithError("rows missing");
    }
}

void BM_append_on_gui_thread(benchmark::State& state) {
    const search::SearchState results = state_of(static_cast<int>(state.range(0)));
    const text::Text& prefix = search::texts::play_prefix();
    for (auto _ : state) {
        empty_list();
        const auto start = std::chrono::steady_clock::now();
        std::vector<search::ResultRow> rows;
        rows.reserve(results.names.size());
        for (std::size_t i = 0; i < results.names.size(); ++i) {
            rows.push_back({text::to_text(static_cast<int>(i + 1)),
                            prefix + results.names[i],
                            results.links[i],
                            results.sizes[i],
                            search::SearchEngine::btdigg,
                            {}});
        }
        app::append_result_rows(result_list(), std::move(rows));
        QCoreApplication::processEvents();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

BENCHMARK(BM_append_on_gui_thread)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_append_on_gui_thread)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_fill_result_rows_from_worker)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_fill_result_rows_from_worker)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// Keeps each benchmark's wall time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_Defaults : OO_Tabular) {}
    std::map<std::string, double> seconds;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred) continue;
            seconds[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    // The window's browser panes want what the GUI tests give them.
    gui_test::prepare_headless_environment();
    QApplication application(argc, argv);
    window = new app::MainWindow;  // lives until the process ends, as in the program
    window->pages()->setCurrentIndex(1);
    window->show();
    QCoreApplication::processEvents();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto& s = reporter.seconds;
    const std::string direct = "BM_append_on_gui_thread/10000/iterations:10/manual_time";
    const std::string worker = "BM_fill_result_rows_from_worker/10000/iterations:10/manual_time";
    const std::string large = "BM_fill_result_rows_from_worker/100000/iterations:3/manual_time";
    const std::string direct_large = "BM_append_on_gui_thread/100000/iterations:3/manual_time";
    std::printf("\n");
    if (s.count(direct) && s.count(worker))
        std::printf(
            "fill_result_rows of 10,000 rows from a worker: %.1f ms vs %.1f ms appended directly = %.2fx "
            "(aim: 2x or less)\n",
            s.at(worker) * 1e3, s.at(direct) * 1e3, s.at(worker) / s.at(direct));
    if (s.count(worker) && s.count(large))
        std::printf("100,000 rows against 10,000: %.1f ms vs %.1f ms = %.2fx (aim: 12x or less)\n",
                    s.at(large) * 1e3, s.at(worker) * 1e3, s.at(large) / s.at(worker));
    if (s.count(direct) && s.count(direct_large))
        std::printf("(the list itself, appended directly: 100,000 rows against 10,000 = %.2fx)\n",
                    s.at(direct_large) / s.at(direct));
    core::end_process(0);
}
