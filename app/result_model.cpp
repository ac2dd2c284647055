#include "app/result_model.h"

#include <algorithm>
#include <chrono>
#include <unordered_set>
#include <utility>

#include <QTimer>

#include "gui/qt_text.h"
#include "search/folding.h"
#include "search/sizes.h"
#include "search/texts.h"
#include "text/text.h"

namespace app {

namespace {

// Rows taken into the list per turn of the event loop while a large page lists: a few
// milliseconds of the GUI thread, with the view's layout after it.
constexpr std::size_t rows_per_turn = 20000;

// Typing on narrows what shows when every term before still holds under the new ones: each
// word is within a word now (the same finding, so whole characters and case as the filter
// reads them), and the excluded words and the size bounds are all still there.
bool narrows(const search::FilterTerms& before, const search::FilterTerms& now) {
    for (const text::Text& word : before.words) {
        const bool within = std::any_of(now.words.begin(), now.words.end(), [&](const text::Text& longer) {
            return text::find_text(longer, word, 0, true) >= 0;
        });
        if (!within) return false;
    }
    for (const text::Text& word : before.excluded)
        if (std::find(now.excluded.begin(), now.excluded.end(), word) == now.excluded.end()) return false;
    for (const search::SizeBound& bound : before.sizes)
        if (std::find(now.sizes.begin(), now.sizes.end(), bound) == now.sizes.end()) return false;
    return true;
}

// A cell's text: a page may write megabytes into a name, a size or a link, and the view lays out
// the whole text at every paint to cut it to its cell, seconds a paint at that size. No cell
// shows more than this many characters; the name's tooltip says more.
constexpr qsizetype longest_cell_text = 1000;

QString cell_text(std::string_view gbk) {
    // Two bytes a character at most: only a text that could be longer is cut.
    if (gbk.size() <= static_cast<std::size_t>(longest_cell_text)) return gui::to_qstring(gbk);
    return tooltip_line(gbk, longest_cell_text);
}

}  // namespace

ListedRow listed_row(search::ResultRow row) {
    ListedRow listed;
    listed.number = std::strtoll(row.number.c_str(), nullptr, 10);
    if (const std::optional<double> bytes = search::size_in_bytes(row.size)) listed.bytes = *bytes;
    listed.name = std::move(row.name);
    listed.link = std::move(row.link);
    listed.size = std::move(row.size);
    listed.engine = row.engine;
    listed.sources = std::move(row.sources);
    if (!row.names.empty())
        listed.names = std::make_shared<const std::vector<text::Text>>(std::move(row.names));
    if (const std::optional<std::string> key = row_key(listed)) listed.key_hash = key_hash(*key);
    return listed;
}

std::optional<std::string> row_key(const ListedRow& row) {
    return search::resource_key(row.engine, row.link);
}

std::uint64_t key_hash(std::string_view key) {
    const std::uint64_t hash = std::hash<std::string_view>()(key);
    return hash == 0 ? 1 : hash;
}

std::string_view without_play_prefix(std::string_view name) {
    const text::Text& prefix = search::texts::play_prefix();
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    return name;
}

std::string_view bare_name(const ListedRow& row) { return without_play_prefix(row.name); }

std::string fold_ascii_case(std::string_view gbk) {
    std::string folded(gbk);
    for (std::size_t i = 0; i < folded.size(); ++i) {
        const auto c = static_cast<unsigned char>(folded[i]);
        if (c >= 0x80) {
            ++i;  // a lead byte: its trail byte may look like a letter and is not one
        } else if (c >= 'A' && c <= 'Z') {
            folded[i] = static_cast<char>(c + 32);
        }
    }
    return folded;
}

ResultModel::ResultModel(QStringList headers, QObject* parent)
    : QAbstractTableModel(parent), headers_(std::move(headers)) {}

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(headers_.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(shown_.size())) return {};
    const int id = shown_[static_cast<std::size_t>(index.row())];
    const ListedRow& row = rows_[static_cast<std::size_t>(id)];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case number_column:
                // A resource the user already did something with; the sort still reads the number.
                return marked_[static_cast<std::size_t>(id)]
                           ? QStringLiteral("√") + QString::number(row.number)
                           : QString::number(row.number);
            case name_column:
                return cell_text(row.name);
            case link_column:
                return cell_text(row.link);
            case size_column:
                return cell_text(row.size);
        }
    }
    if (role == Qt::ToolTipRole && (index.column() == name_column || index.column() == number_column)) {
        QString tip = tooltip(id);
        if (!tip.isEmpty()) return tip;
    }
    return {};
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers_.size())
        return headers_[section];
    return {};
}

bool ResultModel::less(int a, int b) const {
    const auto x = static_cast<std::size_t>(a), y = static_cast<std::size_t>(b);
    if (sort_column_ == name_column) {
        const int order = name_key(x).compare(name_key(y));
        if (order != 0) return order < 0;
    } else if (sort_column_ == size_column) {
        if (size_keys_[x] != size_keys_[y]) return size_keys_[x] < size_keys_[y];
    }
    return number_keys_[x] < number_keys_[y];
}

bool ResultModel::before(int a, int b) const {
    if (sort_column_ == size_column) {
        // A size that reads as none goes last, whichever way.
        const bool known_a = size_keys_[static_cast<std::size_t>(a)] >= 0;
        const bool known_b = size_keys_[static_cast<std::size_t>(b)] >= 0;
        if (known_a != known_b) return known_a;
    }
    return sort_order_ == Qt::AscendingOrder ? less(a, b) : less(b, a);
}

void ResultModel::ensure_name_keys() {
    while (name_key_ends_.size() < rows_.size()) {
        name_key_text_ += fold_ascii_case(bare_name(rows_[name_key_ends_.size()]));
        name_key_ends_.push_back(name_key_text_.size());
    }
}

std::string_view ResultModel::name_key(std::size_t id) const {
    const std::size_t start = id == 0 ? 0 : name_key_ends_[id - 1];
    return std::string_view(name_key_text_).substr(start, name_key_ends_[id] - start);
}

void ResultModel::sort(int column, Qt::SortOrder order) {
    if (column >= columnCount()) return;
    sort_column_ = column < 0 ? -1 : column;
    sort_order_ = order;
    if (sort_column_ == name_column) ensure_name_keys();
    const auto in_order = [this](int a, int b) { return before(a, b); };
    if (sort_column_ < 0) {
        std::sort(order_.begin(), order_.end());
    } else {
        std::stable_sort(order_.begin(), order_.end(), in_order);
    }
    relayout();
}

bool ResultModel::passes(int id) const {
    if (!writable_) return false;
    const auto at = static_cast<std::size_t>(id);
    if (hide_marked_ && marked_[at]) return false;
    if (terms_.empty()) return true;
    const ListedRow& row = rows_[at];
    return search::passes_filter(terms_, bare_name(row),
                                 row.bytes >= 0 ? std::optional<double>(row.bytes) : std::nullopt);
}

void ResultModel::set_filter(const text::Text& filter, bool writable) {
    if (filter == filter_ && writable == writable_) return;
    search::FilterTerms terms = search::read_filter_terms(filter);
    // Typing on narrows what shows: only the rows that passed can pass the longer text.
    const bool narrowing = filtered() && writable_ && (!writable || narrows(terms_, terms));
    filter_ = filter;
    terms_ = std::move(terms);
    writable_ = writable;
    refilter(narrowing);
}

void ResultModel::refilter(bool narrowing) {
    // In the order the rows came, as they lie in memory: a walk in the sorted order would wait
    // on the memory at every row of a large list.
    for (std::size_t id = 0; id < rows_.size(); ++id) {
        if (!narrowing || passing_[id]) passing_[id] = passes(static_cast<int>(id));
    }
    relayout();
}

void ResultModel::set_hide_marked(bool hide) {
    if (hide == hide_marked_) return;
    const bool narrowing = hide && filtered();
    hide_marked_ = hide;
    refilter(narrowing);
}

void ResultModel::relayout() {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> ids;
    ids.reserve(static_cast<std::size_t>(persistent.size()));
    for (const QModelIndex& index : persistent) ids.push_back(shown_[static_cast<std::size_t>(index.row())]);

    shown_.clear();
    if (!filtered()) {
        shown_ = order_;
    } else {
        for (int id : order_) {
            if (passing_[static_cast<std::size_t>(id)]) shown_.push_back(id);
        }
    }
    std::fill(position_.begin(), position_.end(), -1);
    for (std::size_t row = 0; row < shown_.size(); ++row)
        position_[static_cast<std::size_t>(shown_[row])] = static_cast<int>(row);

    QModelIndexList moved;
    moved.reserve(persistent.size());
    for (qsizetype i = 0; i < persistent.size(); ++i) {
        const int row = position_[static_cast<std::size_t>(ids[static_cast<std::size_t>(i)])];
        moved.append(row < 0 ? QModelIndex() : index(row, persistent[i].column()));
    }
    changePersistentIndexList(persistent, moved);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ResultModel::clear() {
    beginResetModel();
    // Swapped out rather than cleared, so that a million rows give their memory back.
    std::vector<ListedRow>().swap(rows_);
    std::vector<int>().swap(order_);
    std::vector<int>().swap(shown_);
    std::vector<int>().swap(position_);
    std::vector<char>().swap(passing_);
    std::vector<char>().swap(marked_);
    std::vector<long long>().swap(number_keys_);
    std::vector<double>().swap(size_keys_);
    std::string().swap(name_key_text_);
    std::vector<std::size_t>().swap(name_key_ends_);
    odd_numbers_.clear();
    waiting_.clear();
    endResetModel();
}

void ResultModel::take_in(std::vector<ListedRow> rows) {
    if (rows.empty()) return;
    const std::size_t first = rows_.size();
    for (ListedRow& row : rows) {
        const int id = static_cast<int>(rows_.size());
        if (row.number != id + 1) odd_numbers_.emplace(row.number, id);
        marked_.push_back(row.key_hash != 0 && !marks_.empty() && marked_now(row));
        number_keys_.push_back(row.number);
        size_keys_.push_back(row.bytes);
        rows_.push_back(std::move(row));
    }
    const std::size_t end = rows_.size();
    passing_.resize(end);
    position_.resize(end, -1);
    for (std::size_t id = first; id < end; ++id) passing_[id] = passes(static_cast<int>(id));
    if (sort_column_ == name_column) ensure_name_keys();

    if (sort_column_ < 0) {
        // In the order they came: the passing ones go at the end.
        int passing = 0;
        for (std::size_t id = first; id < end; ++id) passing += passing_[id];
        for (std::size_t id = first; id < end; ++id) order_.push_back(static_cast<int>(id));
        if (passing == 0) return;
        const int at = static_cast<int>(shown_.size());
        beginInsertRows({}, at, at + passing - 1);
        for (std::size_t id = first; id < end; ++id) {
            if (!passing_[id]) continue;
            position_[id] = static_cast<int>(shown_.size());
            shown_.push_back(static_cast<int>(id));
        }
        endInsertRows();
        return;
    }
    // Sorted: the new rows are sorted among themselves and merged into the order.
    const auto middle = static_cast<std::ptrdiff_t>(order_.size());
    for (std::size_t id = first; id < end; ++id) order_.push_back(static_cast<int>(id));
    const auto in_order = [this](int a, int b) { return before(a, b); };
    std::stable_sort(order_.begin() + middle, order_.end(), in_order);
    std::inplace_merge(order_.begin(), order_.begin() + middle, order_.end(), in_order);
    relayout();
}

void ResultModel::append(std::vector<ListedRow> rows) {
    if (!waiting_.empty()) {
        append_in_turns(std::move(rows));
        return;
    }
    take_in(std::move(rows));
}

void ResultModel::append_in_turns(std::vector<ListedRow> rows) {
    if (rows.empty()) return;
    if (waiting_.empty() && rows.size() <= rows_per_turn) {
        take_in(std::move(rows));
        return;
    }
    waiting_.push_back({std::move(rows), 0, {}, {}});
    if (!turn_scheduled_) {
        turn_scheduled_ = true;
        // A timer rather than a queued call: it comes after the paint the last turn asked for.
        QTimer::singleShot(0, this, [this] { take_waiting_turn(); });
    }
}

void ResultModel::take_waiting_turn() {
    turn_scheduled_ = false;
    if (waiting_.empty()) return;
    Waiting& next = waiting_.front();
    if (next.rows.empty()) {
        apply_sources(next.number, std::move(next.sources), std::move(next.names));
        waiting_.pop_front();
    } else if (next.rows.size() <= rows_per_turn) {
        std::vector<ListedRow> rows = std::move(next.rows);
        waiting_.pop_front();
        take_in(std::move(rows));
    } else {
        const auto cut = next.rows.end() - static_cast<std::ptrdiff_t>(next.rows.size() - rows_per_turn);
        std::vector<ListedRow> share(std::make_move_iterator(next.rows.begin()),
                                     std::make_move_iterator(cut));
        next.rows.erase(next.rows.begin(), cut);
        take_in(std::move(share));
    }
    if (!waiting_.empty() && !turn_scheduled_) {
        turn_scheduled_ = true;
        QTimer::singleShot(0, this, [this] { take_waiting_turn(); });
    }
}

void ResultModel::set_sources(long long number, std::vector<search::SearchEngine> sources,
                              std::vector<text::Text> names) {
    if (!waiting_.empty()) {
        waiting_.push_back({{}, number, std::move(sources), std::move(names)});
        return;
    }
    apply_sources(number, std::move(sources), std::move(names));
}

void ResultModel::apply_sources(long long number, std::vector<search::SearchEngine> sources,
                                std::vector<text::Text> names) {
    int id = -1;
    if (number >= 1 && number <= static_cast<long long>(rows_.size()) &&
        rows_[static_cast<std::size_t>(number - 1)].number == number) {
        id = static_cast<int>(number - 1);
    } else if (const auto found = odd_numbers_.find(number); found != odd_numbers_.end()) {
        id = found->second;
    }
    if (id < 0) return;
    ListedRow& listed = rows_[static_cast<std::size_t>(id)];
    if (!names.empty()) {
        // The finders before these named it as the row does, unless the row says otherwise.
        const std::size_t before = sources.size() > names.size() ? sources.size() - names.size() : 0;
        auto all = listed.names != nullptr ? std::make_shared<std::vector<text::Text>>(*listed.names)
                                           : std::make_shared<std::vector<text::Text>>(before, listed.name);
        for (text::Text& name : names) all->push_back(std::move(name));
        listed.names = std::move(all);
    }
    listed.sources = std::move(sources);
    const int row = position_[static_cast<std::size_t>(id)];
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ToolTipRole});
}

}  // namespace app
