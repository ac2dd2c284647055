#pragma once
// An edit box that offers what was typed into it before: matching entries as the user types,
// all of them on the Down key, and Delete on an offered entry removes it.

#include <functional>

class QLineEdit;
class QString;
class QStringListModel;

namespace app {

// `entries` stays the caller's; `forget` is called with an entry the user deleted from the offer,
// after it left `entries`.
void offer_history(QLineEdit* box, QStringListModel* entries, std::function<void(const QString&)> forget);

// The box's own context menu with one more item, "清除搜索记录", which calls `clear`.
void add_clear_history_item(QLineEdit* box, std::function<void()> clear);

}  // namespace app
