// The main window as a user meets it: its controls by name, the pages, the exit question,
// the tray menu and the tray.

#include <memory>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeView>

#include "app/controls.h"
#include "app/layout.h"
#include "app/main_window.h"
#include "app/tray.h"
#include "app/widgets.h"
#include "config/addresses.h"
#include "gui/controls.h"
#include "gui/shell.h"
#include "player/browser_pane.h"
#include "player/panes.h"
#include "tests/support/gui_support.h"

namespace {

using gui::MessageAnswer;
using gui_test::AnsweredBoxes;
using gui_test::settle;
using gui_test::wait_until;

// Each test gets a fresh window from WindowTest and a spy on window_destroyed, made after the
// window so it counts only this window's end.
class MainWindowTest : public gui_test::WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        destroyed = std::make_unique<QSignalSpy>(window.get(), &app::MainWindow::window_destroyed);
    }
    void TearDown() override {
        // Clears the tray-availability hook that some tests install, so it cannot reach later
        // tests.
        app::set_tray_availability(nullptr);
        WindowTest::TearDown();
    }
    // A control as the layout table names it, for the tests that walk the table.
    QWidget* by_design_name(const char* name) const {
        return window->findChild<QWidget*>(QString::fromUtf8(name));
    }
    void press(gui::Control<QLabel> label) {
        // Only a press is sent, at (5, 5) inside the label, so the effect a test then checks must
        // come from the press alone.
        QTest::mousePress(named(label), Qt::LeftButton, {}, QPoint(5, 5));
    }
    QAction* menu_item(QMenu* menu, const char* text) const {
        // Looks the action up by object name, which must therefore equal the menu text. The result
        // is null when no child has that name.
        return menu->findChild<QAction*>(QString::fromUtf8(text));
    }

    std::unique_ptr<QSignalSpy> destroyed;
};

// Maps each layout kind to the class name the built widget must report through its meta-object.
// Edit and password boxes share QLineEdit, and a picture box is a plain QWidget.
const char* class_of(app::Kind kind) {
    switch (kind) {
        case app::Kind::tab_control:
            return "QTabWidget";
        case app::Kind::picture_button:
            return "app::PictureButton";
        case app::Kind::transparent_label:
            return "app::PressLabel";
        case app::Kind::label:
            return "app::TextLabel";
        case app::Kind::edit_box:
        case app::Kind::password_box:
            return "QLineEdit";
        case app::Kind::button:
            return "QPushButton";
        case app::Kind::picture_box:
            return "QWidget";
        case app::Kind::group_box:
            return "QGroupBox";
        case app::Kind::combo_box:
            return "QComboBox";
        case app::Kind::list_view:
            return "QTreeView";
        case app::Kind::browser_view:
            return "player::BrowserPane";
        case app::Kind::check_box:
            return "QCheckBox";
    }
    return "";
}

TEST_F(MainWindowTest, EveryRowOfTheLayoutIsBuiltAsWritten) {
    auto* pages = named(gui::controls::pages);
    ASSERT_NE(pages, nullptr);
    // Every row of the layout table is checked against the built widget: class, geometry, parent,
    // hidden and enabled state, cursor, font, colour and text.
    for (const app::ControlRow& row : app::main_window_layout()) {
        SCOPED_TRACE(row.name);
        QWidget* widget = by_design_name(row.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), class_of(row.kind));
        EXPECT_EQ(widget->geometry(), QRect(row.x, row.y, row.width, row.height));

        QWidget* expected_parent = window.get();
        // The parent is settled in order: the window by default, then the page the row names, then
        // a named container, which wins when both are set.
        if (row.parent.page >= 0) expected_parent = pages->widget(row.parent.page);
        if (row.parent.container != nullptr) expected_parent = by_design_name(row.parent.container);
        EXPECT_EQ(widget->parentWidget(), expected_parent);

        // state is a bit set, so hidden and disabled are read independently and a row may be both.
        EXPECT_EQ(widget->isHidden(), (row.state & app::hidden) != 0);
        EXPECT_EQ(widget->isEnabled(), (row.state & app::disabled) == 0);
        if (row.state & app::hand_cursor) {
            EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
        }
        // A pixel size of zero or less leaves the font unchecked, and a negative colour leaves the
        // palette unchecked.
        if (row.look.pixel_size > 0) {
            EXPECT_EQ(widget->font().pixelSize(), row.look.pixel_size);
            EXPECT_EQ(widget->font().bold(), row.look.bold);
        }
        if (row.look.colour >= 0) {
            // Only the low 24 RGB bits are compared, so alpha plays no part. For example,
            // 0xFF336699 matches colour 0x336699.
            EXPECT_EQ(widget->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF,
                      static_cast<QRgb>(row.look.colour));
        }
        // Table texts use CRLF while the widgets hold LF, so line breaks are changed before
        // comparing. Only line edits, labels and push buttons have their text checked.
        const QString text = QString::fromUtf8(row.text).replace("\r\n", "\n");
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->text(), text);
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), text);
        }
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), text);
        }
    }
}

// The names the program addresses (gui/controls.h) against the layout table, so a name misspelt
// in either shows here.
TEST_F(MainWindowTest, ControlsAddressedByNameExistWithTheirKindAndPage) {
    struct Expected {
        gui::ControlName name;
        const char* class_name;
        int page;  // -1: on the window itself
    };
    const Expected controls[] = {
        {gui::controls::version_label, "app::PressLabel", -1},
        {gui::controls::pages, "QTabWidget", -1},
        {gui::controls::cloud_link_box, "QLineEdit", 0},
        {gui::controls::cloud_player, "player::BrowserPane", 0},
        {gui::controls::keyword_box, "QLineEdit", 1},
        {gui::controls::engine_combo, "QComboBox", 1},
        {gui::controls::search_button, "QPushButton", 1},
        {gui::controls::result_list, "QTreeView", 1},
        {gui::controls::loading_text, "app::TextLabel", 1},
        {gui::controls::loading_picture, "QWidget", 1},
        {gui::controls::status_line, "app::TextLabel", 1},
        {gui::controls::load_more_button, "QPushButton", 1},
        {gui::controls::download_view, "player::BrowserPane", 1},
        {gui::controls::live_tv_view, "player::BrowserPane", 2},
        {gui::controls::hd_view, "player::BrowserPane", 3},
        {gui::controls::hd_link_box, "QLineEdit", 3},
        {gui::controls::account_box, "QLineEdit", 4},
        {gui::controls::password_box, "QLineEdit", 4},
        {gui::controls::login_button, "QPushButton", 4},
        {gui::controls::account_panel, "QWidget", 4},
        {gui::controls::user_id_label, "app::PressLabel", 4},
        {gui::controls::user_group_label, "app::PressLabel", 4},
        {gui::controls::credit_label, "app::PressLabel", 4},
        {gui::controls::promotion_box, "QLineEdit", 4},
        {gui::controls::copy_promotion_button, "QPushButton", 4},
        {gui::controls::register_label, "app::PressLabel", 4},
        {gui::controls::password_help_label, "app::PressLabel", 4},
        {gui::controls::points_label, "app::PressLabel", 4},
    };
    auto* pages = named(gui::controls::pages);
    for (const Expected& expected : controls) {
        SCOPED_TRACE(expected.name.name);
        QWidget* widget = by_design_name(expected.name.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_STREQ(widget->metaObject()->className(), expected.class_name);
        QWidget* page = nullptr;
        // Climbs parents until one is a tab page. A control inside a container still counts as on
        // that page, and one that never meets a page counts as on the window (-1).
        for (QWidget* up = widget->parentWidget(); up != nullptr && page == nullptr;
             up = up->parentWidget()) {
            if (pages->indexOf(up) >= 0) page = up;
        }
        EXPECT_EQ(page == nullptr ? -1 : pages->indexOf(page), expected.page);
    }
}

TEST_F(MainWindowTest, WindowFramePagesAndInitialContents) {
    EXPECT_EQ(window->size(), QSize(960, 622));
    // Equal minimum and maximum sizes are what fix the window's size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());  // not resizable
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("星河影舱"));

    auto* pages = named(gui::controls::pages);
    EXPECT_EQ(pages->count(), 5);
    EXPECT_EQ(pages->currentIndex(), 0);
    // With the tab bar hidden, pages change only through the window's own buttons, shortcuts and
    // calls.
    EXPECT_TRUE(pages->tabBar()->isHidden());

    EXPECT_EQ(named(gui::controls::version_label)->text(), "v3.3.6");
    EXPECT_EQ(named(gui::controls::forum_label)->text(), QStringLiteral("论坛:") + addresses::forum_host);
    EXPECT_EQ(named(gui::controls::promotion_note)->text(),
              QStringLiteral("如果您的朋友通过下面任意一个链接访问站点，您将获得积分奖励 云币+1 \n"
                             "如果您的朋友不但访问并且注册成为会员，您将再获得积分奖励 云币+2 "));

    auto* engines = named(gui::controls::engine_combo);
    EXPECT_TRUE(engines->isEditable());
    ASSERT_EQ(engines->count(), 4);
    EXPECT_EQ(engines->itemText(0), QStringLiteral("BTDIGG搜索(推荐)"));
    EXPECT_EQ(engines->itemText(1), QStringLiteral("ed2k搜索(可用)"));
    EXPECT_EQ(engines->itemText(2), QStringLiteral("番号搜索(可用)"));
    EXPECT_EQ(engines->itemText(3), QStringLiteral("BTSP搜索(推荐)"));
    EXPECT_EQ(engines->currentIndex(), 3);

    auto* list = named(gui::controls::result_list);
    ASSERT_EQ(list->model()->columnCount(), 4);
    const QStringList headers = {"ID", QStringLiteral("种子名称"), QStringLiteral("种子连接"),
                                 QStringLiteral("种子大小")};
    // A width of 0 marks a column that must be hidden. The other columns must have exactly the
    // width given.
    const int widths[] = {30, 535, 0, 70};
    for (int column = 0; column < 4; ++column) {
        EXPECT_EQ(list->model()->headerData(column, Qt::Horizontal).toString(), headers[column]);
        EXPECT_EQ(list->isColumnHidden(column), widths[column] == 0);
        if (widths[column] > 0) {
            EXPECT_EQ(list->columnWidth(column), widths[column]);
        }
    }

    auto* password = named(gui::controls::password_box);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(password->text().isEmpty());
    password->setText("abc");
    // The display text masks each typed character, so three typed give three asterisks.
    EXPECT_EQ(password->displayText(), "***");
}

TEST_F(MainWindowTest, PopupMenusHoldTheirItemsInOrder) {
    auto texts_of = [](QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions()) texts << action->text();
        return texts;
    };
    ASSERT_NE(named(gui::controls::result_menu), nullptr);
    ASSERT_NE(named(gui::controls::tray_menu), nullptr);
    EXPECT_EQ(texts_of(window->result_menu()),
              QStringList({"在线播放", "VIP播放", "复制链接", "迅雷下载", "欢迎捐赠"}));
    EXPECT_EQ(texts_of(window->tray_menu()), QStringList({"官方论坛", "退出软件"}));

    menu_item(window->result_menu(), "欢迎捐赠")->trigger();
    menu_item(window->tray_menu(), "官方论坛")->trigger();
    // The fixture's `opened` must hold both addresses in trigger order: the donate item's, then
    // the forum's.
    EXPECT_EQ(opened, (std::vector<text::Text>{addresses::donate_url, addresses::forum_base}));

    // Without a web browser on the desktop, the user hears of it.
    gui::set_address_opener([](const text::Text&) { return false; });
    AnsweredBoxes boxes;
    menu_item(window->result_menu(), "欢迎捐赠")->trigger();
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(gui_test::utf8(boxes.asked()[0].text), QStringLiteral("无法打开浏览器"));
}

TEST_F(MainWindowTest, NavigationButtonsSelectTheirPage) {
    window->show();
    auto* pages = named(gui::controls::pages);
    // Every page is visited, and page 0 is clicked twice, so clicking the button of the page
    // already shown must keep it checked.
    for (int page : {1, 4, 3, 2, 0, 0}) {
        auto* button = named(gui::controls::page_buttons[page]);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(pages->currentIndex(), page);
        EXPECT_TRUE(button->isChecked());  // drawn highlighted while its page is shown
    }
    // A page chosen elsewhere (a result played from the list) lights its button as well.
    app::set_current_page(1);
    EXPECT_TRUE(named(gui::controls::nav_search)->isChecked());
}

TEST_F(MainWindowTest, LiveTvLoadsAfreshOnEveryClickOfItsButton) {
    window->show();
    auto* tv = gui_test::pane(window.get(), gui::controls::live_tv_view);
    EXPECT_TRUE(tv->address().isEmpty());  // starts empty
    // Two rounds show that each click loads the live-TV address again after the close button left
    // the blank page.
    for (int click = 0; click < 2; ++click) {
        QTest::mouseClick(named(gui::controls::nav_live_tv), Qt::LeftButton);
        EXPECT_EQ(tv->address(), QString::fromUtf8(player::live_tv_address()));
        QTest::mouseClick(named(gui::controls::live_tv_close_button), Qt::LeftButton);
        EXPECT_EQ(tv->address(), QString::fromUtf8(player::blank_page_path()));
    }
}

TEST_F(MainWindowTest, ExitQuestionCancelChangesNothing) {
    // The close label and a desktop close request must raise the same question and be cancelled
    // the same way.
    for (const bool from_desktop : {false, true}) {
        SCOPED_TRACE(from_desktop ? "a close request from the desktop" : "the close label");
        window->show();
        app::set_current_page(3);
        named(gui::controls::hd_link_box)->setText("typed");
        // Cancel is the answer. Afterwards nothing may have changed: the window is not destroyed,
        // it stays shown, page 3 is still current and the typed text is kept.
        AnsweredBoxes boxes(MessageAnswer::cancel);
        if (from_desktop) {
            window->close();
        } else {
            press(gui::controls::close_label);
        }
        // settle lets queued events run, so a destruction queued by the answer would already be
        // counted.
        settle();

        ASSERT_EQ(boxes.asked().size(), 1u);
        const gui::MessageRequest question = boxes.asked()[0];
        EXPECT_EQ(gui_test::utf8(question.text), QStringLiteral("     是否退出星河影舱"));
        EXPECT_EQ(gui_test::utf8(question.title), QStringLiteral("信息："));
        EXPECT_EQ(question.buttons, gui::MessageButtons::ok_cancel);
        EXPECT_EQ(question.icon, gui::MessageIcon::none);

        EXPECT_EQ(destroyed->count(), 0);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(app::current_page(), 3);
        EXPECT_EQ(named(gui::controls::hd_link_box)->text(), "typed");
    }
}

TEST_F(MainWindowTest, TheWindowIsCentredWhereItFitsAndKeepsItsTopEdgeOnScreenWhereItDoesNot) {
    // The offscreen screen is smaller than the window; a window that fits is centred.
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const bool fits = area.width() >= window->width() && area.height() >= window->height();
    if (fits) {
        EXPECT_EQ(window->geometry().center(), area.center());
    } else {
        EXPECT_EQ(window->pos(), area.topLeft());
    }
    // Either way, the top-left corner must lie inside the available area.
    EXPECT_GE(window->x(), area.x());
    EXPECT_GE(window->y(), area.y());
}

TEST_F(MainWindowTest, WaysOutDestroyTheWindowOnce) {
    struct Case {
        const char* name;
        // act takes the fixture because each case works on the fresh window made below. questions
        // is how many message boxes that way out may ask.
        std::function<void(MainWindowTest&)> act;
        size_t questions;
    };
    const Case cases[] = {
        {"OK in the exit question", [](MainWindowTest& t) { t.press(gui::controls::close_label); }, 1},
        {"退出软件 from the tray menu",
         [](MainWindowTest& t) { t.menu_item(t.window->tray_menu(), "退出软件")->trigger(); }, 0},
        {"OK in the question a close request from the desktop asks",
         [](MainWindowTest& t) { t.window->close(); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Running TearDown and SetUp by hand gives each case its own window and spy, since all
        // cases share one test.
        TearDown();
        SetUp();
        window->show();
        AnsweredBoxes boxes(MessageAnswer::ok);
        c.act(*this);
        EXPECT_EQ(destroyed->count(), 0);  // queued: the asking handler ends first
        // wait_until runs the event loop until the queued destruction arrives. settle then drains
        // further events, so a second destruction would raise the count past 1.
        ASSERT_TRUE(wait_until([&] { return destroyed->count() > 0; }));
        settle();
        EXPECT_EQ(destroyed->count(), 1);
        EXPECT_EQ(boxes.asked().size(), c.questions);
        EXPECT_TRUE(window->is_destroyed());
        EXPECT_FALSE(window->isVisible());
    }
}

TEST_F(MainWindowTest, MinimizingHidesIntoTheTrayAndALeftClickRestores) {
    // Reports a system tray as present, so minimizing goes to the tray.
    app::set_tray_availability([] { return true; });
    window->show();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 0) {
            press(gui::controls::minimize_label);
        } else {
            window->showMinimized();  // the taskbar's way
        }
        ASSERT_TRUE(wait_until([&] { return window->isHidden(); }));
        EXPECT_EQ(window->window_state(), 2);
        QSystemTrayIcon* tray = window->tray_icon();
        ASSERT_NE(tray, nullptr);
        EXPECT_EQ(tray->toolTip(), QStringLiteral("星河影舱"));
        EXPECT_EQ(tray->contextMenu(), window->tray_menu());            // a right click opens 菜单设置
        EXPECT_EQ(window->findChildren<QSystemTrayIcon*>().size(), 1);  // one icon, never two

        // A Context activation (a right click) must leave the window hidden; only Trigger (a left
        // click) restores it.
        emit tray->activated(QSystemTrayIcon::Context);
        settle();
        EXPECT_TRUE(window->isHidden());
        emit tray->activated(QSystemTrayIcon::Trigger);
        settle();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->window_state(), 0);
    }
    // "退出软件" while the window is in the tray ends without a question, and takes the icon.
    press(gui::controls::minimize_label);
    // Quitting from the tray menu while the window is hidden must end it with no question asked.
    ASSERT_TRUE(wait_until([&] { return window->isHidden(); }));
    AnsweredBoxes boxes;
    menu_item(window->tray_menu(), "退出软件")->trigger();
    ASSERT_TRUE(wait_until([&] { return destroyed->count() == 1; }));
    EXPECT_TRUE(boxes.asked().empty());
    // Once the window is gone its tray icon is removed, so tray_icon() reads null.
    EXPECT_EQ(window->tray_icon(), nullptr);
}

TEST_F(MainWindowTest, WithoutATrayMinimizingLeavesTheWindowInTheTaskbar) {
    // With no tray available, minimizing must leave the window in the taskbar and create no icon.
    // Setting state 0 then restores it.
    app::set_tray_availability([] { return false; });
    window->show();
    press(gui::controls::minimize_label);
    settle();
    EXPECT_EQ(window->window_state(), 2);
    EXPECT_FALSE(window->isHidden());  // still there to be got back
    EXPECT_EQ(window->tray_icon(), nullptr);
    window->set_window_state(0);
    EXPECT_EQ(window->window_state(), 0);
}

TEST_F(MainWindowTest, DraggingTheStripMovesTheWindowButNotThePages) {
    window->show();
    const QPoint start = window->pos();
    // The press at (600, 30) starts a drag, and the window must move by exactly the drag's (40,
    // 20).
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(600, 30));
    QTest::mouseMove(window.get(), QPoint(640, 50));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(640, 50));
    EXPECT_EQ(window->pos(), start + QPoint(40, 20));

    const QPoint moved = window->pos();
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(600, 300));  // on the tab control
    QTest::mouseMove(window.get(), QPoint(650, 350));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(650, 350));
    // A drag that starts on the tab control must leave the window where it was.
    EXPECT_EQ(window->pos(), moved);
}

}  // namespace
