#include "app/account_page.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

#include "account/forum.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "app/widgets.h"
#include "core/threads.h"
#include "gui/controls.h"
#include "gui/shell.h"
#include "gui/ui.h"

namespace app {

namespace {

// The account page's controls as the account logic sees them. The login runs on a worker;
// every call is carried onto the GUI thread.
class AccountPageView : public account::AccountView {
  public:
    text::Text account() override { return control_text(gui::controls::account_box); }
    text::Text password() override { return control_text(gui::controls::password_box); }
    text::Text promotion_link() override { return control_text(gui::controls::promotion_box); }
    void set_user_group(const text::Text& value) override {
        set_control_text(gui::controls::user_group_label, value);
    }
    void set_promotion_link(const text::Text& value) override {
        set_control_text(gui::controls::promotion_box, value);
    }
    void set_credit(const text::Text& value) override {
        set_control_text(gui::controls::credit_label, value);
    }
    void set_user_id(const text::Text& value) override {
        set_control_text(gui::controls::user_id_label, value);
    }
    void show_panel() override { set_control_visible(gui::controls::account_panel, true); }
    void show_message(const text::Text& message) override {
        // Messages come once the network is done; the user answers them with the usual arrow.
        gui::run_on_gui([] { end_wait_cursor(); });
        gui::message_box(message);
    }
    void open_in_browser(const text::Text& address) override { gui::open_address_or_tell(address); }
    void put_on_clipboard(const text::Text& value) override { gui::set_clipboard_text(value); }

    // The wait cursor of a running login. GUI thread only.
    static void begin_wait_cursor() {
        if (waiting_) return;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        waiting_ = true;
    }
    static void end_wait_cursor() {
        if (!waiting_) return;
        QApplication::restoreOverrideCursor();
        waiting_ = false;
    }

  private:
    static inline bool waiting_ = false;
};

// While the login waits for the forum, the window keeps painting but takes no input: clicks,
// keys, the wheel, menus and close requests aimed at it are swallowed until the login (with
// the message it ends with) is over. Other windows, such as that message box, are not held.
class LoginInputBlock : public QObject {
  public:
    explicit LoginInputBlock(MainWindow* window) : QObject(window), window_(window) {
        setObjectName(object_name());
        QApplication::instance()->installEventFilter(this);
    }
    static QString object_name() { return QStringLiteral("登录等待"); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::Close:
                break;
            default:
                return false;
        }
        if (event->type() == QEvent::Shortcut) return true;  // a shortcut acts on the window
        const auto* widget = qobject_cast<const QWidget*>(watched);
        return widget != nullptr && window_ != nullptr && widget->window() == window_;
    }

  private:
    QPointer<MainWindow> window_;
};

void start_login(MainWindow* window) {
    if (window->findChild<LoginInputBlock*>(LoginInputBlock::object_name()) != nullptr) return;
    auto* block = new LoginInputBlock(window);
    AccountPageView::begin_wait_cursor();
    core::start_worker([block = QPointer<LoginInputBlock>(block)] {
        AccountPageView view;
        account::forum_login(view);
        gui::run_on_gui([block] {
            AccountPageView::end_wait_cursor();
            delete block.data();
        });
    });
}

void on_press(MainWindow* window, gui::Control<QLabel> label, void (*action)(account::AccountView&)) {
    auto* press_label = qobject_cast<PressLabel*>(gui::find(window, label));
    QObject::connect(press_label, &PressLabel::pressed, window, [action] {
        AccountPageView view;
        action(view);
    });
}

}  // namespace

void connect_account_page(MainWindow* window) {
    auto* login = gui::find(window, gui::controls::login_button);
    QObject::connect(login, &QPushButton::clicked, window, [window] { start_login(window); });
    auto* copy = gui::find(window, gui::controls::copy_promotion_button);
    QObject::connect(copy, &QPushButton::clicked, window, [] {
        AccountPageView view;
        account::copy_promotion_link(view);
    });
    on_press(window, gui::controls::register_label, account::open_registration);
    on_press(window, gui::controls::password_help_label, account::show_password_help);
    on_press(window, gui::controls::points_label, account::open_points_page);
}

bool login_running(const MainWindow* window) {
    return window->findChild<QObject*>(LoginInputBlock::object_name(), Qt::FindDirectChildrenOnly) != nullptr;
}

}  // namespace app
