#include "app/result_list.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeWidget>

#include "gui/qt_text.h"
#include "search/engines.h"
#include "search/folding.h"
#include "search/sizes.h"
#include "search/texts.h"

namespace app {

namespace {

constexpr int number_column = 0;
constexpr int name_column = 1;
constexpr int link_column = 2;
constexpr int size_column = 3;
// Beside the cells, out of sight: the row's engine (on the link), and the values the number
// and size columns sort by.
constexpr int engine_role = Qt::UserRole;
constexpr int sort_role = Qt::UserRole + 1;
constexpr int sources_role = Qt::UserRole + 2;  // a merged row's engines, first finder first

const QString& play_prefix() {
    static const QString* prefix = new QString(gui::to_qstring(search::texts::play_prefix()));
    return *prefix;
}

// The result's name: the name cell without "【双击播放】".
QString name_of(const QTreeWidgetItem* row) {
    QString name = row->text(name_column);
    if (name.startsWith(play_prefix())) name.remove(0, play_prefix().size());
    return name;
}

// Sorts the row number and the size by value, the name by text. A size that reads as no size
// goes last in either direction.
class ResultItem : public QTreeWidgetItem {
  public:
    using QTreeWidgetItem::QTreeWidgetItem;

    bool operator<(const QTreeWidgetItem& other) const override {
        const QTreeWidget* list = treeWidget();
        const int column = list != nullptr ? list->header()->sortIndicatorSection() : number_column;
        if (column == name_column) {
            const int order = name_of(this).compare(name_of(&other), Qt::CaseInsensitive);
            return order != 0 ? order < 0 : row_number() < as_result(other).row_number();
        }
        if (column == size_column) {
            const QVariant mine = data(size_column, sort_role);
            const QVariant theirs = other.data(size_column, sort_role);
            if (mine.isValid() != theirs.isValid()) {
                const bool ascending =
                    list == nullptr || list->header()->sortIndicatorOrder() == Qt::AscendingOrder;
                return ascending ? mine.isValid() : !mine.isValid();
            }
            if (mine.isValid() && mine.toDouble() != theirs.toDouble())
                return mine.toDouble() < theirs.toDouble();
            return row_number() < as_result(other).row_number();
        }
        return row_number() < as_result(other).row_number();
    }

  private:
    static const ResultItem& as_result(const QTreeWidgetItem& item) {
        return static_cast<const ResultItem&>(item);
    }
    qlonglong row_number() const { return data(number_column, sort_role).toLongLong(); }
};

// The parts of the list's behaviour that watch its events.
class ResultListEvents : public QObject {
  public:
    ResultListEvents(QTreeWidget* list, ResultListKeys keys)
        : QObject(list), list_(list), keys_(std::move(keys)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == list_->viewport() && event->type() == QEvent::ToolTip)
            return show_name_tooltip(static_cast<QHelpEvent*>(event));
        if (watched != list_) return false;
        if (event->type() == QEvent::KeyPress) return handle_key(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::ContextMenu &&
            static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
            open_menu_at_row();
            return true;
        }
        return false;
    }

  private:
    bool handle_key(QKeyEvent* key) {
        if (key->matches(QKeySequence::Copy)) {
            if (keys_.copy) keys_.copy();
            return true;
        }
        const bool shift_f10 = key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier;
        if (key->key() == Qt::Key_Menu || shift_f10) {
            open_menu_at_row();
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            key->modifiers() == Qt::NoModifier) {
            if (keys_.play) keys_.play();
            return true;
        }
        return false;
    }

    void open_menu_at_row() {
        const std::vector<const QTreeWidgetItem*> rows = selected_rows(list_);
        if (rows.empty() || !keys_.open_menu_at) return;
        const QRect rect = list_->visualItemRect(rows.front());
        keys_.open_menu_at(list_->viewport()->mapToGlobal(QPoint(rect.left() + 20, rect.bottom())));
    }

    // The full name of a name its column cuts off; a row that carries a tooltip of its own shows
    // that instead, whether cut or not.
    bool show_name_tooltip(QHelpEvent* help) {
        const QModelIndex index = list_->indexAt(help->pos());
        const QTreeWidgetItem* row = list_->itemAt(help->pos());
        if (row == nullptr || index.column() != name_column) {
            QToolTip::hideText();
            return true;
        }
        QString tip = row->toolTip(name_column);
        if (tip.isEmpty()) {
            const QRect cell = list_->visualRect(index);
            // The text's width and the cell's margins, as the item delegate draws them.
            const int needed = list_->fontMetrics().horizontalAdvance(row->text(name_column)) + 8;
            if (needed > cell.width()) tip = name_of(row);
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // The name is the page's text: shown as written, whatever markup it holds.
            gui::show_plain_tooltip(help->globalPos(), tip, list_->viewport(), list_->visualRect(index));
        }
        return true;
    }

    QTreeWidget* list_;
    ResultListKeys keys_;
};

// The column the user sorts by (none: -1) and its order, kept on the list.
constexpr const char* sort_column_property = "xinghe_sort_column";
constexpr const char* sort_order_property = "xinghe_sort_order";

void sort_rows(QTreeWidget* list) {
    bool chosen = false;
    const int column = list->property(sort_column_property).toInt(&chosen);
    if (!chosen || column < 0) return;
    const auto order = static_cast<Qt::SortOrder>(list->property(sort_order_property).toInt());
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, order);
    list->sortItems(column, order);
}

// Hides the rows whose name does not hold the filter's text, and says how many show.
void apply_filter(QTreeWidget* list, const QLineEdit* filter, QLabel* count) {
    const QString wanted = filter->text().trimmed();
    int shown = 0;
    const int total = list->topLevelItemCount();
    for (int i = 0; i < total; ++i) {
        QTreeWidgetItem* row = list->topLevelItem(i);
        const bool show = wanted.isEmpty() || name_of(row).contains(wanted, Qt::CaseInsensitive);
        if (row->isHidden() == show) row->setHidden(!show);
        if (show) ++shown;
    }
    count->setText(wanted.isEmpty() ? QString() : QStringLiteral("显示 %1/%2 条").arg(shown).arg(total));
}

// A merged row's sources, kept on the link beside its engine; its name's tooltip is the full
// name and, on a line of its own, the engines that found it.
void keep_sources(QTreeWidgetItem* item, const std::vector<search::SearchEngine>& sources) {
    QVariantList engines;
    for (search::SearchEngine engine : sources) engines.append(static_cast<int>(engine));
    item->setData(link_column, sources_role, engines);
    item->setToolTip(name_column, name_of(item) + '\n' + gui::to_qstring(search::sources_caption(sources)));
}

}  // namespace

QTreeWidgetItem* make_result_item(const search::ResultRow& row) {
    auto* item = new ResultItem(QStringList{gui::to_qstring(row.number), gui::to_qstring(row.name),
                                            gui::to_qstring(row.link), gui::to_qstring(row.size)});
    item->setData(link_column, engine_role, static_cast<int>(row.engine));
    item->setData(number_column, sort_role, QString::fromLatin1(row.number).toLongLong());
    if (const std::optional<double> bytes = search::size_in_bytes(row.size))
        item->setData(size_column, sort_role, *bytes);
    if (!row.sources.empty()) keep_sources(item, row.sources);
    return item;
}

void set_row_sources(QTreeWidget* list, int row_number, const std::vector<search::SearchEngine>& sources) {
    const auto numbered = [row_number](const QTreeWidgetItem* item) {
        return item != nullptr && item->data(number_column, sort_role).toLongLong() == row_number;
    };
    // Unsorted, row n is the n-th item.
    QTreeWidgetItem* item = list->topLevelItem(row_number - 1);
    for (int i = 0; !numbered(item) && i < list->topLevelItemCount(); ++i) item = list->topLevelItem(i);
    if (numbered(item)) keep_sources(item, sources);
}

std::optional<text::Text> row_complete_link(const QTreeWidgetItem* row) {
    bool known = false;
    const int index = row->data(link_column, engine_role).toInt(&known);
    const std::optional<search::SearchEngine> engine = search::engine_at(known ? index : -1);
    if (!engine) return std::nullopt;
    return search::complete_link(*engine, gui::from_qstring(row->text(link_column)));
}

std::vector<const QTreeWidgetItem*> selected_rows(const QTreeWidget* list) {
    std::vector<std::pair<int, const QTreeWidgetItem*>> ordered;
    for (const QTreeWidgetItem* item : list->selectedItems()) {
        if (item->isHidden()) continue;
        ordered.emplace_back(list->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(item)), item);
    }
    std::sort(ordered.begin(), ordered.end());
    std::vector<const QTreeWidgetItem*> rows;
    rows.reserve(ordered.size());
    for (const auto& entry : ordered) rows.push_back(entry.second);
    return rows;
}

void set_up_result_list(QTreeWidget* list, QLineEdit* filter, QLabel* count, ResultListKeys keys) {
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);

    // Rows keep the order they came in until a header is clicked; from then on the list keeps
    // that order, the rows a search or "加载更多" appends included, and a click on the same header
    // reverses it. The list sorts itself (rather than through the view's own sorting) so that the
    // order holds whatever else changes the view's settings.
    QHeaderView* header = list->header();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, list, [list](int column) {
        const bool same = list->property(sort_column_property).toInt() == column;
        const auto order = same && list->property(sort_order_property).toInt() == Qt::AscendingOrder
                               ? Qt::DescendingOrder
                               : Qt::AscendingOrder;
        list->setProperty(sort_column_property, column);
        list->setProperty(sort_order_property, static_cast<int>(order));
        sort_rows(list);
    });
    auto* events = new ResultListEvents(list, std::move(keys));
    list->installEventFilter(events);
    list->viewport()->installEventFilter(events);

    filter->setClearButtonEnabled(true);
    const auto refilter = [list, filter, count] { apply_filter(list, filter, count); };
    QObject::connect(filter, &QLineEdit::textChanged, list, refilter);
    QAbstractItemModel* model = list->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, list, [list, refilter] {
        // Queued: the list is still taking the rows in when it says they came.
        QMetaObject::invokeMethod(
            list, [list] { sort_rows(list); }, Qt::QueuedConnection);
        refilter();
    });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, list, refilter);
    QObject::connect(model, &QAbstractItemModel::modelReset, list, refilter);
}

std::pair<int, Qt::SortOrder> result_sort(const QTreeWidget* list) {
    bool chosen = false;
    const int column = list->property(sort_column_property).toInt(&chosen);
    if (!chosen || column < 0) return {-1, Qt::AscendingOrder};
    return {column, static_cast<Qt::SortOrder>(list->property(sort_order_property).toInt())};
}

void set_result_sort(QTreeWidget* list, int column, Qt::SortOrder order) {
    list->setProperty(sort_column_property, column);
    list->setProperty(sort_order_property, static_cast<int>(order));
    sort_rows(list);
}

}  // namespace app
