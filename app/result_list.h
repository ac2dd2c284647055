#pragma once
// The result list (超级列表框1) as people use a list: sorting by a column header, several rows
// selected at once, the full name of a cut name as a tooltip, a filter over the listed names,
// and keys for the result menu's actions. The rows themselves are the list's model
// (app/result_model.h).

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QPoint>

#include "search/search.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTreeView;

namespace app {

class ResultModel;
struct ListedRow;

// The list's rows; nullptr for a view that is not a result list.
ResultModel* result_model(const QTreeView* list);

// Appends a search's rows to the list at once, on the GUI thread.
void append_result_rows(QTreeView* list, std::vector<search::ResultRow> rows);

// The complete link of a row, built with the engine that found it (kept with the row); none for
// a row that does not say which engine found it.
std::optional<text::Text> row_complete_link(const ListedRow& row);

// A merged row found again, by its number wherever sorting has put it: its sources, and the names
// the engines new to it gave it, which its name's tooltip then says.
void set_row_sources(QTreeView* list, int row_number, std::vector<search::SearchEngine> sources,
                     std::vector<text::Text> names = {});

// The selected rows (rows of the list's model, which shows only what the filter lets through),
// in the order the list shows them.
std::vector<int> selected_rows(const QTreeView* list);

// What the list's keys do: Enter plays, Ctrl+C copies, the Menu key and Shift+F10 open the
// result menu at the given point of the screen (beside the selected row).
struct ResultListKeys {
    std::function<void()> play;
    std::function<void()> copy;
    std::function<void(QPoint)> open_menu_at;
};

// Sorting, selection, tooltips, keys, and the filter box and the box that hides the rows already
// acted on ("隐藏已处理"), with the count label.
void set_up_result_list(QTreeView* list, QLineEdit* filter, QCheckBox* hide_marked, QLabel* count,
                        ResultListKeys keys);

// The column the rows are sorted by (-1: the order they came in) and its order; setting it sorts
// as clicks on the header would. A change is heard on the header: sectionClicked (the list's own
// handler has taken it by then) and sortIndicatorChanged.
std::pair<int, Qt::SortOrder> result_sort(const QTreeView* list);
void set_result_sort(QTreeView* list, int column, Qt::SortOrder order);

}  // namespace app
