/*
 * Binds the main window's keys once its controls exist, finding each control by object name. Enter
 * in the two link boxes and the password box clicks the button beside it, Ctrl+1 to Ctrl+5 click
 * the five picture buttons, a filter on the tab control drops its own page-switching keys, the
 * find key opens the search page, and each page gets a Tab order. Page changes always go through a
 * picture button's click, so that button's handler runs.
 */
#include "app/keyboard.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTabWidget>

#include "app/main_window.h"
#include "gui/controls.h"

namespace app {

namespace {

// Enter in a box does what the button beside it does.
void enter_presses(MainWindow* window, gui::Control<QLineEdit> box, gui::Control<QAbstractButton> button) {
    // If either control is missing, that Enter stays unbound rather than being connected to
    // nothing.
    auto* edit = gui::find(window, box);
    auto* target = gui::find(window, button);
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
        // Only key presses and shortcut overrides are examined; every other event takes the base
        // route.
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier)) return false;
        switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
                // A ShortcutOverride answers false, so only the KeyPress that follows it is
                // stopped, and the tab control never sees these Ctrl keys.
                return event->type() == QEvent::KeyPress;  // swallowed; nobody else acts on it
            default:
                return false;
        }
    }
};

// Links the named controls into Tab order pair by pair. A name with no widget is skipped, so {a,
// missing, c} links a straight to c, and a list of one sets no order at all.
void chain(MainWindow* window, std::initializer_list<gui::ControlName> names) {
    QWidget* before = nullptr;
    for (const gui::ControlName name : names) {
        auto* next = window->findChild<QWidget*>(name.object_name());
        if (next == nullptr) continue;
        if (before != nullptr) QWidget::setTabOrder(before, next);
        before = next;
    }
}

}  // namespace

void connect_keyboard(MainWindow* window) {
    enter_presses(window, gui::controls::cloud_link_box, gui::controls::cloud_play_button);
    enter_presses(window, gui::controls::hd_link_box, gui::controls::hd_play_button);
    enter_presses(window, gui::controls::password_box, gui::controls::login_button);

    for (int page = 0; page < 5; ++page) {
        auto* button = gui::find(window, gui::controls::page_buttons[page]);
        // Qt::Key_1 + page gives Ctrl+1 for page 0 up to Ctrl+5 for page 4. Clicking the button
        // instead of setting the page keeps the live-TV load for page 2.
        auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + page)), window);
        QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
    }
    // The window owns the filter, which watches only the tab control.
    window->pages()->installEventFilter(new NoTabKeys(window));

    auto* find = new QShortcut(QKeySequence::Find, window);
    // The search button is clicked first, so the search page is showing before the keyword box
    // takes focus; selectAll lets new typing replace the old keyword.
    QObject::connect(find, &QShortcut::activated, window, [window] {
        gui::find(window, gui::controls::nav_search)->click();
        auto* keyword = gui::find(window, gui::controls::keyword_box);
        keyword->setFocus(Qt::ShortcutFocusReason);
        keyword->selectAll();
    });

    // Each page in reading order: left to right, then down.
    chain(window, {gui::controls::cloud_link_box, gui::controls::cloud_play_button,
                   gui::controls::cloud_close_button});
    chain(window, {gui::controls::keyword_box, gui::controls::engine_combo, gui::controls::search_button,
                   gui::controls::result_list, gui::controls::load_more_button, gui::controls::filter_box,
                   gui::controls::hide_marked_box});
    chain(window, {gui::controls::live_tv_close_button});
    chain(window,
          {gui::controls::hd_link_box, gui::controls::hd_play_button, gui::controls::hd_close_button});
    chain(window, {gui::controls::account_box, gui::controls::password_box, gui::controls::login_button,
                   gui::controls::promotion_box, gui::controls::copy_promotion_button});
}

}  // namespace app
