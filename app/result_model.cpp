#include "app/result_model.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QTimer>

#include "gui/qt_text.h"
#include "search/folding.h"
#include "search/sizes.h"
#include "search/texts.h"
#include "text/scan.h"

namespace app {

namespace {

// Rows taken into the list per turn of the event loop while a large page lists: a few
// milliseconds of the GUI thread, with the view's layout after it.
constexpr std::size_t rows_per_turn = 20000;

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
    return listed;
}

std::string_view bare_name(const ListedRow& row) {
    std::string_view name = row.name;
    const text::Text& prefix = search::texts::play_prefix();
    if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
    return name;
}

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
    const ListedRow& row = row_at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
            case number_column:
                return QString::number(row.number);
            case name_column:
                return gui::to_qstring(row.name);
            case link_column:
                return gui::to_qstring(row.link);
            case size_column:
                return gui::to_qstring(row.size);
        }
    }
    // A merged row's name says the engines that found it; the view shows it as plain text.
    if (role == Qt::ToolTipRole && index.column() == name_column && !row.sources.empty()) {
        return gui::to_qstring(bare_name(row)) + '\n' + gui::to_qstring(search::sources_caption(row.sources));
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
    if (filter_.empty()) return true;
    const std::string_view name = bare_name(rows_[static_cast<std::size_t>(id)]);
    return text::scan::Finder(name, filter_, true).next(0) != text::scan::none;
}

void ResultModel::set_filter(const text::Text& sought, bool writable) {
    const text::Text folded = fold_ascii_case(sought);
    if (folded == filter_ && writable == writable_) return;
    // Typing on narrows what shows: only the rows that passed can pass the longer text.
    const bool narrowing =
        writable_ && !filter_.empty() && (!writable || folded.compare(0, filter_.size(), filter_) == 0);
    filter_ = folded;
    writable_ = writable;
    if (narrowing) {
        for (int id : shown_) passing_[static_cast<std::size_t>(id)] = passes(id);
    } else {
        for (std::size_t id = 0; id < rows_.size(); ++id) passing_[id] = passes(static_cast<int>(id));
    }
    relayout();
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
    waiting_.push_back({std::move(rows), 0, {}});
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
        apply_sources(next.number, std::move(next.sources));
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

void ResultModel::set_sources(long long number, std::vector<search::SearchEngine> sources) {
    if (!waiting_.empty()) {
        waiting_.push_back({{}, number, std::move(sources)});
        return;
    }
    apply_sources(number, std::move(sources));
}

void ResultModel::apply_sources(long long number, std::vector<search::SearchEngine> sources) {
    int id = -1;
    if (number >= 1 && number <= static_cast<long long>(rows_.size()) &&
        rows_[static_cast<std::size_t>(number - 1)].number == number) {
        id = static_cast<int>(number - 1);
    } else if (const auto found = odd_numbers_.find(number); found != odd_numbers_.end()) {
        id = found->second;
    }
    if (id < 0) return;
    rows_[static_cast<std::size_t>(id)].sources = std::move(sources);
    const int row = position_[static_cast<std::size_t>(id)];
    if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ToolTipRole});
}

}  // namespace app
