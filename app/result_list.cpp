#include "app/result_list.h"

#include <algorithm>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolTip>
#include <QTreeView>

#include "app/result_model.h"
#include "gui/qt_text.h"
#include "search/engines.h"

namespace app {

namespace {

// The parts of the list's behaviour that watch its events.
class ResultListEvents : public QObject {
  public:
    ResultListEvents(QTreeView* list, ResultListKeys keys)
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
        const std::vector<int> rows = selected_rows(list_);
        if (rows.empty() || !keys_.open_menu_at) return;
        const QRect rect = list_->visualRect(list_->model()->index(rows.front(), 0));
        keys_.open_menu_at(list_->viewport()->mapToGlobal(QPoint(rect.left() + 20, rect.bottom())));
    }

    // The full name of a name its column cuts off; a row that carries a tooltip of its own (a
    // merged row's, a row already acted on) shows that instead, whether cut or not, on its name
    // and on its number, where the mark is.
    bool show_name_tooltip(QHelpEvent* help) {
        const QModelIndex index = list_->indexAt(help->pos());
        const ResultModel* model = result_model(list_);
        if (model == nullptr || !index.isValid() ||
            (index.column() != ResultModel::name_column && index.column() != ResultModel::number_column)) {
            QToolTip::hideText();
            return true;
        }
        QString tip = index.data(Qt::ToolTipRole).toString();
        if (tip.isEmpty() && index.column() == ResultModel::name_column) {
            const QString name = tooltip_line(bare_name(model->row_at(index.row())), gui::longest_tooltip);
            // A name longer than a tooltip shows is cut in any cell: measured whole, a page's
            // megabytes of name would hold the window a second and more at every hover.
            // Otherwise the text's width and the cell's margins, as the item delegate draws them.
            const bool cut = name.size() >= gui::longest_tooltip ||
                             list_->fontMetrics().horizontalAdvance(index.data().toString()) + 8 >
                                 list_->visualRect(index).width();
            if (cut) tip = name;
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
        } else {
            // The name is the page's text: shown as written, whatever markup it holds.
            gui::show_plain_tooltip(help->globalPos(), tip, list_->viewport(), list_->visualRect(index));
        }
        return true;
    }

    QTreeView* list_;
    ResultListKeys keys_;
};

// Filters the rows by the filter box's text, and says how many show.
void apply_filter(ResultModel* model, const QLineEdit* filter) {
    const QString wanted = filter->text().trimmed();
    const text::Text sought = gui::from_qstring(wanted);
    // A character GBK cannot write is in no name the list holds.
    model->set_filter(sought, gui::to_qstring(sought) == wanted);
}

void show_count(const ResultModel* model, QLabel* count) {
    count->setText(model->filtered()
                       ? QStringLiteral("显示 %1/%2 条").arg(model->rowCount()).arg(model->total())
                       : QString());
}

}  // namespace

ResultModel* result_model(const QTreeView* list) {
    return list != nullptr ? qobject_cast<ResultModel*>(list->model()) : nullptr;
}

void append_result_rows(QTreeView* list, std::vector<search::ResultRow> rows) {
    std::vector<ListedRow> listed;
    listed.reserve(rows.size());
    for (search::ResultRow& row : rows) listed.push_back(listed_row(std::move(row)));
    if (ResultModel* model = result_model(list)) model->append(std::move(listed));
}

void set_row_sources(QTreeView* list, int row_number, std::vector<search::SearchEngine> sources,
                     std::vector<text::Text> names) {
    if (ResultModel* model = result_model(list))
        model->set_sources(row_number, std::move(sources), std::move(names));
}

std::optional<text::Text> row_complete_link(const ListedRow& row) {
    return search::complete_link(row.engine, row.link);
}

std::vector<int> selected_rows(const QTreeView* list) {
    std::vector<int> rows;
    const QItemSelectionModel* selection = list->selectionModel();
    if (selection == nullptr) return rows;
    // From the selection's ranges: Ctrl+A over a million rows is one range, not a million
    // indexes.
    for (const QItemSelectionRange& range : selection->selection()) {
        if (!range.isValid() || range.parent().isValid()) continue;
        for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void set_up_result_list(QTreeView* list, QLineEdit* filter, QCheckBox* hide_marked, QLabel* count,
                        ResultListKeys keys) {
    ResultModel* model = result_model(list);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);

    // Rows keep the order they came in until a header is clicked; from then on the list keeps
    // that order, the rows a search or "加载更多" appends included, and a click on the same header
    // reverses it.
    QHeaderView* header = list->header();
    header->setSectionsClickable(true);
    QObject::connect(header, &QHeaderView::sectionClicked, list, [list, model](int column) {
        const bool same = model->sort_column() == column;
        const auto order =
            same && model->sort_order() == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        model->sort(column, order);
        list->header()->setSortIndicatorShown(true);
        list->header()->setSortIndicator(column, order);
    });
    auto* events = new ResultListEvents(list, std::move(keys));
    list->installEventFilter(events);
    list->viewport()->installEventFilter(events);

    filter->setClearButtonEnabled(true);
    QObject::connect(filter, &QLineEdit::textChanged, list, [model, filter] { apply_filter(model, filter); });
    if (hide_marked != nullptr) {
        model->set_hide_marked(hide_marked->isChecked());
        QObject::connect(hide_marked, &QCheckBox::toggled, list,
                         [model](bool on) { model->set_hide_marked(on); });
    }
    const auto recount = [model, count] { show_count(model, count); };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, count, recount);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, count, recount);
    QObject::connect(model, &QAbstractItemModel::modelReset, count, recount);
}

std::pair<int, Qt::SortOrder> result_sort(const QTreeView* list) {
    const ResultModel* model = result_model(list);
    if (model == nullptr || model->sort_column() < 0) return {-1, Qt::AscendingOrder};
    return {model->sort_column(), model->sort_order()};
}

void set_result_sort(QTreeView* list, int column, Qt::SortOrder order) {
    ResultModel* model = result_model(list);
    if (model == nullptr) return;
    model->sort(column, order);
    list->header()->setSortIndicatorShown(true);
    list->header()->setSortIndicator(column, order);
}

}  // namespace app
