// The update window itself: its frame and controls, the close question on the close button
// and on Esc (Cancel keeps it), and what a progress report without a length leaves alone.
// OK in the close question ends the program, so the program tests see that one.

#include <memory>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTest>

#include "app/update_window.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "gui/ui.h"
#include "tests/update/update_fixture.h"
#include "update/progress.h"

namespace {

using namespace update_test;

// Each test gets a fresh program folder, an update window over a run whose plan names the program
// "xinghe" in that folder, and a message answerer that records every request and answers Cancel.
class UpdateWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        update::UpdatePlan plan;
        plan.program = (folder / "xinghe").string();
        window = std::make_unique<app::UpdateWindow>(std::make_shared<update::UpdateRun>(plan));
        // The recorder appends under mutex. The answerer it replaces is kept so TearDown can
        // restore it, because the lambda captures this and must not be called once the fixture is
        // gone.
        previous = gui::set_message_answerer([this](const gui::MessageRequest& request) {
            std::lock_guard lock(mutex);
            asked.push_back(request);
            return gui::MessageAnswer::cancel;
        });
    }
    void TearDown() override { gui::set_message_answerer(previous); }

    QLabel* label(gui::Control<QLabel> name) const { return gui::find(window.get(), name); }
    QProgressBar* bar() const { return gui::find(window.get(), gui::controls::update_progress); }

    // Members are destroyed in reverse order, so the window goes before the folder its plan points
    // into.
    ProgramFolder folder;
    std::unique_ptr<app::UpdateWindow> window;
    std::mutex mutex;
    std::vector<gui::MessageRequest> asked;
    gui::MessageAnswerer previous;
};

TEST_F(UpdateWindowTest, FrameAndControlsAreAsDesigned) {
    window->show();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("发现新版本，正在自动更新……"));
    // Equal minimum and maximum sizes hold the window at 296 by 75, so it cannot be resized.
    EXPECT_EQ(window->size(), QSize(296, 75));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // A window of its own in the taskbar, with a close button and nothing else on its title bar.
    const Qt::WindowFlags flags = window->windowFlags();
    // Masking with WindowType_Mask strips the hint bits, so this checks that the type itself is a
    // plain Qt::Window and not a dialog or tool window.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Window);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(window->windowModality(), Qt::ApplicationModal);
    // availableGeometry leaves out the screen's panels and taskbars, so the window is centred in
    // the usable area.
    EXPECT_EQ(window->geometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());

    ASSERT_NE(bar(), nullptr);
    EXPECT_EQ(bar()->geometry(), QRect(3, 4, 285, 20));
    EXPECT_EQ(bar()->minimum(), 0);
    // The range 0 to 10000 counts hundredths of a percent: a bar value of 5000 is the 50% the
    // report test expects.
    EXPECT_EQ(bar()->maximum(), 10000);
    EXPECT_EQ(bar()->value(), 0);
    const struct {
        gui::Control<QLabel> name;
        QRect place;
        QString caption;
    } labels[] = {
        {gui::controls::update_percentage, QRect(3, 24, 240, 16), QStringLiteral("已完成：0%")},
        {gui::controls::update_size, QRect(157, 24, 60, 16), QStringLiteral("0.00MB")},
        {gui::controls::update_speed, QRect(218, 26, 70, 13), QStringLiteral("0 KB/秒")},
    };
    for (const auto& expected : labels) {
        SCOPED_TRACE(expected.name.name);
        ASSERT_NE(label(expected.name), nullptr);
        EXPECT_EQ(label(expected.name)->geometry(), expected.place);
        EXPECT_EQ(label(expected.name)->text(), expected.caption);
    }
}

TEST_F(UpdateWindowTest, CloseButtonAndEscAskAndCancelKeepsTheWindowAndTheDownload) {
    write_file(folder / "gx.tmp", "half a download");
    window->show();
    // Both ways run on the same shown window. asked is cleared on each pass, so each way must
    // raise exactly one question of its own.
    for (const char* way : {"close button", "Esc"}) {
        SCOPED_TRACE(way);
        asked.clear();
        // Esc goes in as a real key press, while close() sends the same close event that the title
        // bar's button does.
        if (std::string(way) == "Esc")
            QTest::keyClick(window.get(), Qt::Key_Escape);
        else
            window->close();

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(gui::to_qstring(asked[0].text), QStringLiteral("退出后将无法更新完成，是否退出？"));
        EXPECT_EQ(gui::to_qstring(asked[0].title), QStringLiteral("询问"));
        EXPECT_EQ(asked[0].buttons, gui::MessageButtons::ok_cancel);
        EXPECT_EQ(asked[0].icon, gui::MessageIcon::question);
        // The window is still visible after the Cancel answer, so the close was refused, and the
        // half download in gx.tmp is left as it was.
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(read_file(folder / "gx.tmp"), "half a download");
    }
}

TEST_F(UpdateWindowTest, AReportWithoutALengthLeavesTheBarAndThePercentage) {
    window->show();
    // As the download worker does: from another thread, through the GUI thread.
    std::thread worker([this] {
        // The first report shows 10240 of 20480, which is half: 5000 on the bar and 50%. The
        // second, with 0 as its first argument, must leave those two alone while the size and
        // speed labels move on.
        window->view().show_progress(update::progress_display(20480, 10240, 100, 10240));
        window->view().show_progress(update::progress_display(0, 15360, 200, 15360));
    });
    // Waiting before the join lets this thread's event loop deliver the worker's reports. qWaitFor
    // returns false after its default five seconds, and ASSERT_TRUE turns that into a failure.
    const bool reported =
        QTest::qWaitFor([&] { return label(gui::controls::update_size)->text() == QStringLiteral("0MB"); });
    worker.join();
    ASSERT_TRUE(reported);
    EXPECT_EQ(bar()->value(), 5000);
    EXPECT_EQ(label(gui::controls::update_percentage)->text(), QStringLiteral("已完成：50%"));
    EXPECT_EQ(label(gui::controls::update_speed)->text(), QStringLiteral("75KB/秒"));
}

}  // namespace
