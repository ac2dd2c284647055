// Watching in the player panes: a film starts when the program was told to play, and a page
// goes full screen only after the user's gesture in it, in a window of its own, from which
// every way out brings the view back to its pane with the main window untouched.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QScreen>
#include <QTabWidget>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "core/files.h"
#include "gui/controls.h"
#include "player/browser_pane.h"
#include "player/panes.h"
#include "tests/support/gui_support.h"
#include "tests/support/http_server.h"

namespace {

using gui_test::wait_until;

std::string demo_film() {
    std::vector<unsigned char> bytes;
    core::read_whole_file(XINGHE_BUILD_DIR "/demo-film.webm", bytes);
    return std::string(bytes.begin(), bytes.end());
}

// A player page that wants the screen: it asks for full screen on its own at once and on
// timers, swallows every key, and asks again whenever it is out. Only a click on its button is
// a gesture. The film starts from a script, with no click at all.
const char* const player_page =
    "<body style='margin:0;background:#000'>"
    "<button id='full' style='display:block;width:400px;height:150px'>full</button>"
    "<video id='v' src='/film.webm' loop style='width:320px;height:180px'></video>"
    "<script>"
    "window.refused = 0; window.started = '';"
    "const ask = () => document.documentElement.requestFullscreen().catch(() => { window.refused++; });"
    "document.getElementById('full').addEventListener('click', ask);"
    "ask(); setTimeout(ask, 0); setTimeout(ask, 200);"
    "document.addEventListener('keydown', e => { e.preventDefault(); e.stopPropagation(); }, true);"
    "document.addEventListener('fullscreenchange', () => { if (!document.fullscreenElement) ask(); });"
    "document.getElementById('v').play().then(() => { window.started = 'playing'; },"
    "                                         e => { window.started = e.name; });"
    "</script></body>";

class WatchingTest : public gui_test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        server.on("/film.webm", [film = test_support::range_file(demo_film())](const auto& request) {
            test_support::Reply reply = film(request);
            reply.header("Content-Type", "video/webm");
            return reply;
        });
        server.on("/player", test_support::page(player_page));
        window->show();
        ASSERT_TRUE(wait_until([this] { return pane(gui::controls::cloud_player)->view() != nullptr; }));
        ASSERT_FALSE(demo_film().empty()) << "the build made no demo-film.webm";
    }
    player::BrowserPane* pane(gui::Control<QWidget> name) const { return gui_test::pane(window.get(), name); }

    // `target` shows the player page, as the program's own navigations send a pane.
    void load(player::BrowserPane* target) {
        target->navigate(QString::fromStdString(server.url("/player")));
        bool loaded = false;
        auto connection =
            QObject::connect(target->view(), &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        ASSERT_TRUE(wait_until([&] { return loaded; }));
        QObject::disconnect(connection);
    }
    QVariant value_of(player::BrowserPane* target, const QString& script) {
        QVariant result;
        bool answered = false;
        target->view()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            answered = true;
        });
        EXPECT_TRUE(wait_until([&] { return answered; }));
        return result;
    }
    // Visible windows of ours other than the main window.
    int other_windows() const {
        int count = 0;
        for (QWidget* top : QApplication::topLevelWidgets())
            count +=
                top->isVisible() && top != window.get() && top->objectName() == QStringLiteral("全屏播放");
        return count;
    }

    test_support::HttpServer server;
};

TEST_F(WatchingTest, PlayerPanesStartTheFilmWithoutAClickInThePageTheDownloadViewDoesNot) {
    struct Case {
        int page;  // shown while the pane plays, as the program shows it; -1: none
        gui::Control<QWidget> pane;
        const char* started;
    };
    const Case cases[] = {
        {0, gui::controls::cloud_player, "playing"},
        {3, gui::controls::hd_view, "playing"},
        {2, gui::controls::live_tv_view, "playing"},
        {-1, gui::controls::download_view, "NotAllowedError"},  // the search page's hidden view
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pane.name);
        if (c.page >= 0) window->pages()->setCurrentIndex(c.page);
        player::BrowserPane* target = pane(c.pane);
        load(target);
        ASSERT_TRUE(wait_until([&] { return !value_of(target, "window.started").toString().isEmpty(); }));
        EXPECT_EQ(value_of(target, "window.started").toString().toStdString(), c.started);
        if (std::string(c.started) != "playing") continue;
        // The film runs: its clock moves on, nobody having clicked in the page.
        EXPECT_TRUE(wait_until([&] { return value_of(target, "v.currentTime").toDouble() > 1.0; }));
        target->navigate(QString::fromUtf8(player::blank_page_path()));
    }
}

TEST_F(WatchingTest, FullScreenOnlyAfterAGestureAndEveryWayOutBringsThePaneBack) {
    player::BrowserPane* cloud = pane(gui::controls::cloud_player);
    const QRect main_window = window->geometry();
    const QRect screen = window->screen()->geometry();
    auto enter = [&] {
        ASSERT_TRUE(wait_until([&] {
            QTest::mouseClick(cloud->view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 50));
            return wait_until([&] { return cloud->full_screen(); }, 500);
        }));
        QWidget* shown_in = cloud->view()->window();
        EXPECT_NE(shown_in, window.get());
        EXPECT_TRUE(shown_in->isFullScreen());
        EXPECT_EQ(shown_in->geometry(), screen);
        EXPECT_EQ(other_windows(), 1);
        EXPECT_TRUE(value_of(cloud, "document.fullscreenElement !== null").toBool());
        EXPECT_EQ(window->geometry(), main_window);
        EXPECT_TRUE(window->isVisible());
    };
    auto back_in_pane = [&] {
        ASSERT_TRUE(wait_until([&] { return !cloud->full_screen(); }));
        gui_test::settle();
        EXPECT_EQ(cloud->view()->parentWidget(), cloud);
        EXPECT_EQ(cloud->view()->geometry(), cloud->rect());
        EXPECT_TRUE(cloud->view()->isVisible());
        EXPECT_EQ(other_windows(), 0);
        EXPECT_EQ(window->geometry(), main_window);
    };

    load(cloud);
    // Asked for on its own, at load, on timers and from outside a gesture: nothing.
    ASSERT_TRUE(wait_until([&] { return value_of(cloud, "window.refused").toInt() >= 3; }));
    value_of(cloud, "ask(); 0");
    ASSERT_TRUE(wait_until([&] { return value_of(cloud, "window.refused").toInt() >= 4; }));
    EXPECT_FALSE(cloud->full_screen());
    EXPECT_EQ(other_windows(), 0);

    struct Way {
        const char* name;
        std::function<void()> leave;
        bool page_stays;  // the page is still shown after it, told it left full screen
    };
    const Way ways[] = {
        // Esc goes to the window's shortcut, never to the page that swallows keys.
        {"Esc", [&] { QTest::keyClick(cloud->view()->focusProxy(), Qt::Key_Escape); }, true},
        {"the page's own exit", [&] { value_of(cloud, "document.exitFullscreen(); 0"); }, true},
        {"the window manager's close", [&] { cloud->view()->window()->close(); }, true},
        {"关闭云点播", [&] { QTest::mouseClick(named(gui::controls::cloud_close_button), Qt::LeftButton); },
         false},
        {"播放", [&] { QTest::mouseClick(named(gui::controls::cloud_play_button), Qt::LeftButton); }, false},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_NO_FATAL_FAILURE(enter());
        const int refused = value_of(cloud, "window.refused").toInt();
        way.leave();
        ASSERT_NO_FATAL_FAILURE(back_in_pane());
        if (way.page_stays) {
            EXPECT_TRUE(
                wait_until([&] { return value_of(cloud, "document.fullscreenElement === null").toBool(); }));
            // Its asking again on the way out is no gesture.
            EXPECT_TRUE(wait_until([&] { return value_of(cloud, "window.refused").toInt() > refused; }));
            EXPECT_FALSE(cloud->full_screen());
        } else {
            load(cloud);
        }
    }
}

}  // namespace
