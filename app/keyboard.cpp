#include "app/keyboard.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>

#include "app/main_window.h"

namespace app {

namespace {

template <class T>
T* named(const MainWindow* window, const char* name) {
    return window->findChild<T*>(QString::fromUtf8(name));
}

// Enter in a box does what the button beside it does.
void enter_presses(MainWindow* window, const char* box, const char* button) {
    auto* edit = named<QLineEdit>(window, box);
    auto* target = named<QAbstractButton>(window, button);
    if (edit != nullptr && target != nullptr)
        QObject::connect(edit, &QLineEdit::returnPressed, target, &QAbstractButton::click);
}

// The tab control's own keys (Ctrl+Tab, Ctrl+PgUp ...) would switch pages behind the picture
// buttons' back: the live-TV page would show without loading. The buttons and Ctrl+1..5 do it.
class NoTabKeys : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                return event->type() == QEvent::KeyPress;  // swallowed; nobody else acts on it
            default:
                return false;
        }
    }
};

void chain(MainWindow* window, std::initializer_list<const char*> names) {
    QWidget* before = nullptr;
    for (const char* name : names) {
        QWidget* next = named<QWidget>(window, name);
        if (next == nullptr) continue;
        if (before != nullptr) QWidget::setTabOrder(before, next);
        before = next;
    }
}

}  // namespace

void connect_keyboard(MainWindow* window) {
    enter_presses(window, "编辑框2", "按钮2");
    enter_presses(window, "编辑框_高清影库", "高清影库播放按钮");
    enter_presses(window, "编辑框1", "按钮_论坛登录");

    const char* const navigation[] = {"图形播放1", "图形搜索2", "图形电视3", "图形影库4", "图形vip5"};
    for (int page = 0; page < 5; ++page) {
        auto* button = named<QAbstractButton>(window, navigation[page]);
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + page)), window);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
    window->pages()->installEventFilter(new NoTabKeys(window));

    auto* find = new QShortcut(QKeySequence::Find, window);
    QObject::connect(find, &QShortcut::activated, window, [window] {
        named<QAbstractButton>(window, "图形搜索2")->click();
        auto* keyword = named<QLineEdit>(window, "编辑框_种子关键字");
        keyword->setFocus(Qt::ShortcutFocusReason);
        keyword->selectAll();
    });

    // Each page in reading order: left to right, then down.
    chain(window, {"编辑框2", "按钮2", "按钮3"});
    chain(window, {"编辑框_种子关键字", "组合框1", "种子搜索按钮", "超级列表框1", "种子搜索加载更多按钮",
                   "编辑框_筛选"});
    chain(window, {"按钮1"});
    chain(window, {"编辑框_高清影库", "高清影库播放按钮", "高清影库关闭按钮"});
    chain(window, {"编辑框3", "编辑框1", "按钮_论坛登录", "编辑框4", "按钮4"});
}

}  // namespace app
