#pragma once
// The result list (超级列表框1) as people use a list: sorting by a column header, several rows
// selected at once, the full name of a cut name as a tooltip, a filter over the listed names,
// and keys for the result menu's actions.

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QPoint>

#include "search/search.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace app {

// A row of the list made from a result row: its four cells, and the engine that found it kept
// out of sight beside the stored link.
QTreeWidgetItem* make_result_item(const search::ResultRow& row);

// The complete link of a row, built with the engine that found it (kept with the row); none for
// a row that does not say which engine found it.
std::optional<text::Text> row_complete_link(const QTreeWidgetItem* row);

// A merged row found again: its sources as data, and its name's tooltip saying them. The row is
// found by its number wherever sorting has put it.
void set_row_sources(QTreeWidget* list, int row_number, const std::vector<search::SearchEngine>& sources);

// The selected rows the filter shows, in the order the list shows them.
std::vector<const QTreeWidgetItem*> selected_rows(const QTreeWidget* list);

// What the list's keys do: Enter plays, Ctrl+C copies, the Menu key and Shift+F10 open the
// result menu at the given point of the screen (beside the selected row).
struct ResultListKeys {
    std::function<void()> play;
    std::function<void()> copy;
    std::function<void(QPoint)> open_menu_at;
};

// Sorting, selection, tooltips, keys, and the filter box with its count label.
void set_up_result_list(QTreeWidget* list, QLineEdit* filter, QLabel* count, ResultListKeys keys);

// The column the rows are sorted by (-1: the order they came in) and its order; setting it sorts
// as clicks on the header would. A change is heard on the header: sectionClicked (the list's own
// handler has taken it by then) and sortIndicatorChanged.
std::pair<int, Qt::SortOrder> result_sort(const QTreeWidget* list);
void set_result_sort(QTreeWidget* list, int column, Qt::SortOrder order);

}  // namespace app
