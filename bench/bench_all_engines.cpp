// Every engine at once in the window: four loopback engines answer after 100, 200, 400 and
// 800 ms with 100 results each, a third of them one resource on btdigg, code and btsp. From
// the press of "搜索" this prints the first row against the fastest engine's delay, the last row
// against the slowest engine's, the whole search against the four delays one after the other,
// and, with the engines answering at once, listing the merged rows against listing as many
// rows from one engine. Medians of alternating rounds.
//
//   bench_all_engines [--rounds N]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "app/main_window.h"
#include "app/result_list.h"
#include "app/result_model.h"
#include "app/search_page.h"
#include "app/startup.h"
#include "config/addresses.h"
#include "config/config.h"
#include "core/files.h"
#include "core/threads.h"
#include "gui/controls.h"
#include "tests/support/headless.h"
#include "tests/support/http_server.h"
#include "text/charset.h"

namespace {

using Clock = std::chrono::steady_clock;
// Rows served per engine page in the delayed rounds; btdigg_page also takes other counts for the
// single-engine rounds.
constexpr int results = 100;
// Indexed by the engine number that answer() receives, so 0 is btdigg and 3 is btsp.
constexpr int delays_ms[4] = {100, 200, 400, 800};  // btdigg, ed2k, code, btsp
// Read by every answer(); main switches it off before the rounds without delays.
std::atomic<bool> delayed{true};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy to sort and returns the upper middle for an even count; it needs at least one
// value, which main guarantees with at least one round. With 9 rounds it is the fifth smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Every third result is one resource on the torrent engines; the others are each engine's own.
std::string hash(const std::string& engine, int i) {
    // Room for 8 hex digits, 32 decimal digits and the terminating zero.
    char digits[41];
    // For i = 3 every engine gets the same 8-digit prefix followed by 3 zero-padded to 32 digits,
    // so btdigg, code and btsp list one resource; other i get a prefix from the engine's name.
    std::snprintf(digits, sizeof digits, "%08X%032d",
                  i % 3 == 0 ? 0xC0FFEE : static_cast<int>(engine[0] * 977 + engine.size()), i);
    return digits;
}

std::string name(int i) { return "中国合伙人 国语中字 第" + std::to_string(i) + "部.mkv"; }

// Takes a count so that the "single" rounds can serve as many rows as the merged list held.
std::string btdigg_page(int count) {
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int i = 1; i <= count; ++i) {
        page +=
            "<p><a href=\"/t\">x</a>\n</p>\n<div class=\"m-files\">\n\n\n\n\n<ul "
            "class=\"m-files-ul\">\n\n<li>" +
            name(i) +
            "\n<span style=\"color:#888;\">大小:1.37 GB&nbsp;&nbsp;</span> &nbsp;&nbsp;\n<a href=\"" +
            "magnet:?xt=urn:btih:" + hash("btdigg", i) + "\">link</a></li></ul></div>\n";
    }
    return page + "</body></html>\n";
}

std::string ed2k_page() {
    std::string page =
        "<html><body><table><tr><td><b>结果总数1000</b></td><td>展现方式:缩略图</td></tr></table>\n";
    for (int i = 1; i <= results; ++i) {
        // Drops the 8-digit prefix, so ed2k's hash is only the 32 decimal digits and never matches
        // the torrent engines' rows.
        page += "<a href=\"ed2k://|file|f" + std::to_string(i) + ".mkv|1|" + hash("ed2k", i).substr(8) +
                "|/\">x</a>\n    <br/>\n\n  " + name(i) + "<small>大小: 1.37 GB&nbsp;|&nbsp;x</small>\n";
    }
    // Served as GBK, unlike the btdigg and btsp pages, which declare UTF-8.
    return text::utf8_to_gbk(page + "</body></html>\n");
}

std::string code_page() {
    std::string page = "<html><body><table>\n";
    for (int i = 1; i <= results; ++i) {
        page += "<tr><td class=%22name%22>" + name(i) +
                "</td><td class=%22size%22>1.37GB</td><td>Detail</a>" +
                "<a href=%22magnet:?xt=urn:btih:" + hash("code", i) + "%22 title=%22x%22>M</a></td></tr>\n";
    }
    return text::utf8_to_gbk(page + "</table></body></html>\n");
}

std::string btsp_page() {
    const std::string detail = std::string(addresses::btsp_origin) + "/magnet/detail/hash/";
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body><table>\n";
    for (int i = 1; i <= results; ++i) {
        page += "<tr><td><a class=\"btn\" title=\"" + name(i) +
                "\" href=\"#\">x</a></td><td class=\"files-size\">" +
                "1.37 GB</td><td class=\"action\"><a href=\"" + detail + hash("btsp", i) +
                "\">x</a></td></tr>\n";
    }
    return page + "</table></body></html>\n";
}

test_support::Reply answer(const std::string& body, int engine) {
    // Sleeps before building the reply, so each engine answers after its own delay from delays_ms.
    if (delayed) std::this_thread::sleep_for(std::chrono::milliseconds(delays_ms[engine]));
    test_support::Reply reply;
    reply.header("Content-Type", "text/html");
    reply.body = body;
    return reply;
}

// Milliseconds from the press of "搜索"; first stays 0 when no row was inserted.
struct Round {
    double first = 0, last = 0;
    int rows = 0;
};

// Presses "搜索" and serves events until the search has ended and its rows are drawn.
Round search_round(app::MainWindow* window) {
    auto* list = window->findChild<QTreeView*>(QStringLiteral("超级列表框1"));
    // Clears the previous round's rows and lets that clearing run before the clock starts, so it
    // is not timed.
    app::result_model(list)->clear();
    QCoreApplication::processEvents();
    Round round;
    const auto start = Clock::now();
    // Only the first insertion sets round.first; later batches find it non-zero.
    QMetaObject::Connection first = QObject::connect(list->model(), &QAbstractItemModel::rowsInserted, [&] {
        if (round.first == 0) round.first = milliseconds(Clock::now() - start);
    });
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    // Polls every millisecond for the end of the search, since the round waits on search_running
    // rather than on a signal.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!app::search_running(window)) loop.quit();
    });
    gui::find(window, gui::controls::search_button)->click();
    poll.start();
    loop.exec();
    // Runs events still queued before the end, so rows posted late are counted and drawn.
    QCoreApplication::processEvents();  // rows queued before the end
    // Forces the rows to paint before the last time is taken.
    list->viewport()->repaint();
    round.last = milliseconds(Clock::now() - start);
    round.rows = list->model()->rowCount();
    // The lambda holds a reference to this round's local Round; left connected, a later round's
    // insertions would write into a destroyed object.
    QObject::disconnect(first);
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    // Stops one short of the end so that "--rounds" always has a value; a value atoi reads as 0 or
    // less becomes 1.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    gui_test::prepare_headless_environment();
    QApplication application(argc, argv);

    test_support::HttpServer server;
    // Connects btsp_origin's host and port to the local server; the last branch of the handler
    // answers those requests.
    test_support::ConnectTo btsp(test_support::host_port_of(addresses::btsp_origin), server.port());
    // Built once, outside every timed round; the "single" page is built per request because
    // single_rows changes.
    const std::string pages[4] = {btdigg_page(results), ed2k_page(), code_page(), btsp_page()};
    std::atomic<int> single_rows{results};
    server.on("*", [&](const test_support::ReceivedRequest& request) {
        const std::string& target = request.target;
        // Tested before the general "/btdigg/" prefix, which would otherwise catch it; rfind at 0
        // is a prefix test.
        if (target.rfind("/btdigg/search?q=single", 0) == 0) return answer(btdigg_page(single_rows), 0);
        if (target.rfind("/btdigg/", 0) == 0) return answer(pages[0], 0);
        if (target.rfind("/ed2k/", 0) == 0) return answer(pages[1], 1);
        if (target.rfind("/code/", 0) == 0) return answer(pages[2], 2);
        return answer(pages[3], 3);
    });

    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("xinghe-bench-all-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    // Config text in GBK pointing three engines at the local server's paths; it is encrypted
    // before it is written.
    const text::Text plain = text::utf8_to_gbk("磁力=") + server.url("/btdigg/search?q=") + "\r\n" +
                             text::utf8_to_gbk("电驴=") + server.url("/ed2k/search/") + "\r\n" +
                             text::utf8_to_gbk("番号=") + server.url("/code/search/") + "\r\n" +
                             text::utf8_to_gbk("云点播=");
    core::write_whole_file((directory / config::config_file_name).string(), config::encrypt_config(plain));

    auto* window = new app::MainWindow;  // lives until the process ends, as in the program
    app::handle_main_window_creation_in(directory.string());
    // Removed once the creation handler has read the config from it.
    std::filesystem::remove_all(directory);
    auto* keyword = window->findChild<QLineEdit*>(QStringLiteral("编辑框_种子关键字"));
    auto* all = gui::find(window, gui::controls::all_engines_switch);
    window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    window->pages()->setCurrentIndex(1);
    window->show();
    QCoreApplication::processEvents();

    // With the delays.
    keyword->setText("bench");
    all->setChecked(true);
    // Its time is thrown away.
    search_round(window);  // warm-up: fonts, connections, the list's first layout
    std::vector<double> first, last;
    int merged = 0;
    for (int round = 0; round < rounds; ++round) {
        const Round r = search_round(window);
        first.push_back(r.first);
        last.push_back(r.last);
        // Every round lists the same pages, so the last round's row count stands for all of them.
        merged = r.rows;
    }
    double sum = 0;
    // 100 + 200 + 400 + 800 = 1500 ms; a last row at 850 ms gives 0.57x.
    for (int d : delays_ms) sum += d;
    const double first_ms = median(first), last_ms = median(last);
    std::printf("four engines answering after 100/200/400/800 ms, %d results each; %d rows listed\n", results,
                merged);
    std::printf("first row: %.1f ms; fastest engine's delay %d ms: %+.1f ms (aim: +50 ms or less)\n",
                first_ms, delays_ms[0], first_ms - delays_ms[0]);
    std::printf("last row:  %.1f ms; slowest engine's delay %d ms: %+.1f ms (aim: +100 ms or less)\n",
                last_ms, delays_ms[3], last_ms - delays_ms[3]);
    std::printf("whole search against the delays added up (%.0f ms): %.2fx (aim: 0.6x or less)\n", sum,
                last_ms / sum);

    // Without delays: the merged rows against as many rows from one engine.
    delayed = false;
    // The btdigg "single" page then lists as many rows as the merged search did.
    single_rows = merged;
    std::vector<double> merged_ms, single_ms;
    // One unmeasured round of each kind without delays before the measured pairs.
    search_round(window);
    keyword->setText("single");
    all->setChecked(false);
    search_round(window);
    // Merged and single rounds alternate, so drift on the machine falls on both medians alike.
    for (int round = 0; round < rounds; ++round) {
        keyword->setText("bench");
        all->setChecked(true);
        merged_ms.push_back(search_round(window).last);
        keyword->setText("single");
        all->setChecked(false);
        single_ms.push_back(search_round(window).last);
    }
    const double m = median(merged_ms), s = median(single_ms);
    std::printf(
        "listing %d merged rows: %.1f ms; %d rows from one engine: %.1f ms: %.2fx (aim: 1.5x or less)\n",
        merged, m, merged, s, m / s);
    // The window is never deleted; the process ends here with status 0.
    core::end_process(0);
}
