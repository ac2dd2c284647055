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
#include "gui/controls.h"
#include "gui/shell.h"
#include "player/browser_pane.h"
#include "player/panes.h"
#include "tests/support/gui_support.h"

namespace {

using gui_test::wait_until;

// Each test starts with the window shown and active, because key() sends its keys to
// QApplication::focusWidget(), which is null while no window of the application is active.
class KeyboardTest : public gui_test::WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    QString address_of(gui::Control<QWidget> pane) const {
        return gui_test::pane(window.get(), pane)->address();
    }
    // Sends the key where a user's keystroke would land: the focused widget, or the window itself
    // when nothing has focus.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus != nullptr ? focus : window.get(), key, modifiers);
    }
};

TEST_F(KeyboardTest, EnterInALinkBoxPlaysAsItsButtonDoes) {
    struct Case {
        int page;
        gui::Control<QLineEdit> box;
        gui::Control<QWidget> pane;
        QString address;
    };
    const std::vector<Case> cases = {
        {0, gui::controls::cloud_link_box, gui::controls::cloud_player,
         QString(addresses::cloud_player_origin) + "//uc_client/model/api.php?url=magnet:?xt=urn:btih:A"},
        {3, gui::controls::hd_link_box, gui::controls::hd_view,
         QString(addresses::hd_player_origin) + "/api/play.jsp?url=http%3A%2F%2Fv.example%2Fp.html"},
    };
    // typed[i] is what the user enters for cases[i]. The HD link must arrive percent-encoded in
    // the url parameter, while the magnet link is appended as typed.
    const QString typed[] = {"magnet:?xt=urn:btih:A", "http://v.example/p.html"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.box.name);
        // The page is chosen first so its box is shown and can take the focus.
        app::set_current_page(c.page);
        auto* box = named(c.box);
        box->setText(typed[i]);
        box->setFocus();
        key(Qt::Key_Return);
        EXPECT_EQ(address_of(c.pane), c.address);
    }
}

TEST_F(KeyboardTest, CtrlDigitsChooseThePagesAsThePictureButtonsDoAndCtrlTabDoesNot) {
    // Counting down from page 4 means every shortcut changes the page, so a shortcut that did
    // nothing would show. Key_1 + 0 is Ctrl+1 for page 0, and Key_1 + 4 is Ctrl+5 for page 4.
    for (int page = 4; page >= 0; --page) {
        SCOPED_TRACE(page);
        key(static_cast<Qt::Key>(Qt::Key_1 + page), Qt::ControlModifier);
        EXPECT_EQ(window->pages()->currentIndex(), page);
    }
    // Ctrl+3 loads the live-TV page, as its button does.
    EXPECT_EQ(address_of(gui::controls::live_tv_view), QString::fromStdString(player::live_tv_address()));

    app::set_current_page(1);
    named(gui::controls::keyword_box)->setFocus();
    // These are the Ctrl chords a tab control may use to switch tabs. Each one must leave page 1
    // shown.
    for (const Qt::Key tab_key : {Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_PageDown, Qt::Key_PageUp}) {
        key(tab_key, Qt::ControlModifier);
        EXPECT_EQ(window->pages()->currentIndex(), 1);
    }
}

TEST_F(KeyboardTest, CtrlFGoesToTheKeywordWithItsTextSelected) {
    app::set_current_page(0);
    named(gui::controls::cloud_link_box)->setFocus();
    key(Qt::Key_F, Qt::ControlModifier);
    auto* keyword = named(gui::controls::keyword_box);
    EXPECT_EQ(window->pages()->currentIndex(), 1);
    // Focus is waited for rather than read at once, in case it moves after the key event returns.
    EXPECT_TRUE(wait_until([&] { return keyword->hasFocus(); }));
    // A selection equal to the whole text means the keyword is fully selected, ready to be typed
    // over.
    EXPECT_EQ(keyword->selectedText(), keyword->text());
}

TEST_F(KeyboardTest, TabFollowsEachPagesReadingOrder) {
    struct Case {
        int page;
        std::vector<gui::ControlName> order;
    };
    const std::vector<Case> cases = {
        {0,
         {gui::controls::cloud_link_box, gui::controls::cloud_play_button,
          gui::controls::cloud_close_button}},
        {1,
         {gui::controls::keyword_box, gui::controls::engine_combo, gui::controls::search_button,
          gui::controls::result_list, gui::controls::load_more_button, gui::controls::filter_box,
          gui::controls::hide_marked_box}},
        {3, {gui::controls::hd_link_box, gui::controls::hd_play_button, gui::controls::hd_close_button}},
        {4,
         {gui::controls::account_box, gui::controls::password_box, gui::controls::login_button,
          gui::controls::promotion_box, gui::controls::copy_promotion_button}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        app::set_current_page(c.page);
        // TabFocusReason enters the first control as a Tab press would. Each later Tab must then
        // land on the next name in order.
        window->findChild<QWidget*>(c.order.front().object_name())->setFocus(Qt::TabFocusReason);
        for (std::size_t i = 1; i < c.order.size(); ++i) {
            key(Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            // A combo box's focus sits in its edit.
            while (focus != nullptr && focus->objectName().isEmpty()) focus = focus->parentWidget();
            ASSERT_NE(focus, nullptr);
            EXPECT_EQ(focus->objectName(), c.order[i].object_name());
        }
    }
}

}  // namespace
