// The marks of what the user did with a resource, and a row's tooltip: the parts of the result
// model that read them (app/result_model.h).

#include "app/result_model.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include <QDateTime>

#include "gui/qt_text.h"
#include "search/folding.h"

namespace app {

namespace {

// A page's name on one line of a tooltip: a line break in it must not pass for a line of ours
// (an engine's name or a deed the user never did).
QString one_line(std::string_view gbk) {
    QString line = gui::to_qstring(gbk);
    for (QChar& c : line) {
        if (c == '\n' || c == '\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) c = ' ';
    }
    return line;
}

}  // namespace

// At most `most` characters, cut with "…": a page may name a result with megabytes, and the
// tooltip shows only so much (gui::longest_tooltip), which must still hold the lines the program
// says of the row. Only the part shown is converted.

QString tooltip_line(std::string_view gbk, qsizetype most) {
    std::size_t end = 0;
    // Whole GBK characters, a few more than shown, so a cut is seen as one.
    for (qsizetype shown = 0; end < gbk.size() && shown <= most; ++shown)
        end += static_cast<unsigned char>(gbk[end]) >= 0x81 ? 2 : 1;
    QString line = one_line(gbk.substr(0, std::min(end, gbk.size())));
    if (line.size() > most) line = line.left(std::max<qsizetype>(most - 1, 0)) + QChar(0x2026);
    return line;
}

namespace {

// The most of one engine's name a tooltip shows: four engines' and the row's own name fit.
constexpr qsizetype longest_engine_name = 200;

// What a tooltip line says of each deed, and when (local time, to the minute).
QString deed_line(Deed deed, std::int64_t when) {
    static const QString captions[deed_count] = {QStringLiteral("已播放"), QStringLiteral("已复制链接"),
                                                 QStringLiteral("已交给下载工具")};
    return captions[static_cast<int>(deed)] + ' ' +
           QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

const Marks* ResultModel::marks_of(const ListedRow& row) const {
    if (row.key_hash == 0 || marked_hashes_.count(row.key_hash) == 0) return nullptr;
    const std::optional<std::string> key = row_key(row);
    const auto found = key ? marks_.find(*key) : marks_.end();
    return found != marks_.end() && found->second.any() ? &found->second : nullptr;
}

bool ResultModel::marked_now(const ListedRow& row) const { return marks_of(row) != nullptr; }

// A merged row's names and engines, and what the user did with its resource, under its name;
// empty for a row with none of these. The view shows it as plain text.
QString ResultModel::tooltip(int id) const {
    const ListedRow& row = rows_[static_cast<std::size_t>(id)];
    const Marks* marks = marked_[static_cast<std::size_t>(id)] ? marks_of(row) : nullptr;
    if (row.sources.empty() && marks == nullptr) return {};
    // The program's lines first, so that the name takes only the room they leave.
    QString tip;
    if (row.names != nullptr && row.names->size() > 1 && row.names->size() == row.sources.size()) {
        const std::vector<text::Text>& names = *row.names;
        const std::string_view first = without_play_prefix(names.front());
        const bool differ = std::any_of(names.begin(), names.end(), [first](const text::Text& name) {
            return without_play_prefix(name) != first;
        });
        for (std::size_t i = 0; differ && i < names.size(); ++i) {
            tip += '\n' + gui::to_qstring(search::short_name(row.sources[i])) + QStringLiteral("：") +
                   tooltip_line(without_play_prefix(names[i]), longest_engine_name);
        }
    }
    if (!row.sources.empty()) tip += '\n' + gui::to_qstring(search::sources_caption(row.sources));
    if (marks != nullptr) {
        // Newest first.
        int deeds[deed_count] = {0, 1, 2};
        std::sort(std::begin(deeds), std::end(deeds), [marks](int a, int b) {
            if (marks->when[a] != marks->when[b]) return marks->when[a] > marks->when[b];
            return marks->order[a] > marks->order[b];
        });
        for (const int deed : deeds) {
            if (marks->when[deed] != 0) tip += '\n' + deed_line(static_cast<Deed>(deed), marks->when[deed]);
        }
    }
    return tooltip_line(bare_name(row), std::max<qsizetype>(gui::longest_tooltip - tip.size(), 1)) + tip;
}

template <class Contains>
void ResultModel::refresh_marked(const std::unordered_set<std::uint64_t>& hashes, const Contains& contains,
                                 bool hidden) {
    int first = INT_MAX, last = -1;
    for (std::size_t id = 0; id < rows_.size(); ++id) {
        const std::uint64_t hash = rows_[id].key_hash;
        if (hash == 0 || hashes.count(hash) == 0) continue;
        if (!marked_[id]) {
            // A hash says little for certain: the key itself decides.
            const std::optional<std::string> key = row_key(rows_[id]);
            if (!key || !contains(*key)) continue;
            marked_[id] = 1;
            if (hide_marked_ && passing_[id]) {
                passing_[id] = 0;
                hidden = true;
            }
        }
        if (const int row = position_[id]; row >= 0) {
            first = std::min(first, row);
            last = std::max(last, row);
        }
    }
    if (last >= 0) {
        emit dataChanged(index(first, 0), index(last, columnCount() - 1), {Qt::DisplayRole, Qt::ToolTipRole});
    }
    if (hidden) relayout();
}

void ResultModel::mark(const std::vector<std::string>& keys, Deed deed, std::int64_t time,
                       const std::vector<int>& rows) {
    // Room made once: a copy of a whole list marks every row of it.
    std::unordered_set<std::uint64_t> hashes(keys.size());
    marks_.reserve(marks_.size() + keys.size());
    marked_hashes_.reserve(marked_hashes_.size() + keys.size());
    for (const std::string& key : keys) {
        if (key.empty()) continue;
        Marks& marks = marks_[key];
        const int at = static_cast<int>(deed);
        if (time >= marks.when[at]) {
            marks.when[at] = time;
            marks.order[at] = next_order_++;
        }
        const std::uint64_t hash = key_hash(key);
        hashes.insert(hash);
        marked_hashes_.insert(hash);
    }
    if (hashes.empty()) return;
    bool hidden = false;
    for (const int row : rows) {
        if (row < 0 || row >= static_cast<int>(shown_.size())) continue;
        const auto id = static_cast<std::size_t>(shown_[static_cast<std::size_t>(row)]);
        if (marked_[id] || rows_[id].key_hash == 0 || hashes.count(rows_[id].key_hash) == 0) continue;
        marked_[id] = 1;
        if (hide_marked_ && passing_[id]) {
            passing_[id] = 0;
            hidden = true;
        }
    }
    // Every row whose resource is among these is marked now (whatever it was before).
    refresh_marked(
        hashes, [this](const std::string& key) { return marks_.count(key) > 0; }, hidden);
}

void ResultModel::add_marks(KeptMarks kept) {
    if (kept.marks.empty()) return;
    // This run's marks (few, made before the file answered) go into the file's; on the same
    // deed the newer wins, this run's on a tie, as it was done after.
    for (const auto& [key, mine] : marks_) {
        Marks& into = kept.marks[key];
        for (int deed = 0; deed < deed_count; ++deed) {
            if (mine.when[deed] != 0 && mine.when[deed] >= into.when[deed]) {
                into.when[deed] = mine.when[deed];
                into.order[deed] = mine.order[deed];
            }
        }
    }
    kept.hashes.insert(marked_hashes_.begin(), marked_hashes_.end());
    marks_ = std::move(kept.marks);
    marked_hashes_ = std::move(kept.hashes);
    refresh_marked(marked_hashes_, [this](const std::string& key) { return marks_.count(key) > 0; });
}

}  // namespace app
