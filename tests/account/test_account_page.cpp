// The account page of the main window, driven by object name against a loopback forum.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "account/forum.h"
#include "app/account_page.h"
#include "app/controls.h"
#include "app/main_window.h"
#include "config/addresses.h"
#include "gui/controls.h"
#include "gui/shell.h"
#include "tests/account/forum_fixture.h"
#include "tests/support/gui_support.h"

namespace {

using account_test::gbk;
using gui_test::AnsweredBoxes;
using gui_test::utf8;

// Every test starts with the window shown and on page 4; the slow-forum test relies on that when
// it expects a click on the search navigation to leave the page at 4.
class AccountPage : public gui_test::WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        // Shown first because Qt's isVisible is false for any widget whose window is hidden, and
        // the panel checks depend on it.
        window->show();
        app::set_current_page(4);
    }
    // Qt holds the label text in UTF-16, so tests compare it with QStringLiteral rather than GBK
    // bytes.
    QString shown_text(gui::Control<QLabel> label) const { return named(label)->text(); }
    // Clicks the login button and waits until the login (and its message) is over.
    void log_in() {
        QTest::mouseClick(named(gui::controls::login_button), Qt::LeftButton);
        // An ASSERT here returns only from log_in, not from the calling test, which goes on with
        // its checks.
        ASSERT_TRUE(gui_test::wait_until([this] { return !app::login_running(window.get()); }));
    }
};

TEST_F(AccountPage, LoginButtonWaitsWithTheWaitCursorThenShowsThePanel) {
    account_test::Forum forum;
    // -1 means the handler never ran; -2 means it ran with no override cursor set.
    std::atomic<int> cursor_during_login{-1};
    // The forum itself looks at the cursor while the login waits for it.
    forum.server().on("/member.php", [&](const test_support::ReceivedRequest&) {
        const QCursor* cursor = QGuiApplication::overrideCursor();
        cursor_during_login = cursor != nullptr ? cursor->shape() : -2;
        test_support::Reply reply;
        reply.header("Set-Cookie", "xh_auth=" + forum.session() + "; path=/");
        // The reply carries only the success marker; the page reads still get the fixture's
        // default pages, hence 注册会员, 128 and the fromuid=42 link below.
        reply.body = "window.location.href";
        return reply;
    });
    // Each message, and whether the wait cursor had been lifted when it was shown.
    std::vector<std::pair<QString, bool>> messages;
    // The earlier answerer is kept and put back at the end of the test.
    const auto previous = gui::set_message_answerer([&](const gui::MessageRequest& request) {
        // The flag records whether the wait cursor had been lifted before the box was shown.
        messages.emplace_back(utf8(request.text), QGuiApplication::overrideCursor() == nullptr);
        return gui::MessageAnswer::ok;
    });

    EXPECT_FALSE(named(gui::controls::account_panel)->isVisible());
    // Spaces at both ends are typed on purpose: the user ID label must keep them.
    named(gui::controls::account_box)->setText(QStringLiteral(" demo "));
    named(gui::controls::password_box)->setText(QStringLiteral("xinghe"));
    log_in();

    // The shape read on the server thread was the wait cursor, so the cursor was set before the
    // login request went out.
    EXPECT_EQ(cursor_during_login.load(), Qt::WaitCursor);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(messages, (std::vector<std::pair<QString, bool>>{{QStringLiteral("登陆成功"), true}}));
    EXPECT_TRUE(named(gui::controls::account_panel)->isVisible());
    EXPECT_EQ(shown_text(gui::controls::user_id_label), QStringLiteral(" demo "));
    EXPECT_EQ(shown_text(gui::controls::user_group_label), QStringLiteral("注册会员"));
    EXPECT_EQ(shown_text(gui::controls::credit_label), QStringLiteral("128"));
    EXPECT_EQ(named(gui::controls::promotion_box)->text(),
              QStringLiteral("http://bbs.xinghe.example/?fromuid=42"));
    gui::set_message_answerer(previous);
}

TEST_F(AccountPage, FailedLoginSaysSoAndKeepsThePanelHidden) {
    account_test::Forum forum;
    forum.set_login_reply("登录失败");
    AnsweredBoxes boxes;
    log_in();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(utf8(boxes.asked()[0].text), QStringLiteral("登录失败"));
    EXPECT_EQ(utf8(boxes.asked()[0].title), QStringLiteral("信息："));
    EXPECT_FALSE(named(gui::controls::account_panel)->isVisible());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// The forum holds the login until the test releases it, so the window is seen mid-login.
TEST_F(AccountPage, WhileTheForumIsSlowTheWindowPaintsAndTakesNoInput) {
    account_test::Forum forum;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> arrived{false};
    // The future is captured by copy; wait_for caps the hold at ten seconds, so the server thread
    // ends even if the test never reaches set_value.
    forum.server().on("/member.php", [&, released](const test_support::ReceivedRequest&) {
        arrived = true;
        released.wait_for(std::chrono::seconds(10));
        test_support::Reply reply;
        reply.body = gbk("登录失败");
        return reply;
    });
    AnsweredBoxes boxes;
    named(gui::controls::account_box)->setText(QStringLiteral("demo"));
    QTest::mouseClick(named(gui::controls::login_button), Qt::LeftButton);
    // From here the login is in progress and blocked inside the server.
    ASSERT_TRUE(gui_test::wait_until([&] { return arrived.load(); }));

    // The window paints while the forum holds the login.
    bool painted = false;
    // A paint arriving while the forum still holds the reply shows the event loop keeps running
    // during the login.
    gui_test::on_first_paint(window.get(), [&] { painted = true; });
    window->update();
    EXPECT_TRUE(gui_test::wait_until([&] { return painted; }));
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Clicks and keys change nothing meanwhile, and the button does not start a second login.
    QTest::mouseClick(named(gui::controls::nav_search), Qt::LeftButton);
    // Clicks and keys land while the login runs; the checks below show none of them took effect.
    QTest::keyClicks(named(gui::controls::account_box), "x");
    QTest::mouseClick(named(gui::controls::login_button), Qt::LeftButton);
    // Still page 4 and still "demo": the navigation click and the typed x were both ignored.
    EXPECT_EQ(app::current_page(), 4);
    EXPECT_EQ(named(gui::controls::account_box)->text(), QStringLiteral("demo"));
    EXPECT_TRUE(app::login_running(window.get()));

    // Releasing lets the handler answer with the failure marker.
    release.set_value();
    ASSERT_TRUE(gui_test::wait_until([this] { return !app::login_running(window.get()); }));
    EXPECT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // One request only: the second click on the login button started no second login.
    EXPECT_EQ(forum.server().request_count(), 1u);
    // Input is taken again.
    QTest::keyClicks(named(gui::controls::account_box), "x");
    // After the login the same keystroke is taken, so input was blocked only while it ran.
    EXPECT_EQ(named(gui::controls::account_box)->text(), QStringLiteral("demox"));
}

// The failure reply means no page reads follow, so the request count below counts the login alone.
TEST_F(AccountPage, EnterInThePasswordBoxLogsIn) {
    account_test::Forum forum;
    forum.set_login_reply("登录失败");
    AnsweredBoxes boxes;
    auto* password = named(gui::controls::password_box);
    password->setText(QStringLiteral("x"));
    // Return in the password box starts the login just as the button does.
    QTest::keyClick(password, Qt::Key_Return);
    ASSERT_TRUE(gui_test::wait_until([this] { return !app::login_running(window.get()); }));
    EXPECT_EQ(forum.server().request_count(), 1u);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(utf8(boxes.asked()[0].text), QStringLiteral("登录失败"));
}

TEST_F(AccountPage, LabelsActWhenTheLeftButtonGoesDown) {
    struct Case {
        gui::Control<QLabel> label;
        std::vector<text::Text> opened;
        std::vector<QString> messages;
    };
    // Kept as a std::string so the concatenations below produce texts.
    const std::string forum = addresses::forum_base;
    const std::vector<Case> cases = {
        {gui::controls::register_label, {forum + "/member.php?mod=register"}, {}},
        {gui::controls::points_label, {forum + "/forum.php?mod=viewthread&tid=3&extra="}, {}},
        {gui::controls::password_help_label,
         {},
         {QStringLiteral("联系QQ客服：") + QString::fromUtf8(addresses::support_qq)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.name);
        // The window's record of opened addresses is cleared before each label.
        opened.clear();
        AnsweredBoxes boxes;
        auto* label = named(c.label);
        // The right button does nothing; the left one acts on the way down, before any release.
        QTest::mousePress(label, Qt::RightButton, {}, QPoint(5, 5));
        QTest::mouseRelease(label, Qt::RightButton, {}, QPoint(5, 5));
        // A right press and release neither opens anything nor asks anything.
        EXPECT_TRUE(opened.empty());
        EXPECT_TRUE(boxes.asked().empty());
        // The checks follow the press with no release in between, so the label must act on the way
        // down.
        QTest::mousePress(label, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_EQ(opened, c.opened);
        std::vector<QString> messages;
        for (const auto& request : boxes.asked()) messages.push_back(utf8(request.text));
        EXPECT_EQ(messages, c.messages);
        // The release ends each case with no button held for the next label.
        QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(5, 5));
    }
}

TEST_F(AccountPage, CopyLinkPutsTheLinkBoxOnTheClipboard) {
    // Filled first, so the empty result shows the copy overwrote it rather than leaving it alone.
    gui::set_clipboard_text("something before");
    // Before any login the box is empty, and so is the clipboard afterwards.
    QTest::mouseClick(named(gui::controls::copy_promotion_button), Qt::LeftButton);
    EXPECT_EQ(gui::clipboard_text(), "");

    named(gui::controls::promotion_box)
        ->setText(QStringLiteral("http://bbs.xinghe.example/?fromuid=42&来源=推广"));
    QTest::mouseClick(named(gui::controls::copy_promotion_button), Qt::LeftButton);
    // The clipboard gets the box text in GBK bytes, so the copy converts the box text before
    // putting it there.
    EXPECT_EQ(gui::clipboard_text(), gbk("http://bbs.xinghe.example/?fromuid=42&来源=推广"));
}

}  // namespace
