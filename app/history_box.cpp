#include "app/history_box.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QStringListModel>

namespace app {

namespace {

// Down on the box with nothing offered offers every entry, whatever the box holds.
class DownOffersAll : public QObject {
  public:
    DownOffersAll(QLineEdit* box, QCompleter* completer) : QObject(box), completer_(completer) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down &&
            static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier &&
            !completer_->popup()->isVisible() && completer_->model()->rowCount() > 0) {
            completer_->setCompletionPrefix(QString());
            completer_->complete();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QCompleter* completer_;
};

// Delete on the offered entry removes it from the entries (and so from the offer), rather than
// reaching the box as a keypress.
class DeleteForgets : public QObject {
  public:
    DeleteForgets(QCompleter* completer, QStringListModel* entries,
                  std::function<void(const QString&)> forget)
        : QObject(completer), completer_(completer), entries_(entries), forget_(std::move(forget)) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
            const QModelIndex current = completer_->popup()->currentIndex();
            if (current.isValid()) {
                const QString entry = current.data(Qt::DisplayRole).toString();
                const QStringList all = entries_->stringList();
                for (int row = static_cast<int>(all.size()) - 1; row >= 0; --row)
                    if (all[row] == entry) entries_->removeRows(row, 1);
                // The popup put the entry into the box while it was highlighted; the box goes back
                // to what the user typed.
                if (auto* box = qobject_cast<QLineEdit*>(completer_->widget()))
                    box->setText(completer_->completionPrefix());
                if (completer_->completionCount() == 0) completer_->popup()->hide();
                forget_(entry);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QCompleter* completer_;
    QStringListModel* entries_;
    std::function<void(const QString&)> forget_;
};

}  // namespace

void offer_history(QLineEdit* box, QStringListModel* entries, std::function<void(const QString&)> forget) {
    auto* completer = new QCompleter(entries, box);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    // A keyword remembered as "黑客帝国 1080p" is wanted again on "帝国" as much as on "黑客".
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->setMaxVisibleItems(12);
    box->setCompleter(completer);
    box->installEventFilter(new DownOffersAll(box, completer));
    // The completer watches its popup from the moment it makes it; a filter installed after its
    // own runs first, so Delete is ours before the completer hands the key to the box.
    completer->popup()->installEventFilter(new DeleteForgets(completer, entries, std::move(forget)));
}

void add_clear_history_item(QLineEdit* box, std::function<void()> clear) {
    box->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(box, &QWidget::customContextMenuRequested, box, [box, clear](QPoint where) {
        QMenu* menu = box->createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addSeparator();
        QAction* item = menu->addAction(QStringLiteral("清除搜索记录"));
        item->setObjectName(QStringLiteral("清除搜索记录"));
        QObject::connect(item, &QAction::triggered, box, clear);
        menu->popup(box->mapToGlobal(where));
    });
}

}  // namespace app
