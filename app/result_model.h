#pragma once
// The rows of the result list (超级列表框1): one table model over typed rows, the only owner of
// the rows and of the order they show in. Texts stay GBK as the page wrote them; a QString is
// made when a cell is drawn. What the list sorts by is worked out once per row, and sorting and
// the name filter are permutations of row indices, so no change walks the view row by row.

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

#include "search/search.h"

namespace app {

// A result row as the list keeps it. Further things a row comes to carry (what the user did
// with it, how each engine named it) belong here beside the sources.
struct ListedRow {
    long long number = 0;
    text::Text name;    // "【双击播放】" and the result's name
    text::Text link;    // the stored link
    text::Text size;    // as the page wrote it
    double bytes = -1;  // the size read as bytes; negative for a size that reads as none
    search::SearchEngine engine = search::SearchEngine::btdigg;
    std::vector<search::SearchEngine> sources;  // an all-engine search's finders, first finder first
};

// The row the list keeps for a search's row: the reading of the size is done here, so a worker
// can do it before the rows reach the GUI thread.
ListedRow listed_row(search::ResultRow row);

// The name without "【双击播放】".
std::string_view bare_name(const ListedRow& row);

class ResultModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int number_column = 0;
    static constexpr int name_column = 1;
    static constexpr int link_column = 2;
    static constexpr int size_column = 3;

    ResultModel(QStringList headers, QObject* parent);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // By a column's values (the number, the name folding ASCII case, the size in bytes with a
    // size that reads as none last either way), ties by number; a column of -1 is the order the
    // rows came in. Rows appended later take their place in the order chosen.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int sort_column() const { return sort_column_; }
    Qt::SortOrder sort_order() const { return sort_order_; }

    // Empties the list; the order and the filter stay for the rows to come.
    void clear();
    // Appends rows at once, whatever their number.
    void append(std::vector<ListedRow> rows);
    // Appends rows a few thousand at a time, each turn of the event loop taking one share, so
    // that a large page lists while the window keeps painting. Rows and changes given meanwhile
    // wait behind them; clear() drops what waits.
    void append_in_turns(std::vector<ListedRow> rows);
    // The row numbered `number` was found by further engines.
    void set_sources(long long number, std::vector<search::SearchEngine> sources);
    // Shows only the rows whose name (without "【双击播放】") holds `sought` (GBK, ASCII case
    // folded); an empty text shows every row. A text GBK cannot write (`writable` false) is
    // in no name: no row shows.
    void set_filter(const text::Text& sought, bool writable = true);
    bool filtered() const { return !filter_.empty() || !writable_; }

    // The row shown at `row`, which must be shown.
    const ListedRow& row_at(int row) const { return rows_[static_cast<std::size_t>(shown_[row])]; }
    // Every row held, shown or not.
    int total() const { return static_cast<int>(rows_.size()); }
    // Rows given to append_in_turns that are not in the list yet.
    bool rows_waiting() const { return !waiting_.empty(); }

  private:
    struct Waiting {
        std::vector<ListedRow> rows;
        long long number = 0;  // with no rows: a change of this row's sources
        std::vector<search::SearchEngine> sources;
    };

    bool less(int a, int b) const;
    bool before(int a, int b) const;  // in the order chosen
    bool passes(int id) const;
    void take_in(std::vector<ListedRow> rows);
    void apply_sources(long long number, std::vector<search::SearchEngine> sources);
    void take_waiting_turn();
    void ensure_name_keys();
    std::string_view name_key(std::size_t id) const;
    // Rebuilds what shows from the order and the filter's verdicts, moving the view's
    // persistent indexes (selection, current row) with their rows.
    void relayout();

    QStringList headers_;
    std::vector<ListedRow> rows_;  // in the order they came
    std::vector<int> order_;       // every row, in the order chosen
    std::vector<int> shown_;       // the rows the filter lets through, in that order
    std::vector<int> position_;    // row -> where it shows, -1 when it does not
    std::vector<char> passing_;    // row -> the filter's verdict
    // The sort keys side by side, away from the texts: a sort reads nothing else.
    std::vector<long long> number_keys_;
    std::vector<double> size_keys_;
    // The names folded, made at the first sort by name: one text, and where each row's ends.
    std::string name_key_text_;
    std::vector<std::size_t> name_key_ends_;
    // Rows are found by number: row n is normally the n-th to come; the few that are not are
    // kept here.
    std::unordered_map<long long, int> odd_numbers_;

    int sort_column_ = -1;
    Qt::SortOrder sort_order_ = Qt::AscendingOrder;
    text::Text filter_;  // ASCII case folded
    bool writable_ = true;

    std::deque<Waiting> waiting_;
    bool turn_scheduled_ = false;
};

// A GBK text with ASCII letters in lower case; the bytes of two-byte characters as they are.
std::string fold_ascii_case(std::string_view gbk);

}  // namespace app
