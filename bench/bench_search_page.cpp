// A whole search in the window, from the press of the search button to the last of 100 rows
// drawn, against the curl tool fetching the same result page from the same loopback server.
// The medians of alternating rounds are compared and the difference printed; the aim is 50 ms
// or less. curl's figure includes starting its process, as a user's "just fetch it" would.
//
//   bench_search_page [--rounds N]

#include <sys/wait.h>
#include <unistd.h>

#include <spawn.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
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
#include "config/config.h"
#include "core/files.h"
#include "core/threads.h"
#include "tests/support/headless.h"
#include "tests/support/http_server.h"
#include "text/charset.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int results = 100;

// A btdigg result page of `results` rows, in UTF-8 as that site writes it.
std::string result_page() {
    std::string page = "<html><head><meta charset=\"utf-8\"></head><body>\n";
    for (int i = 1; i <= results; ++i) {
        const std::string name = "中国合伙人 国语中字 第" + std::to_string(i) + "部.mkv";
        page += "<div class=\"one\">\n<p><a href=\"/t/" + std::to_string(i) + "\">" + name +
                "</a>\n</p>\n<div class=\"m-files\">\n\n\n\n\n<ul class=\"m-files-ul\">\n\n<li>" + name +
                "\n<span style=\"color:#888;\">大小:1.37 GB&nbsp;&nbsp;</span> &nbsp;&nbsp;\n<a "
                "href=\"magnet:?xt=urn:btih:" +
                std::string(30, 'A') + std::to_string(1000000000 + i) + "\">link</a></li></ul></div></div>\n";
    }
    return page + "</body></html>\n";
}

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double curl_round(const std::string& url) {
    std::vector<std::string> words = {"curl", "-s", "-o", "/dev/null", url};
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return milliseconds(Clock::now() - start);
}

// Presses the search button and serves events until every row is listed and drawn.
double search_round(app::MainWindow* window) {
    auto* list = window->findChild<QTreeView*>(QStringLiteral("超级列表框1"));
    auto* button = window->findChild<QPushButton*>(QStringLiteral("种子搜索按钮"));
    app::result_model(list)->clear();
    QCoreApplication::processEvents();

    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (list->model()->rowCount() == results && !app::search_running(window)) loop.quit();
    });
    const auto start = Clock::now();
    button->click();
    poll.start();
    loop.exec();
    list->viewport()->repaint();
    const double elapsed = milliseconds(Clock::now() - start);
    return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));

    gui_test::prepare_headless_environment();
    QApplication application(argc, argv);

    test_support::HttpServer server;
    server.on("/btdigg/search", test_support::page(result_page()));
    const std::string url = server.url("/btdigg/search?q=bench");

    // The window reads its endpoints from a peizhi.ini of our own.
    const std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("xinghe-bench-search-" + std::to_string(getpid()));
    std::filesystem::create_directories(directory);
    const text::Text plain = text::utf8_to_gbk("磁力=") + server.url("/btdigg/search?q=") + "\r\n" +
                             text::utf8_to_gbk("电驴=\r\n番号=\r\n云点播=");
    core::write_whole_file((directory / config::config_file_name).string(), config::encrypt_config(plain));

    auto* window = new app::MainWindow;  // lives until the process ends, as in the program
    app::handle_main_window_creation_in(directory.string());
    std::filesystem::remove_all(directory);
    window->findChild<QLineEdit*>(QStringLiteral("编辑框_种子关键字"))->setText("bench");
    window->findChild<QComboBox*>(QStringLiteral("组合框1"))->setCurrentIndex(0);
    window->pages()->setCurrentIndex(1);
    window->show();
    QCoreApplication::processEvents();

    search_round(window);  // warm-up: fonts, the first connection, the list's first layout
    curl_round(url);
    std::vector<double> ours, curl;
    for (int round = 0; round < rounds; ++round) {
        ours.push_back(search_round(window));
        curl.push_back(curl_round(url));
    }
    const double ours_ms = median(ours);
    const double curl_ms = median(curl);
    std::printf(
        "whole search of a %d-result page, button to last row drawn: %.1f ms; curl fetching it: %.1f ms\n",
        results, ours_ms, curl_ms);
    std::printf("search - curl: %+.1f ms (aim: 50 ms or less)\n", ours_ms - curl_ms);
    core::end_process(0);
}
