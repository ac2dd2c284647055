#pragma once
// The rows of the result list (超级列表框1): one table model over typed rows, the only owner of
// the rows and of the order they show in (its marks and tooltips: app/result_marks.cpp). Texts
// stay GBK as the page wrote them; a QString is made when a cell is drawn. What the list sorts by is worked
// out once per row, and sorting and the name filter are permutations of row indices, so no change walks the
// view row by row.

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QAbstractTableModel>
#include <QStringList>

#include "search/filter_terms.h"
#include "search/search.h"

namespace app {

// What the user did with a resource, as the list marks it.
enum class Deed { played = 0, copied = 1, handed_over = 2 };
inline constexpr int deed_count = 3;

// The newest time (seconds since the epoch) of each deed done with one resource; 0 for never.
// Deeds of the same second are told apart by the order they were done in (`order`, higher is
// later).
struct Marks {
    std::int64_t when[deed_count] = {};
    std::int64_t order[deed_count] = {};
    bool any() const { return when[0] != 0 || when[1] != 0 || when[2] != 0; }
};

// The marks a file kept, with the hashes of their keys (key_hash): both worked out off the GUI
// thread, as a file may hold a million. Their deeds were done before any of this run (`order`
// below any the run gives).
struct KeptMarks {
    std::unordered_map<std::string, Marks> marks;
    std::unordered_set<std::uint64_t> hashes;
};

// A result row as the list keeps it.
struct ListedRow {
    long long number = 0;
    text::Text name;    // "【双击播放】" and the result's name
    text::Text link;    // the stored link
    text::Text size;    // as the page wrote it
    double bytes = -1;  // the size read as bytes; negative for a size that reads as none
    search::SearchEngine engine = search::SearchEngine::btdigg;
    std::vector<search::SearchEngine> sources;  // an all-engine search's finders, first finder first
    // Once a second engine found it: the name each finder gave it, beside `sources`; else none.
    // Held apart, as few rows have them and a million rows each pay for what a row holds; never
    // changed once made (a change makes another), as copies of a row in transit share it.
    std::shared_ptr<const std::vector<text::Text>> names;
    // A hash of the resource its link names (search/folding.h), 0 for none: the rows of a resource
    // the user acted on are found by it, and the key itself is worked out again for those alone.
    std::uint64_t key_hash = 0;
};

// The resource a row's link names (search::resource_key), and the hash rows keep of one.
std::optional<std::string> row_key(const ListedRow& row);
std::uint64_t key_hash(std::string_view key);

// The row the list keeps for a search's row: the reading of the size is done here, so a worker
// can do it before the rows reach the GUI thread.
ListedRow listed_row(search::ResultRow row);

// The name without "【双击播放】".
std::string_view bare_name(const ListedRow& row);
std::string_view without_play_prefix(std::string_view name);

// A page's name (GBK) as one line of a tooltip, at most `most` characters: a line break in it
// must not pass for a line of the program's.
QString tooltip_line(std::string_view gbk, qsizetype most);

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
    // The row numbered `number` was found by further engines: `sources` are all its finders now,
    // `names` what the ones new to it named it, in the order they joined.
    void set_sources(long long number, std::vector<search::SearchEngine> sources,
                     std::vector<text::Text> names = {});
    // Shows only the rows whose name (without "【双击播放】") and size pass the filter's terms
    // (search/filter_terms.h); an empty text shows every row. A text GBK cannot write (`writable`
    // false) is in no name: no row shows.
    void set_filter(const text::Text& filter, bool writable = true);
    // Hides the rows of resources the user already did something with ("隐藏已处理").
    void set_hide_marked(bool hide);
    bool filtered() const { return !terms_.empty() || !writable_ || hide_marked_; }

    // What the user did with resources, by key: the rows of those resources, listed now or later,
    // carry the mark ("√" before the number) and say what was done in their tooltip. Marks stay
    // when the list is emptied.
    // `rows` (rows shown now) are some of those acted on, each of a resource among `keys`: they
    // are marked without their keys being read again, which a copy of a whole list would feel.
    void mark(const std::vector<std::string>& keys, Deed deed, std::int64_t time,
              const std::vector<int>& rows = {});
    // Taken over whole, with the few marks of this run merged in: a million kept ones cost the
    // GUI thread no more than the rows listed.
    void add_marks(KeptMarks kept);
    // The marks of a row's resource; none when the user did nothing with it.
    const Marks* marks_of(const ListedRow& row) const;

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
        std::vector<text::Text> names;
    };

    bool less(int a, int b) const;
    bool before(int a, int b) const;  // in the order chosen
    bool passes(int id) const;
    // The filter's verdicts again, of every row or (narrowing) of those that passed, and what
    // shows after them.
    void refilter(bool narrowing);
    // Rows whose key `contains` holds (among those whose hash `hashes` holds) are marked and
    // redrawn; hidden ones go when the box hides them (or `hidden` says some went already).
    template <class Contains>
    void refresh_marked(const std::unordered_set<std::uint64_t>& hashes, const Contains& contains,
                        bool hidden = false);
    bool marked_now(const ListedRow& row) const;
    QString tooltip(int id) const;
    void take_in(std::vector<ListedRow> rows);
    void apply_sources(long long number, std::vector<search::SearchEngine> sources,
                       std::vector<text::Text> names);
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
    std::vector<char> marked_;     // row -> the user did something with its resource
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
    text::Text filter_;
    search::FilterTerms terms_;
    bool writable_ = true;
    bool hide_marked_ = false;
    std::unordered_map<std::string, Marks> marks_;
    std::unordered_set<std::uint64_t> marked_hashes_;  // of the keys in marks_
    std::int64_t next_order_ = 1;                      // of a deed done in this run

    std::deque<Waiting> waiting_;
    bool turn_scheduled_ = false;
};

// A GBK text with ASCII letters in lower case; the bytes of two-byte characters as they are.
std::string fold_ascii_case(std::string_view gbk);

}  // namespace app
