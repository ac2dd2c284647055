// The GUI thread's services to workers: the blocking call, and message boxes that block only
// the worker that asks.

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "app/main_window.h"
#include "core/threads.h"
#include "gui/qt_text.h"
#include "gui/shell.h"
#include "gui/ui.h"
#include "tests/support/gui_support.h"
#include "text/charset.h"

namespace {

using gui::MessageAnswer;
using gui_test::wait_until;

QMessageBox* shown_box() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible()) return box;
    }
    return nullptr;
}

TEST(RunOnGui, RunsTheWorkOnTheGuiThreadWhileTheWorkerWaits) {
    std::atomic<bool> done{false};
    QThread* ran_on = nullptr;
    bool finished_before_return = false;
    core::start_worker([&] {
        bool finished = false;
        gui::run_on_gui([&] {
            ran_on = QThread::currentThread();
            finished = true;
        });
        finished_before_return = finished;
        done = true;
    });
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
    EXPECT_EQ(ran_on, QApplication::instance()->thread());
    EXPECT_TRUE(finished_before_return);

    // On the GUI thread itself it is a plain call.
    bool direct = false;
    gui::run_on_gui([&] { direct = true; });
    EXPECT_TRUE(direct);
}

TEST(MessageBox, AnInstalledAnswererAnswersOnTheAskingThread) {
    gui_test::AnsweredBoxes boxes(MessageAnswer::cancel);
    std::atomic<bool> done{false};
    MessageAnswer answer = MessageAnswer::ok;
    core::start_worker([&] {
        answer = gui::message_box(text::utf8_to_gbk("问题"), text::utf8_to_gbk("标题"),
                                  gui::MessageButtons::ok_cancel, gui::MessageIcon::question);
        done = true;
    });
    ASSERT_TRUE(wait_until([&] { return done.load(); }));
    EXPECT_EQ(answer, MessageAnswer::cancel);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(gui_test::utf8(boxes.asked()[0].text), QStringLiteral("问题"));
    EXPECT_EQ(gui_test::utf8(boxes.asked()[0].title), QStringLiteral("标题"));
    EXPECT_EQ(boxes.asked()[0].icon, gui::MessageIcon::question);

    gui::message_box(text::utf8_to_gbk("通知"));
    EXPECT_EQ(gui_test::utf8(boxes.asked()[1].title), QStringLiteral("信息："));  // the default title
    EXPECT_EQ(boxes.asked()[1].buttons, gui::MessageButtons::ok);
}

// A real box from a worker: the window stays usable behind it, and the answer reaches only
// the worker that asked.
TEST(MessageBox, AWorkersBoxLeavesTheWindowUsable) {
    struct Case {
        QMessageBox::StandardButton pressed;
        MessageAnswer expected;
    };
    for (const Case c :
         {Case{QMessageBox::Ok, MessageAnswer::ok}, Case{QMessageBox::Cancel, MessageAnswer::cancel}}) {
        app::MainWindow window;
        window.show();
        std::atomic<bool> done{false};
        std::atomic<MessageAnswer> answer{MessageAnswer::ok};
        core::start_worker([&] {
            answer = gui::message_box(text::utf8_to_gbk("发现新版本：v9，是否更新？"),
                                      text::utf8_to_gbk("发现新版本"), gui::MessageButtons::ok_cancel);
            done = true;
        });
        ASSERT_TRUE(wait_until([] { return shown_box() != nullptr; }));
        QMessageBox* box = shown_box();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("发现新版本"));
        EXPECT_EQ(box->parentWidget(), nullptr);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // nothing blocks the main window
        window.set_window_state(0);
        EXPECT_FALSE(done.load());

        box->button(c.pressed)->click();
        ASSERT_TRUE(wait_until([&] { return done.load(); }));
        EXPECT_EQ(answer.load(), c.expected);
        window.hide();
    }
}

TEST(MessageBox, TheGuiThreadsOwnBoxIsModalAndReadsItsButtons) {
    struct Case {
        gui::MessageButtons buttons;
        QMessageBox::StandardButton pressed;
        MessageAnswer expected;
        QString ok_text;
    };
    const Case cases[] = {
        {gui::MessageButtons::ok_cancel, QMessageBox::Cancel, MessageAnswer::cancel, QStringLiteral("确定")},
        {gui::MessageButtons::ok_cancel, QMessageBox::Ok, MessageAnswer::ok, QStringLiteral("确定")},
        {gui::MessageButtons::ok, QMessageBox::Ok, MessageAnswer::ok, QStringLiteral("确定")},
    };
    for (const Case& c : cases) {
        bool modal = false;
        QString ok_text;
        QTimer::singleShot(0, [&] {
            QMessageBox* box = shown_box();
            if (box == nullptr) return;  // the comparison below then fails on the timeout of ctest
            modal = QApplication::activeModalWidget() == box;
            ok_text = box->button(QMessageBox::Ok)->text();
            box->button(c.pressed)->click();
        });
        EXPECT_EQ(gui::message_box(text::utf8_to_gbk("     是否退出星河影舱"), gui::default_message_title(),
                                   c.buttons),
                  c.expected);
        EXPECT_TRUE(modal);
        EXPECT_EQ(ok_text, c.ok_text);
    }
}

// A message may hold what a page or a server said: it shows as written, markup and all.
TEST(MessageBox, ShowsItsTextAsWritten) {
    const QString markup =
        QStringLiteral("<b>粗</b><img src='/nonexistent.png'>&amp; <a href='x'>链</a><br>末");
    QString shown;
    QTimer::singleShot(0, [&] {
        QMessageBox* box = shown_box();
        if (box == nullptr) return;  // the comparison below then fails
        shown = gui_test::as_shown(box->text(), box->textFormat());
        box->button(QMessageBox::Ok)->click();
    });
    gui::message_box(gui::from_qstring(markup));
    EXPECT_EQ(shown, markup);
}

TEST(PlainTooltip, ShowsAHugeTextOnlyAsFarAsAScreenCould) {
    // A result named with megabytes of text must not be laid out whole at every hover.
    const QString huge = QStringLiteral("<b>") + QString(4'000'000, QChar('x'));
    const QString shown = gui_test::as_shown(gui::plain_tooltip(huge), Qt::RichText);
    EXPECT_EQ(shown, huge.left(gui::longest_tooltip) + QChar(0x2026));
    const QString short_name = QStringLiteral("<b>名</b>");
    EXPECT_EQ(gui_test::as_shown(gui::plain_tooltip(short_name), Qt::RichText), short_name);
}

}  // namespace

namespace {

// The program's way out: the GUI thread no longer serves events and stops its workers. A
// worker waiting on a hand-over or on a box must not keep it waiting. (The stop cannot be
// taken back; ctest runs every test in a process of its own.)
TEST(ProgramStop, WorkersWaitingOnTheGuiThreadEndAndWhatTheyHandedOverNeverRuns) {
    std::atomic<int> waiting{0};
    std::atomic<bool> ran{false};
    std::atomic<MessageAnswer> answer{MessageAnswer::ok};
    core::start_worker([&] {
        ++waiting;
        gui::run_on_gui([&] { ran = true; });
    });
    core::start_worker([&] {
        ++waiting;
        answer = gui::message_box(text::utf8_to_gbk("退出时的问题"), gui::default_message_title(),
                                  gui::MessageButtons::ok_cancel);
    });
    while (waiting < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both are waiting by now
    core::stop_workers();                                          // no event is served meanwhile
    EXPECT_EQ(core::running_workers(), 0u);
    EXPECT_EQ(answer, MessageAnswer::cancel);
    QCoreApplication::processEvents();  // the hand-over arrives late and finds nobody
    EXPECT_FALSE(ran);
    EXPECT_EQ(shown_box(), nullptr);
}

// A hand-over still asking a slow desktop (an xdg-mime that takes three seconds and notes each
// question) does not hold up the way out: the question under way is given up, and the links
// after it are not asked about.
TEST(ProgramStop, AHandOverAskingASlowDesktopIsGivenUpAndAsksNoMore) {
    const gui_test::SlowDesktop slow_desktop;
    gui::hand_over_on_worker([] {
        for (const char* link : {"magnet:?xt=urn:btih:A", "ed2k://|file|b.avi|1|B|", "magnet:?xt=urn:btih:C"})
            gui::open_address_or_tell(link);
    });
    for (int i = 0; i < 1000 && slow_desktop.questions().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(slow_desktop.questions().empty());
    core::stop_workers();  // no event is served meanwhile
    EXPECT_EQ(gui::hand_overs_running(), 0u);
    EXPECT_EQ(slow_desktop.questions(), std::vector<std::string>{"query default x-scheme-handler/magnet"});
}

}  // namespace
