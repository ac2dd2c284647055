#include "app/update_window.h"

#include <condition_variable>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>

#include "app/controls.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "config/update_key.h"
#include "core/threads.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "gui/ui.h"
#include "http/download.h"
#include "update/install.h"
#include "update/texts.h"
#include "update/version_check.h"

namespace app {

namespace {

using gui::controls::update_percentage;
using gui::controls::update_progress;
using gui::controls::update_size;
using gui::controls::update_speed;

#ifndef XINGHE_SELF_UPDATE
#error "app/CMakeLists.txt defines XINGHE_SELF_UPDATE"
#endif
// A package installs the program into a folder the user cannot write and the package manager
// owns; there the package manager, not the program, puts a new version in place.
constexpr update::UpdateMode self_update_mode =
    XINGHE_SELF_UPDATE ? update::UpdateMode::self_update : update::UpdateMode::tell_only;

QLabel* add_label(QWidget* window, gui::Control<QLabel> name, int x, int y, int width, int height,
                  const text::Text& caption) {
    auto* label = new QLabel(window);
    label->setTextFormat(Qt::PlainText);  // what the download and the version page say, as written
    label->setText(gui::to_qstring(caption));
    label->setObjectName(name.object_name());
    label->setGeometry(x, y, width, height);
    return label;
}

// The update window's controls, written from the download worker through the GUI thread.
class UpdateWindowView : public update::UpdateView {
  public:
    explicit UpdateWindowView(QWidget* window) : window_(window) {}

    void show_progress(const update::ProgressDisplay& display) override {
        const QString speed = gui::to_qstring(display.speed);
        const QString size = gui::to_qstring(display.total_size);
        const QString percentage = display.percentage ? gui::to_qstring(*display.percentage) : QString();
        gui::run_on_gui([&] {
            if (!window_) return;
            label(update_speed)->setText(speed);
            if (display.bar_position) bar()->setValue(*display.bar_position);
            if (display.percentage) label(update_percentage)->setText(percentage);
            label(update_size)->setText(size);
        });
    }

    void hide_size_and_speed() override {
        gui::run_on_gui([&] {
            if (!window_) return;
            label(update_speed)->hide();
            label(update_size)->hide();
        });
    }

    void show_status(const text::Text& caption) override {
        const QString value = gui::to_qstring(caption);
        gui::run_on_gui([&] {
            if (window_) label(update_percentage)->setText(value);
        });
    }

    void tell(const text::Text& message) override { gui::message_box(message); }

    bool ask(const text::Text& question, const text::Text& title) override {
        return gui::message_box(question, title, gui::MessageButtons::ok_cancel,
                                gui::MessageIcon::question) == gui::MessageAnswer::ok;
    }

  private:
    QLabel* label(gui::Control<QLabel> name) const { return gui::find(window_.data(), name); }
    QProgressBar* bar() const { return gui::find(window_.data(), update_progress); }

    QPointer<QWidget> window_;
};

// The main window as the version check sees it.
class MainWindowCheckView : public update::CheckView {
  public:
    text::Text current_version() override { return control_text(gui::controls::version_label); }

    bool ask(const text::Text& question, const text::Text& title) override {
        return gui::message_box(question, title, gui::MessageButtons::ok_cancel, gui::MessageIcon::none) ==
               gui::MessageAnswer::ok;
    }

    void tell(const text::Text& message, const text::Text& title) override {
        gui::message_box(message, title, gui::MessageButtons::ok, gui::MessageIcon::information);
    }

    void hide_main_window() override { set_main_window_visible(false); }

    void open_update_window(const update::UpdateValues& values) override {
        update::UpdatePlan plan = update::plan_update(values);
        // The new version takes over the single-instance socket; this program stops answering.
        plan.before_start = release_single_instance;
        auto run = std::make_shared<update::UpdateRun>(std::move(plan));
        auto gone = std::make_shared<WindowGone>();
        gui::run_on_gui([&] {
            auto* window = new UpdateWindow(run);
            QObject::connect(window, &QObject::destroyed, [gone] {
                {
                    std::lock_guard lock(gone->mutex);
                    gone->gone = true;
                }
                gone->changed.notify_all();
            });
            window->show();
            window->handle_update_window_creation();
        });
        // As a modal window would, this worker stays here while the window is open, or until
        // the program stops its workers on its way out.
        std::unique_lock lock(gone->mutex);
        gone->changed.wait(lock, core::current_stop_token(), [&] { return gone->gone; });
    }

  private:
    struct WindowGone {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool gone = false;
    };
};

}  // namespace

UpdateWindow::UpdateWindow(std::shared_ptr<update::UpdateRun> run)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      run_(std::move(run)),
      view_(std::make_shared<UpdateWindowView>(this)) {
    namespace texts = update::texts;
    setWindowTitle(gui::to_qstring(texts::window_caption()));
    setFixedSize(update_window_width, update_window_height);
    // Modal without an owner: the program's other windows take no input while it is open.
    setWindowModality(Qt::ApplicationModal);

    auto* bar = new QProgressBar(this);
    bar->setObjectName(update_progress.object_name());
    bar->setGeometry(3, 4, 285, 20);
    bar->setRange(0, 10000);
    bar->setValue(0);
    bar->setTextVisible(false);
    bar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: rgb(0, 255, 0); }"));

    add_label(this, update_percentage, 3, 24, 240, 16, texts::initial_percentage());
    add_label(this, update_size, 157, 24, 60, 16, texts::initial_size());
    add_label(this, update_speed, 218, 26, 70, 13, texts::initial_speed());

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect place(QPoint(), size());
        place.moveCenter(screen->availableGeometry().center());
        setGeometry(place);
    }
}

void UpdateWindow::handle_update_window_creation() {
    QPointer<UpdateWindow> window(this);
    // The close question's OK stops the run, and with it the download's transfer.
    core::start_worker(
        [run = run_, view = view_, window] {
            // A stopped run comes back too: whoever stopped it ends the program.
            if (update::run_update(*view, *run) != update::UpdateOutcome::restored) return;
            // The new version did not run and the old program was put back: this program goes
            // on with its main window, as if no update had been offered.
            gui::run_on_gui([window] {
                retake_single_instance();
                set_main_window_visible(true);
                if (window) window->deleteLater();
            });
        },
        run_->stop_token());
}

void UpdateWindow::closeEvent(QCloseEvent* event) {
    // OK ends the program inside; after Cancel the window stays and the download goes on.
    event->ignore();
    update::handle_update_window_close(*view_, *run_);
}

void UpdateWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// Waits for the first paint of the window or of anything in it (a browser view that covers the
// whole window leaves the window itself nothing to paint), then lets the backup go.
class BackupRemoval : public QObject {
  public:
    explicit BackupRemoval(QWidget* window) : QObject(window), window_(window) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (event->type() == QEvent::Paint && widget != nullptr && widget->window() == window_) {
            qApp->removeEventFilter(this);
            update::remove_own_backup();
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* window_;
};

}  // namespace

bool started_by_update() { return qEnvironmentVariableIsSet(update::started_by_update_variable); }

void remove_backup_once_shown(QWidget* window) { qApp->installEventFilter(new BackupRemoval(window)); }

void install_self_update() {
    set_version_check([] {
        MainWindowCheckView view;
        update::check_for_update(view, update_key::public_key, self_update_mode);
    });
    http::set_download_failure_handler([](const text::Text& message) {
        gui::message_box(message);
        core::end_process(0);
    });
}

}  // namespace app
