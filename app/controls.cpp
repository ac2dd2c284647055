/*
 * Gives any thread access to the registered main window's controls. Each accessor wraps its work
 * in gui::run_on_gui and writes into locals captured by reference, which works only because
 * run_on_gui returns after the work is done. With no window or no such control, reads give empty
 * text, false or -1, and writes do nothing.
 */
#include "app/controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "app/main_window.h"
#include "gui/qt_text.h"
#include "gui/ui.h"

namespace app {

namespace {
// Stays nullptr until set_main_window; every function below checks it first.
MainWindow* registered_window = nullptr;
}

MainWindow* main_window() { return registered_window; }
void set_main_window(MainWindow* window) { registered_window = window; }

QWidget* find_control(gui::ControlName name) {
    if (registered_window == nullptr) return nullptr;
    return registered_window->control(name.object_name());
}

text::Text control_text(gui::ControlName name) {
    QString value;
    gui::run_on_gui([&] {
        QWidget* widget = find_control(name);
        // The casts are tried in order, so a control of any other kind, such as the list view,
        // reads as empty text.
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            value = edit->text();
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            value = label->text();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            value = combo->currentText();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            value = button->text();
        }
    });
    return gui::from_qstring(value);
}

void set_control_text(gui::ControlName name, const text::Text& value) {
    // The GBK conversion runs on the calling thread before the hop.
    const QString text = gui::to_qstring(value);
    gui::run_on_gui([&] {
        QWidget* widget = find_control(name);
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->setText(text);
        } else if (auto* label = qobject_cast<QLabel*>(widget)) {
            // Only labels get CR LF turned into LF; edits and buttons keep the text exactly as
            // given.
            label->setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            // This sets the editable combo's text without changing its current item.
            combo->setEditText(text);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            button->setText(text);
        }
    });
}

bool control_visible(gui::ControlName name) {
    bool visible = false;
    gui::run_on_gui([&] {
        // isHidden reflects only the control's own flag, so a control on a page not shown still
        // reads as visible.
        if (QWidget* widget = find_control(name)) visible = !widget->isHidden();
    });
    return visible;
}

void set_control_visible(gui::ControlName name, bool visible) {
    gui::run_on_gui([&] {
        if (QWidget* widget = find_control(name)) widget->setVisible(visible);
    });
}

int current_page() {
    int page = -1;
    gui::run_on_gui([&] {
        if (registered_window != nullptr) page = registered_window->pages()->currentIndex();
    });
    return page;
}

void set_current_page(int page) {
    gui::run_on_gui([&] {
        if (registered_window != nullptr) registered_window->pages()->setCurrentIndex(page);
    });
}

void set_main_window_visible(bool visible) {
    gui::run_on_gui([&] {
        // A window already being destroyed is left alone.
        if (registered_window != nullptr && !registered_window->is_destroyed())
            registered_window->setVisible(visible);
    });
}

void request_main_window_close() {
    gui::run_on_gui([] {
        if (registered_window != nullptr) registered_window->request_destroy();
    });
}

}  // namespace app
