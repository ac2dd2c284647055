#include "gui/ui.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

#include "core/threads.h"
#include "gui/qt_text.h"

namespace gui {

namespace {

// Never destroyed: a worker may ask for a box while the process ends.
std::mutex& answerer_mutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
MessageAnswerer& installed_answerer() {
    static auto* answerer = new MessageAnswerer;
    return *answerer;
}

QMessageBox* make_box(const MessageRequest& request) {
    auto* box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(to_qstring(request.title));
    box->setTextFormat(Qt::PlainText);
    box->setText(to_qstring(request.text));
    switch (request.icon) {
        case MessageIcon::none:
            box->setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::information:
            box->setIcon(QMessageBox::Information);
            break;
        case MessageIcon::question:
            box->setIcon(QMessageBox::Question);
            break;
        case MessageIcon::warning:
            box->setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::error:
            box->setIcon(QMessageBox::Critical);
            break;
    }
    if (request.buttons == MessageButtons::ok_cancel) {
        box->setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box->setDefaultButton(QMessageBox::Ok);
        box->button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    } else {
        box->setStandardButtons(QMessageBox::Ok);
    }
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    return box;
}

MessageAnswer answer_of(int result, MessageButtons buttons) {
    if (buttons == MessageButtons::ok) return MessageAnswer::ok;
    return result == QMessageBox::Ok ? MessageAnswer::ok : MessageAnswer::cancel;
}

}  // namespace

bool on_gui_thread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

void run_on_gui(const std::function<void()>& work) {
    if (on_gui_thread()) {
        work();
        return;
    }
    // Once the program stops its workers the GUI thread serves no more events: work not begun
    // by then is dropped, so the worker can end instead of waiting for ever.
    struct Handover {
        std::mutex mutex;
        std::condition_variable_any changed;
        bool begun = false;
        bool done = false;
        bool dropped = false;
    };
    const std::stop_token stop = core::program_stop_token();
    if (stop.stop_requested()) return;
    auto handover = std::make_shared<Handover>();
    post_to_gui([handover, &work] {
        {
            std::lock_guard lock(handover->mutex);
            if (handover->dropped) return;  // `work` is gone with its worker's call
            handover->begun = true;
        }
        work();
        {
            std::lock_guard lock(handover->mutex);
            handover->done = true;
        }
        handover->changed.notify_all();
    });
    std::unique_lock lock(handover->mutex);
    if (handover->changed.wait(lock, stop, [&] { return handover->done; })) return;
    if (!handover->begun) {
        handover->dropped = true;
        return;
    }
    handover->changed.wait(lock, [&] { return handover->done; });  // begun: it ends soon
}

void post_to_gui(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

MessageAnswerer set_message_answerer(MessageAnswerer answerer) {
    std::lock_guard lock(answerer_mutex());
    std::swap(installed_answerer(), answerer);
    return answerer;
}

MessageAnswer message_box(std::string_view text_gbk, std::string_view title_gbk, MessageButtons buttons,
                          MessageIcon icon) {
    MessageRequest request{text::Text(text_gbk), text::Text(title_gbk), buttons, icon};
    MessageAnswerer answerer;
    {
        std::lock_guard lock(answerer_mutex());
        answerer = installed_answerer();
    }
    if (answerer) return answerer(request);

    if (on_gui_thread()) {
        // exec() makes an ownerless box modal for the whole program.
        QMessageBox* box = make_box(request);
        box->setAttribute(Qt::WA_DeleteOnClose, false);
        const int result = box->exec();
        delete box;
        return answer_of(result, buttons);
    }

    // From a worker: the GUI thread shows the box without modality and goes on serving the
    // window; only this worker waits for the answer, or until the program stops its workers.
    struct Answer {
        std::mutex mutex;
        std::condition_variable_any given;
        std::optional<MessageAnswer> answer;
    };
    const std::stop_token stop = core::program_stop_token();
    if (stop.stop_requested()) return MessageAnswer::cancel;
    auto answer = std::make_shared<Answer>();
    const auto give = [answer](MessageAnswer value) {
        {
            std::lock_guard lock(answer->mutex);
            if (answer->answer) return;
            answer->answer = value;
        }
        answer->given.notify_all();
    };
    post_to_gui([request, answer, give] {
        {
            std::lock_guard lock(answer->mutex);
            if (answer->answer) return;  // the worker stopped waiting: nobody reads this box
        }
        QMessageBox* box = make_box(request);
        box->setWindowModality(Qt::NonModal);
        QObject::connect(box, &QDialog::finished, box,
                         [give, buttons = request.buttons](int result) { give(answer_of(result, buttons)); });
        // A box that goes away unanswered reads as Cancel.
        QObject::connect(box, &QObject::destroyed, [give] { give(MessageAnswer::cancel); });
        box->show();
        box->raise();
        box->activateWindow();
    });
    std::unique_lock lock(answer->mutex);
    // Stopped before an answer: Cancel, and a box not shown yet never will be.
    if (!answer->given.wait(lock, stop, [&] { return answer->answer.has_value(); }))
        answer->answer = MessageAnswer::cancel;
    return *answer->answer;
}

}  // namespace gui
