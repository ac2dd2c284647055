// The result list at 10,000, 100,000 and 1,000,000 rows, in the window (offscreen), against a
// plain QTreeView over a minimal QAbstractTableModel and a QSortFilterProxyModel holding the
// same texts as QStrings, with none of our behaviour; and beside both, the bare work: a
// std::stable_sort of keys worked out beforehand, and one pass of substring search over the
// names.
//
// For each size: listing the rows (batches posted from a worker as a search posts them, from the
// first batch to the last row drawn, with the longest time the GUI thread went without turning
// its event loop), a click on each shown column's header and a second one (reversed), a filter
// keystroke and its clearing, Ctrl+A and the copy of every link, and the resident memory the
// rows take. Ratios close each line; aims: 1.5x or less of the plain list, a sort click or a
// filter keystroke 5x or less of the bare work, a million rows under 500 MB.
//
//     build/bench/bench_result_list [--sizes 10000,100000,1000000] [--rounds 3] [--no-copy-above N]
//                                   [--no-plain-filter-above N]
//
// Only the window's public ways in are used (the search view, the header, the filter box, the
// keys), so the same program measures an older list too.

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractTableModel>
#include <QApplication>
#include <QClipboard>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/search_page.h"
#include "app/startup.h"
#include "core/threads.h"
#include "gui/qt_text.h"
#include "search/search.h"
#include "search/sizes.h"
#include "search/texts.h"
#include "tests/support/headless.h"
#include "text/charset.h"
#if __has_include("app/result_model.h")
#include "app/result_list.h"
#include "app/result_model.h"
// Defined only when app/result_model.h exists; it then picks how the list's sort is reset in main
// and which list the banner names.
#define XINGHE_RESULT_MODEL 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Fractional milliseconds, so sub-millisecond steps such as small bare sorts still show up in the
// ratios.
double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// /proc/self/statm holds total pages then resident pages; the resident count times the page size
// gives bytes. If the file cannot be opened or parsed, the result is 0.
long resident_bytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

// Three passes of the event loop let queued work run before a reading. malloc_trim(0) gives freed
// heap back to the system, so the resident figure counts what the rows still hold rather than what
// earlier rounds freed.
void settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    malloc_trim(0);
}

// Rows as a scrape leaves them: GBK names of mixed words, magnet links, sizes as sites write them.
std::vector<search::ResultRow> make_rows(int count) {
    // GBK-encoded once below and then reused for every row, so building rows costs no conversion
    // per word.
    const char* words[] = {"中国合伙人", "American", "Dreams", "in",    "China",  "1080p",  "国语中字",
                           "BluRay",     "x264",     "seven",  "花絮",  "蓝光",   "Season", "第二季",
                           "HDTV",       "完整版",   "moon",   "river", "未删减", "Special"};
    std::vector<text::Text> gbk;
    for (const char* word : words) gbk.push_back(text::utf8_to_gbk(word));
    const char* units[] = {" GB", "MB", " KB", "G", " B"};
    // A fixed seed means every call with the same count builds the same rows, so the plain list,
    // ours and each round all see identical data.
    std::mt19937 random(20261213);
    std::vector<search::ResultRow> rows(static_cast<std::size_t>(count));
    char buffer[64];
    for (int i = 0; i < count; ++i) {
        search::ResultRow& row = rows[static_cast<std::size_t>(i)];
        row.number = std::to_string(i + 1);
        row.name = search::texts::play_prefix();
        // Between 3 and 6 words per name, since random() % 4 is 0 to 3.
        const int length = 3 + static_cast<int>(random() % 4);
        for (int w = 0; w < length; ++w) row.name += gbk[random() % gbk.size()] + " ";
        row.name += std::to_string(random() % 100000) + ".mkv";
        // 20 characters of prefix, 8 hex digits from the generator and the row index padded to 32
        // digits make 60 characters, which fits the 64-byte buffer with its terminator; the index
        // keeps every link distinct.
        std::snprintf(buffer, sizeof buffer, "magnet:?xt=urn:btih:%08X%032u", static_cast<unsigned>(random()),
                      static_cast<unsigned>(i));
        row.link = buffer;
        // About one row in fifty gets a size with no number in it, so sorting by size has to place
        // rows that do not parse.
        if (random() % 50 == 0) {
            row.size = text::utf8_to_gbk("未知");
        } else {
            // (random() % 100000) / 100.0 runs from 0.00 to 999.99, written with one of five unit
            // spellings, with or without a space.
            std::snprintf(buffer, sizeof buffer, "%.2f%s", (random() % 100000) / 100.0, units[random() % 5]);
            row.size = buffer;
        }
        row.engine = search::SearchEngine::btdigg;
    }
    return rows;
}

// A worker posts the rows in the batches a search uses: the first of 500, each further one four
// times the one before.
template <class Post>
void post_in_batches(const std::vector<search::ResultRow>& rows, Post post) {
    // The batch grows fourfold after each post. With a first batch of 500, 10,000 rows go as 500,
    // 2,000 and then the remaining 7,500.
    std::size_t batch = search::first_row_batch;
    for (std::size_t at = 0; at < rows.size(); batch *= 4) {
        // The last batch is clamped to whatever rows are left.
        const std::size_t end = std::min(rows.size(), at + batch);
        post(std::vector<search::ResultRow>(rows.begin() + static_cast<std::ptrdiff_t>(at),
                                            rows.begin() + static_cast<std::ptrdiff_t>(end)));
        at = end;
    }
}

// The plain list: four QStrings a row, and Qt's own proxy for sorting and filtering.
class PlainModel : public QAbstractTableModel {
  public:
    // Only the invisible root has children, so the view lists a flat table with no nesting.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid()) return {};
        // Columns index the stored array directly: 0 number, 1 name, 2 link, 3 size, in the same
        // order as the header texts.
        return rows_[static_cast<std::size_t>(index.row())][static_cast<std::size_t>(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
        // QStringList::value gives an empty string for a section outside the four.
        return QStringList{"ID", "name", "link", "size"}.value(section);
    }
    // Each text is converted to QString once here, so data() later returns stored strings without
    // converting again.
    void append(const std::vector<search::ResultRow>& rows) {
        const int at = static_cast<int>(rows_.size());
        beginInsertRows({}, at, at + static_cast<int>(rows.size()) - 1);
        for (const search::ResultRow& row : rows) {
            rows_.push_back({gui::to_qstring(row.number), gui::to_qstring(row.name),
                             gui::to_qstring(row.link), gui::to_qstring(row.size)});
        }
        endInsertRows();
    }
    void clear() {
        beginResetModel();
        // Swapping with an empty temporary frees the vector's capacity as well as its elements, so
        // resident memory drops before the next measurement.
        std::vector<std::array<QString, 4>>().swap(rows_);
        endResetModel();
    }

  private:
    std::vector<std::array<QString, 4>> rows_;
};

// What the measurements drive: the window's list or the plain one.
struct Subject {
    QTreeView* view = nullptr;
    QLineEdit* filter = nullptr;
    // Called on the worker thread; each subject must itself get the rows over to the GUI thread.
    std::function<void(const std::vector<search::ResultRow>&)> post;  // from a worker
    std::function<void()> clear;
    std::function<void()> copy;  // after Ctrl+A
};

struct Listing {
    // ms runs from the start to the last row drawn; longest_stall_ms is the largest gap between
    // two turns of the event loop.
    double ms = 0, longest_stall_ms = 0;
};

// A zero-interval timer fires on each turn of the event loop. The time since the previous firing
// is a stall, and the longest one is kept. The loop quits only when the view's model shows exactly
// as many rows as were posted, so the filter must be empty while listing. The worker is joined
// before the final synchronous repaint, so the clock stops after the last rows are drawn.
Listing list_rows(Subject& subject, const std::vector<search::ResultRow>& rows) {
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(0);
    Listing listing;
    Clock::time_point last_turn;
    const int wanted = static_cast<int>(rows.size());
    QObject::connect(&poll, &QTimer::timeout, [&] {
        listing.longest_stall_ms = std::max(listing.longest_stall_ms, ms_since(last_turn));
        last_turn = Clock::now();
        if (subject.view->model()->rowCount() == wanted) loop.quit();
    });
    const Clock::time_point start = Clock::now();
    last_turn = start;
    std::thread worker([&] { post_in_batches(rows, subject.post); });
    poll.start();
    loop.exec();
    worker.join();
    subject.view->viewport()->repaint();
    listing.ms = ms_since(start);
    return listing;
}

// The synchronous repaint after the action puts the redraw the action caused inside the measured
// time.
double timed(QTreeView* view, const std::function<void()>& action) {
    const Clock::time_point start = Clock::now();
    action();
    view->viewport()->repaint();
    return ms_since(start);
}

// The click lands 5 pixels inside the column's left edge, halfway down the header.
// sectionViewportPosition already accounts for scrolling and hidden columns.
void click_header(QTreeView* view, int column) {
    QHeaderView* header = view->header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
}

struct Figures {
    Listing listing;
    double bytes_per_row = 0, bytes_per_row_sorted = 0;  // listed; then sorted by every column
    std::vector<double> sorts;  // per shown column: the click, then the reversing click
    double filter_key = 0, filter_clear = 0, select_copy = -1;
};

// Column 2, the link, is hidden in the plain list, so only these three are clicked.
constexpr int shown_columns[] = {0, 1, 3};

// Steps run in a fixed order. Clear and settle, then the memory baseline; list, settle, memory
// again; two clicks per shown column; memory after sorting, without settling; then filter, copy
// and a final clear. The sorts vector thus holds column 0 up and down, then 1, then 3, matching
// sort_names and the bare sorts.
Figures measure(Subject& subject, const std::vector<search::ResultRow>& rows, bool copy, bool filter = true) {
    Figures figures;
    subject.clear();
    settle();
    const long before = resident_bytes();
    figures.listing = list_rows(subject, rows);
    settle();
    figures.bytes_per_row = static_cast<double>(resident_bytes() - before) / static_cast<double>(rows.size());
    for (int column : shown_columns) {
        figures.sorts.push_back(timed(subject.view, [&] { click_header(subject.view, column); }));
        figures.sorts.push_back(timed(subject.view, [&] { click_header(subject.view, column); }));
    }
    figures.bytes_per_row_sorted =
        static_cast<double>(resident_bytes() - before) / static_cast<double>(rows.size());
    if (filter) {
        // The text "s" is the same letter bare_work searches for, so the keystroke compares
        // against that pass.
        figures.filter_key = timed(subject.view, [&] { subject.filter->setText("s"); });
        figures.filter_clear = timed(subject.view, [&] { subject.filter->clear(); });
    }
    if (copy) {
        // select_copy stays -1 when copying is skipped.
        figures.select_copy = timed(subject.view, [&] {
            subject.view->setFocus();
            QTest::keyClick(subject.view, Qt::Key_A, Qt::ControlModifier);
            subject.copy();
        });
        // Clearing the selection keeps the next round from starting with every row selected.
        subject.view->clearSelection();
    }
    subject.clear();
    settle();
    return figures;
}

// The bare work: sorts of keys worked out beforehand, and one pass of substring search.
struct Bare {
    std::vector<double> sorts;
    double filter = 0;
};

// Keys are worked out before any timing. IDs become integers, names lose the play prefix every row
// shares and are lowercased, and sizes come from size_in_bytes, with -1 where it yields nothing.
// Only the sorts and the search pass are timed.
Bare bare_work(const std::vector<search::ResultRow>& rows) {
    const std::size_t n = rows.size();
    std::vector<long long> numbers(n);
    std::vector<std::string> names(n);
    std::vector<double> sizes(n);
    for (std::size_t i = 0; i < n; ++i) {
        numbers[i] = std::stoll(rows[i].number);
        names[i] = rows[i].name.substr(search::texts::play_prefix().size());
        for (char& c : names[i]) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        sizes[i] = search::size_in_bytes(rows[i].size).value_or(-1);
    }
    Bare bare;
    std::vector<int> order(n);
    // Resetting order to the identity before each sort means every sort starts from the same
    // unsorted input.
    const auto sort_by = [&](auto less) {
        for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
        const Clock::time_point start = Clock::now();
        std::stable_sort(order.begin(), order.end(), less);
        return ms_since(start);
    };
    // The six sorts come in the same order as measure's clicks: ID up and down, name, then size.
    // Swapping the comparison for descending order keeps equal keys in input order under
    // stable_sort.
    for (bool up : {true, false}) {
        bare.sorts.push_back(
            sort_by([&](int a, int b) { return up ? numbers[a] < numbers[b] : numbers[b] < numbers[a]; }));
    }
    for (bool up : {true, false}) {
        bare.sorts.push_back(
            sort_by([&](int a, int b) { return up ? names[a] < names[b] : names[b] < names[a]; }));
    }
    for (bool up : {true, false}) {
        bare.sorts.push_back(
            sort_by([&](int a, int b) { return up ? sizes[a] < sizes[b] : sizes[b] < sizes[a]; }));
    }
    const Clock::time_point start = Clock::now();
    std::size_t found = 0;
    // If no name matched, the filter timings would measure an empty result, so a note is printed
    // in that case.
    for (const std::string& name : names) found += std::string_view(name).find('s') != std::string_view::npos;
    bare.filter = ms_since(start);
    if (found == 0) std::printf("(no name holds the filter's text)\n");
    return bare;
}

// For an even count this takes the upper middle value: of four values, index 2. An empty input
// gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Each field's median is taken on its own, so the result can mix rounds. runs must not be empty,
// because the number of sorts is taken from the first run.
Figures median_of(const std::vector<Figures>& runs) {
    Figures m;
    const auto pick = [&](auto field) {
        std::vector<double> values;
        for (const Figures& run : runs) values.push_back(field(run));
        return median(values);
    };
    m.listing.ms = pick([](const Figures& f) { return f.listing.ms; });
    m.listing.longest_stall_ms = pick([](const Figures& f) { return f.listing.longest_stall_ms; });
    m.bytes_per_row = pick([](const Figures& f) { return f.bytes_per_row; });
    m.bytes_per_row_sorted = pick([](const Figures& f) { return f.bytes_per_row_sorted; });
    for (std::size_t i = 0; i < runs.front().sorts.size(); ++i)
        m.sorts.push_back(pick([i](const Figures& f) { return f.sorts[i]; }));
    m.filter_key = pick([](const Figures& f) { return f.filter_key; });
    m.filter_clear = pick([](const Figures& f) { return f.filter_clear; });
    // If copying was skipped in every round, all values are -1 and so is the median.
    m.select_copy = pick([](const Figures& f) { return f.select_copy; });
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {10000, 100000, 1000000};
    int rounds = 1;
    int copy_up_to = 1000000;
    int plain_filter_up_to = 1000000;  // Qt's proxy re-filters a sorted list piece by piece: minutes
    // Arguments are read as flag and value pairs; an unknown flag skips its value too, and a flag
    // left without a value at the end is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--sizes") == 0) {
            sizes.clear();
            // toInt gives 0 for text that is not a number.
            for (const QString& size : QString::fromLatin1(argv[i + 1]).split(','))
                sizes.push_back(size.toInt());
        } else if (std::strcmp(argv[i], "--rounds") == 0) {
            rounds = std::max(1, std::atoi(argv[i + 1]));
        } else if (std::strcmp(argv[i], "--no-copy-above") == 0) {
            copy_up_to = std::atoi(argv[i + 1]);
        } else if (std::strcmp(argv[i], "--no-plain-filter-above") == 0) {
            plain_filter_up_to = std::atoi(argv[i + 1]);
        }
    }
    // Runs before the QApplication exists, so whatever it prepares is in place when the
    // application starts.
    gui_test::prepare_headless_environment();
    QApplication application(argc, argv);

    auto* window = new app::MainWindow;  // lives until the process ends, as in the program
    app::set_main_window(window);
    window->pages()->setCurrentIndex(1);
    window->show();
    // post calls this view's append_rows from the worker thread, the way a search hands rows to
    // the window.
    const std::unique_ptr<search::SearchView> search_view = app::make_search_view(window);
    Subject ours;
    // Both widgets are found by object name, and every later step uses them.
    ours.view = window->findChild<QTreeView*>(QStringLiteral("超级列表框1"));
    ours.filter = window->findChild<QLineEdit*>(QStringLiteral("编辑框_筛选"));
    ours.post = [&](const std::vector<search::ResultRow>& rows) { search_view->append_rows(rows); };
    ours.clear = [&] {
        search_view->clear_rows();
        // Back to the order rows come in, as a fresh window lists them.
#ifdef XINGHE_RESULT_MODEL
        app::result_model(ours.view)->sort(-1);
#else
        // Without the model header, the sort is reset through this property on the view instead.
        ours.view->setProperty("xinghe_sort_column", -1);
#endif
    };
    // Copying is left to the list's own Ctrl+C handling, after the Ctrl+A that measure sends.
    ours.copy = [&] { QTest::keyClick(ours.view, Qt::Key_C, Qt::ControlModifier); };

    // The plain list, the same size as ours, in a window of its own.
    QWidget plain_window;
    // The plain window and view take our list's size and geometry, so both lists draw the same
    // number of rows.
    plain_window.resize(ours.view->size());
    PlainModel plain_model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&plain_model);
    // Filtering the name column without regard to case matches the bare pass over lowercased
    // names.
    proxy.setFilterKeyColumn(1);
    proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
    auto* plain_view = new QTreeView(&plain_window);
    plain_view->setGeometry(ours.view->geometry());
    plain_view->setRootIsDecorated(false);
    plain_view->setUniformRowHeights(true);
    plain_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    plain_view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    plain_view->setModel(&proxy);
    // Hiding the link leaves columns 0, 1 and 3 visible, the ones shown_columns clicks.
    plain_view->setColumnHidden(2, true);
    auto* plain_filter = new QLineEdit(&plain_window);
    plain_filter->move(0, plain_view->geometry().bottom() + 4);
    // Each text change re-filters the proxy inside the same call, so timed() covers the whole
    // filter.
    QObject::connect(plain_filter, &QLineEdit::textChanged, &proxy,
                     &QSortFilterProxyModel::setFilterFixedString);
    plain_window.show();
    Subject plain;
    plain.view = plain_view;
    plain.filter = plain_filter;
    plain.post = [&](const std::vector<search::ResultRow>& rows) {
        // A queued call runs append on the model's GUI thread. rows is captured by value because
        // the batch the worker built is a temporary.
        QMetaObject::invokeMethod(
            &plain_model, [&plain_model, rows] { plain_model.append(rows); }, Qt::QueuedConnection);
    };
    // The sort indicator is set to -1 before sorting is re-enabled, because enabling sorting sorts
    // by the indicator's section at once. proxy.sort(-1) returns the proxy to source order.
    plain.clear = [&] {
        plain_model.clear();
        plain_view->setSortingEnabled(false);
        plain_view->header()->setSortIndicator(-1, Qt::AscendingOrder);
        proxy.sort(-1);
        plain_view->setSortingEnabled(true);
    };
    plain.copy = [&] {
        QString links;
        std::vector<int> selected;
        // Selected proxy rows are collected from the ranges and sorted into view order. The link
        // is read from column 2, which is hidden but still in the model.
        for (const QItemSelectionRange& range : plain_view->selectionModel()->selection())
            for (int row = range.top(); row <= range.bottom(); ++row) selected.push_back(row);
        std::sort(selected.begin(), selected.end());
        for (int row : selected) {
            if (!links.isEmpty()) links += '\n';
            links += proxy.index(row, 2).data().toString();
        }
        QGuiApplication::clipboard()->setText(links);
    };
    settle();

    std::printf(
        "result list against a plain QTreeView + table model + QSortFilterProxyModel (%s), "
        "medians of %d round(s)\n",
#ifdef XINGHE_RESULT_MODEL
        "model list",
#else
        "QTreeWidget list",
#endif
        rounds);
    // A round of a few rows first, for the fonts, the first layout and the first paint of both.
    measure(plain, make_rows(2000), true);
    // A warm-up round for our list as well; both results are discarded.
    measure(ours, make_rows(2000), true);
    const char* sort_names[] = {"ID", "ID reversed", "name", "name reversed", "size", "size reversed"};
    for (int size : sizes) {
        const std::vector<search::ResultRow> rows = make_rows(size);
        // Above copy_up_to, copying is skipped for both lists and its report line is left out.
        const bool copy = size <= copy_up_to;
        std::vector<Figures> plain_runs, our_runs;
        for (int round = 0; round < rounds; ++round) {
            // Plain and ours alternate within each round, so both meet similar heap states. Above
            // plain_filter_up_to, only the plain list skips filtering; its filter_key then stays
            // 0.
            plain_runs.push_back(measure(plain, rows, copy, size <= plain_filter_up_to));
            our_runs.push_back(measure(ours, rows, copy));
        }
        const Figures p = median_of(plain_runs);
        const Figures o = median_of(our_runs);
        // The bare work runs once per size, not once per round.
        const Bare bare = bare_work(rows);
        std::printf("\nN = %d\n", size);
        std::printf(
            "  list (first batch to last row drawn): %9.1f ms vs plain %9.1f ms = %.2fx (aim: 1.5x)\n",
            o.listing.ms, p.listing.ms, o.listing.ms / p.listing.ms);
        std::printf("  longest wait of the event loop while listing: %7.1f ms vs plain %7.1f ms\n",
                    o.listing.longest_stall_ms, p.listing.longest_stall_ms);
        for (std::size_t i = 0; i < o.sorts.size(); ++i) {
            std::printf(
                "  sort click %-13s: %9.1f ms vs plain %9.1f ms = %5.2fx; bare sort %7.1f ms = %6.2fx (aim: "
                "5x)\n",
                sort_names[i], o.sorts[i], p.sorts[i], o.sorts[i] / p.sorts[i], bare.sorts[i],
                o.sorts[i] / std::max(bare.sorts[i], 0.001));
        }
        // A positive plain filter time is what shows the plain filter was measured.
        if (p.filter_key > 0) {
            std::printf(
                "  filter keystroke  : %9.1f ms vs plain %9.1f ms = %5.2fx; bare pass %7.1f ms = %6.2fx "
                "(aim: 5x)\n",
                o.filter_key, p.filter_key, o.filter_key / p.filter_key, bare.filter,
                o.filter_key / std::max(bare.filter, 0.001));
            std::printf("  filter cleared    : %9.1f ms vs plain %9.1f ms = %5.2fx\n", o.filter_clear,
                        p.filter_clear, o.filter_clear / p.filter_clear);
        } else {
            std::printf(
                "  filter keystroke  : %9.1f ms (plain not measured); bare pass %7.1f ms = %6.2fx (aim: "
                "5x)\n",
                o.filter_key, bare.filter, o.filter_key / std::max(bare.filter, 0.001));
            std::printf("  filter cleared    : %9.1f ms (plain not measured)\n", o.filter_clear);
        }
        if (copy)
            std::printf("  Ctrl+A and copy   : %9.1f ms vs plain %9.1f ms = %5.2fx\n", o.select_copy,
                        p.select_copy, o.select_copy / p.select_copy);
        // The total is bytes per row times rows: for example, 400 B per row at a million rows
        // reports 400 MB.
        std::printf(
            "  memory per row    : %9.0f B  vs plain %9.0f B  = %5.2fx; %d rows: %.0f MB above the window "
            "(aim: 500 MB at a million)\n",
            o.bytes_per_row, p.bytes_per_row, o.bytes_per_row / p.bytes_per_row, size,
            o.bytes_per_row * size / 1e6);
        std::printf(
            "  ... after sorting : %9.0f B  vs plain %9.0f B  = %5.2fx; %d rows: %.0f MB above the window\n",
            o.bytes_per_row_sorted, p.bytes_per_row_sorted, o.bytes_per_row_sorted / p.bytes_per_row_sorted,
            size, o.bytes_per_row_sorted * size / 1e6);
        std::fflush(stdout);
    }
    // Ends through core::end_process instead of returning, with the window still alive as noted
    // where it was made.
    core::end_process(0);
}
