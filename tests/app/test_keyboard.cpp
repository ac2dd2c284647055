// The main window without the mouse: Enter in the boxes, Ctrl+1..5, Ctrl+F, Tab's order.

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include "app/controls.h"
#include "app/main_window.h"
#include "config/addresses.h"
#include "gui/shell.h"
#include "player/browser_pane.h"
#include "player/panes.h"
#include "tests/app/gui_support.h"

namespace {

using gui_test::wait_until;

class KeyboardTest : public testing::Test {
  public:
    void SetUp() override {
        gui::set_address_opener([](const text::Text&) { return true; });
        window = std::make_unique<app::MainWindow>();
        app::set_main_window(window.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override {
        app::set_main_window(nullptr);
        gui::set_address_opener(nullptr);
    }

    template <class T = QWidget>
    T* named(const char* name) const {
        return window->findChild<T*>(QString::fromUtf8(name));
    }
    QString address_of(const char* pane) const { return named<player::BrowserPane>(pane)->address(); }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window.get(), key, modifiers);
    }

    std::unique_ptr<app::MainWindow> window;
};

TEST_F(KeyboardTest, EnterInALinkBoxPlaysAsItsButtonDoes) {
    struct Case {
        int page;
        const char* box;
        const char* pane;
        QString address;
    };
    const std::vector<Case> cases = {
        {0, "编辑框2", "超文本浏览框2",
         QString(addresses::cloud_player_origin) + "//uc_client/model/api.php?url=magnet:?xt=urn:btih:A"},
        {3, "编辑框_高清影库", "高清影库浏览框",
         QString(addresses::hd_player_origin) + "/api/play.jsp?url=http%3A%2F%2Fv.example%2Fp.html"},
    };
    const QString typed[] = {"magnet:?xt=urn:btih:A", "http://v.example/p.html"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.box);
        app::set_current_page(c.page);
        auto* box = named<QLineEdit>(c.box);
        box->setText(typed[i]);
        box->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(address_of(c.pane), c.address);
    }
}

TEST_F(KeyboardTest, CtrlDigitsChooseThePagesAsThePictureButtonsDoAndCtrlTabDoesNot) {
    for (int page = 4; page >= 0; --page) {
        SCOPED_TRACE(page);
        key(static_cast<Qt::Key>(Qt::Key_1 + page), Qt::ControlModifier);
        EXPECT_EQ(window->pages()->currentIndex(), page);
    }
    // Ctrl+3 loads the live-TV page, as its button does.
    EXPECT_EQ(address_of("电视直播浏览框"), QString::fromStdString(player::live_tv_address()));

    app::set_current_page(1);
    named<QLineEdit>("编辑框_种子关键字")->setFocus();
    for (const Qt::Key tab_key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_PageDown, Qt::Key_PageUp}) {
        key(tab_key, Qt::ControlModifier);
        EXPECT_EQ(window->pages()->currentIndex(), 1);
    }
}

TEST_F(KeyboardTest, CtrlFGoesToTheKeywordWithItsTextSelected) {
    app::set_current_page(0);
    named<QLineEdit>("编辑框2")->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    auto* keyword = named<QLineEdit>("编辑框_种子关键字");
    EXPECT_EQ(window->pages()->currentIndex(), 1);
    EXPECT_TRUE(wait_until([&] { return keyword->hasFocus(); }));
    EXPECT_EQ(keyword->selectedText(), keyword->text());
}

TEST_F(KeyboardTest, TabFollowsEachPagesReadingOrder) {
    struct Case {
        int page;
        std::vector<const char*> order;
    };
    const std::vector<Case> cases = {
        {0, {"编辑框2", "按钮2", "按钮3"}},
        {1,
         {"编辑框_种子关键字", "组合框1", "种子搜索按钮", "超级列表框1", "种子搜索加载更多按钮",
          "编辑框_筛选"}},
        {3, {"编辑框_高清影库", "高清影库播放按钮", "高清影库关闭按钮"}},
        {4, {"编辑框3", "编辑框1", "按钮_论坛登录", "编辑框4", "按钮4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        app::set_current_page(c.page);
        named(c.order.front())->setFocus(Qt::TabFocusReason);
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            key(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // A combo box's focus sits in its edit.
            while (focus != nullptr && focus->objectName().isEmpty()) focus = focus->parentWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->objectName(), QString::fromUtf8(c.order[i]));
        }
    }
}

}  // namespace
