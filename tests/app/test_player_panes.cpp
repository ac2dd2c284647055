// The three player panes: the addresses their buttons build, closing to the blank page, and
// links the browser leaves to the desktop.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "app/controls.h"
#include "app/main_window.h"
#include "config/addresses.h"
#include "gui/controls.h"
#include "gui/shell.h"
#include "player/browser_pane.h"
#include "player/panes.h"
#include "tests/support/gui_support.h"
#include "tests/support/http_server.h"
#include "text/charset.h"

namespace {

using gui_test::wait_until;

class PlayerPaneTest : public gui_test::WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->show();
        // The cloud-playback pane gets its browser once the window has painted.
        ASSERT_TRUE(wait_until([this] { return pane(gui::controls::cloud_player)->view() != nullptr; }));
    }
    player::BrowserPane* pane(gui::Control<QWidget> name) const { return gui_test::pane(window.get(), name); }
    void type(gui::Control<QLineEdit> edit, const QString& text) {
        gui::find(window.get(), edit)->setText(text);
    }
    void click(gui::Control<QAbstractButton> button) {
        QTest::mouseClick(gui::find(window.get(), button), Qt::LeftButton);
    }

    // What the desktop was given so far: each hand-over runs on a worker of its own.
    std::vector<text::Text> handed_over() const { return opened_so_far(); }
};

TEST(PlayerAddresses, HdLibraryEncodesEveryByteButUnreservedOnesAndKeepsUnderscores) {
    struct Case {
        const char* page_utf8;
        const char* sent;
    };
    const Case cases[] = {
        {"a_b/c d~e", "a_b%2Fc%20d%7Ee"},
        {"http://v.example/p_1.html?x=1&y=2", "http%3A%2F%2Fv.example%2Fp_1.html%3Fx%3D1%26y%3D2"},
        {"中", "%D6%D0"},  // the GBK bytes, not UTF-8
        {"%5F", "%255F"},  // an escaped underscore typed by the user stays escaped
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page_utf8);
        EXPECT_EQ(player::hd_player_address(text::utf8_to_gbk(c.page_utf8)),
                  std::string(addresses::hd_player_origin) + "/api/play.jsp?url=" + c.sent);
    }
}

TEST(PlayerPaneStart, TheWindowPaintsBeforeTheCloudPaneStartsItsBrowser) {
    app::MainWindow window;
    auto* cloud = gui_test::pane(&window, gui::controls::cloud_player);
    bool painted_without_view = false;
    gui_test::on_first_paint(&window, [&] { painted_without_view = cloud->view() == nullptr; });
    window.show();
    EXPECT_EQ(cloud->view(), nullptr);
    ASSERT_TRUE(wait_until([&] { return cloud->view() != nullptr; }));
    EXPECT_TRUE(painted_without_view);
    EXPECT_EQ(cloud->address(), QString::fromUtf8(player::blank_page_path()));
    // The other panes wait for their first use.
    EXPECT_EQ(gui_test::pane(&window, gui::controls::hd_view)->view(), nullptr);
    EXPECT_EQ(gui_test::pane(&window, gui::controls::live_tv_view)->view(), nullptr);
}

TEST_F(PlayerPaneTest, CloudPlaybackSendsTheLinkBoxUnchangedAndClosesToTheBlankPage) {
    auto* cloud = pane(gui::controls::cloud_player);
    const QString blank = QString::fromUtf8(player::blank_page_path());
    EXPECT_EQ(cloud->address(), blank);  // where it starts
    const QString base = QString(addresses::cloud_player_origin) + "//uc_client/model/api.php?url=";

    // The untouched hint goes as it is, and so does a magnet link with its ? & and :.
    const QString hint =
        QString::fromUtf8("在此输入视频链接（thunder、ftp、http、ed2k、magnet）,然后播放即可！");
    click(gui::controls::cloud_play_button);
    EXPECT_EQ(cloud->address(), base + hint);

    const QString magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a b";
    type(gui::controls::cloud_link_box, magnet);
    click(gui::controls::cloud_play_button);
    EXPECT_EQ(cloud->address(), base + magnet);

    click(gui::controls::cloud_close_button);
    EXPECT_EQ(cloud->address(), blank);
    EXPECT_EQ(gui::find(window.get(), gui::controls::cloud_link_box)->text(),
              magnet);  // kept for playing again
    click(gui::controls::cloud_play_button);
    EXPECT_EQ(cloud->address(), base + magnet);
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(PlayerPaneTest, HdLibraryPlaysThroughItsPlayerAndCloses) {
    auto* hd = pane(gui::controls::hd_view);
    EXPECT_TRUE(hd->address().isEmpty());
    EXPECT_EQ(hd->view(), nullptr);  // no browser page until it is first used

    type(gui::controls::hd_link_box, "a_b/c d~e");
    click(gui::controls::hd_play_button);
    EXPECT_EQ(hd->address(), QString(addresses::hd_player_origin) + "/api/play.jsp?url=a_b%2Fc%20d%7Ee");
    EXPECT_NE(hd->view(), nullptr);

    click(gui::controls::hd_close_button);
    EXPECT_EQ(hd->address(), QString::fromUtf8(player::blank_page_path()));
    EXPECT_EQ(gui::find(window.get(), gui::controls::hd_link_box)->text(), "a_b/c d~e");
}

TEST_F(PlayerPaneTest, DownloadLinksGoToTheDesktopUnchangedWithoutABrowserPage) {
    auto* download = pane(gui::controls::download_view);
    const char* links[] = {"magnet:?xt=urn:btih:0123456789ABCDEF0123456789ABCDEF01234567",
                           "ed2k://|file|a.avi|123|ABC|", "thunder://QUFodHRwOi8vZXhhbXBsZS9aWg=="};
    for (const char* link : links) {
        download->navigate(QString::fromUtf8(link));
        ASSERT_TRUE(wait_until([] { return gui::hand_overs_running() == 0; }));
    }
    EXPECT_EQ(handed_over(), (std::vector<text::Text>{links[0], links[1], links[2]}));
    EXPECT_EQ(download->view(), nullptr);
}

TEST_F(PlayerPaneTest, ALinkFollowedInsideAPageGoesToTheDesktop) {
    auto* cloud = pane(gui::controls::cloud_player);
    ASSERT_NE(cloud->view(), nullptr);
    bool loaded = false;
    QObject::connect(cloud->view(), &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
    cloud->view()->setHtml(
        "<body style='margin:0'><a href='magnet:?xt=urn:btih:ABC&dn=x' "
        "style='display:block;width:400px;height:300px'>x</a></body>",
        QUrl("http://page.example/"));
    ASSERT_TRUE(wait_until([&] { return loaded; }));
    // A script alone may not start another program; the user's click does.
    cloud->view()->page()->runJavaScript("document.querySelector('a').click();");
    QTest::qWait(300);
    EXPECT_TRUE(handed_over().empty());
    ASSERT_TRUE(wait_until([&] {
        QTest::mouseClick(cloud->view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, 100));
        return wait_until([&] { return !handed_over().empty(); }, 500);
    }));
    EXPECT_EQ(handed_over()[0], "magnet:?xt=urn:btih:ABC&dn=x");
}

// A player page that tries everything a page could do to reach the desktop, served on
// loopback and shown in the cloud-playback pane.
class HostilePlayerPageTest : public PlayerPaneTest {
  protected:
    void SetUp() override {
        PlayerPaneTest::SetUp();
        const std::string block = "style='display:block;height:50px;margin:0'";
        server.on(
            "/hostile",
            test_support::page("<body style='margin:0'>"
                               "<a href='steam://clicked' " +
                               block +
                               ">steam</a>"
                               "<a href='/to-ssh' " +
                               block +
                               ">ssh</a>"
                               "<a href='magnet:?xt=urn:btih:ABC&dn=clicked' " +
                               block +
                               ">magnet</a>"
                               "<iframe src='/frame'></iframe>"
                               "<iframe src='/download' style='display:none'></iframe>"
                               "<script>"
                               "window.clicks = 0; window.geo = ''; window.notice = '';"
                               "document.addEventListener('mousedown', () => { window.clicks++; });"
                               "location.href = 'steam://script';"
                               "setTimeout(() => { location.href = 'magnet:?xt=urn:btih:ABC&dn=timer'; }, 0);"
                               "navigator.geolocation.getCurrentPosition(() => { window.geo = 'granted'; },"
                               "  e => { window.geo = 'refused ' + e.code; });"
                               "Notification.requestPermission().then(p => { window.notice = p; });"
                               "</script></body>"));
        server.on("/frame",
                  test_support::page("<script>top.location.href = 'magnet:?xt=urn:btih:ABC&dn=frame';"
                                     "location.href = 'steam://frame';</script>"));
        server.on("/to-ssh", [](const test_support::ReceivedRequest&) {
            test_support::Reply reply;
            reply.status = 302;
            reply.headers = {{"Location", "ssh://host.example/"}};
            return reply;
        });
        server.on("/download", [](const test_support::ReceivedRequest&) {
            test_support::Reply reply;
            reply.headers = {{"Content-Type", "application/octet-stream"},
                             {"Content-Disposition", "attachment; filename=x.sh"}};
            reply.body = "echo pwned\n";
            return reply;
        });
        server.on("/opened", test_support::page("<body style='margin:0'><a href='/second' target='_blank' "
                                                "style='display:block;height:300px'>x</a></body>"));
        server.on("/second", test_support::page("<body>second</body>"));
        // A click anywhere opens a window at window.next, and writes a script into it that
        // asks for /ping again and again.
        server.on("/opener", test_support::page(
                                 "<body style='margin:0'><div style='height:300px' onclick='opened()'></div>"
                                 "<script>"
                                 "window.clicks = 0; window.next = '';"
                                 "document.addEventListener('mousedown', () => { window.clicks++; });"
                                 "function opened() {"
                                 "  const w = window.open(window.next);"
                                 "  if (w && window.next === '') w.document.write('<script>setInterval(() => "
                                 "fetch(\"' + location.origin + '/ping\"), 50)<\\/script>');"
                                 "}"
                                 "</script></body>"));
        // Once clicked, it asks to stay whenever it is to be left.
        server.on("/stay",
                  test_support::page("<body style='margin:0;height:300px'><script>"
                                     "window.clicks = 0;"
                                     "document.addEventListener('mousedown', () => { window.clicks++; });"
                                     "window.addEventListener('beforeunload', e => {"
                                     "  e.preventDefault(); e.returnValue = 'stay'; });"
                                     "</script></body>"));

        QObject::connect(QWebEngineProfile::defaultProfile(), &QWebEngineProfile::downloadRequested, &guard,
                         [this](QWebEngineDownloadRequest* download) { downloads.push_back(download); });
        shown = pane(gui::controls::cloud_player);
        load(server.url("/hostile"));
    }

    void load(const std::string& address) {
        bool loaded = false;
        // The pane's view may come with this navigation; it reports the load later.
        shown->navigate(QString::fromStdString(address));
        auto connection =
            QObject::connect(shown->view(), &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        ASSERT_TRUE(wait_until([&] { return loaded; }));
        QObject::disconnect(connection);
    }
    // The value of a script in the page, once the page has answered.
    QVariant value_of(const QString& script) {
        QVariant result;
        bool answered = false;
        shown->view()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            answered = true;
        });
        EXPECT_TRUE(wait_until([&] { return answered; }));
        return result;
    }
    void click_at(int y) {
        QTest::mouseClick(shown->view()->focusProxy(), Qt::LeftButton, {}, QPoint(100, y));
    }
    // Clicks until the page has seen a press: the first ones may come before it takes input.
    void click_until_seen(int y) {
        const int before = value_of("window.clicks").toInt();
        ASSERT_TRUE(wait_until([&] {
            click_at(y);
            return wait_until([&] { return value_of("window.clicks").toInt() > before; }, 500);
        }));
    }
    QString path() const { return shown->view()->url().path(); }
    // The pages standing in for windows the page shown has opened.
    qsizetype windows() const { return shown->view()->page()->findChildren<QWebEnginePage*>().size(); }
    int count_of(const std::string& target) const {
        int count = 0;
        for (const auto& request : server.requests()) count += request.target == target;
        return count;
    }
    bool requested(const std::string& target) const {
        for (const auto& request : server.requests())
            if (request.target == target) return true;
        return false;
    }

    test_support::HttpServer server;
    QObject guard;
    std::vector<QPointer<QWebEngineDownloadRequest>> downloads;
    // The pane the page is shown in: the cloud-playback pane unless a test chooses another.
    player::BrowserPane* shown = nullptr;
};

TEST_F(HostilePlayerPageTest, OnlyTheClickedDownloadLinkLeavesThePane) {
    // Scripts, a timer and a frame asked for other programs on their own: nothing left.
    EXPECT_EQ(value_of("window.clicks").toInt(), 0);
    click_until_seen(25);  // steam://clicked: refused where the pane stands
    click_at(75);          // a link answered with a redirect to ssh:
    ASSERT_TRUE(wait_until([&] { return requested("/to-ssh"); }));
    click_at(125);  // magnet:, the user's own click
    ASSERT_TRUE(wait_until([&] { return !handed_over().empty(); }));
    gui_test::settle();
    EXPECT_EQ(handed_over(), std::vector<text::Text>{"magnet:?xt=urn:btih:ABC&dn=clicked"});
    EXPECT_EQ(path(), "/hostile");
}

// A desktop whose database answers slowly: its xdg-mime notes that it was asked, takes three
// seconds and names no program. The clicked link is asked about on a worker: the window turns
// and takes typing all the while, and then the user is told, with the link on the clipboard.
TEST_F(HostilePlayerPageTest, TheWindowGoesOnWhileTheDesktopTakesSecondsToAnswerForAClickedLink) {
    gui_test::AnsweredBoxes boxes;
    const gui_test::SlowDesktop slow_desktop;
    gui::set_address_opener(nullptr);  // the desktop's own path, through xdg-mime
    QGuiApplication::clipboard()->setText("before");

    click_until_seen(25);  // steam://clicked, refused without asking the desktop
    ASSERT_TRUE(wait_until([] { return gui::hand_overs_running() == 0; }));
    int ticks = 0;
    QTimer turning;
    turning.setInterval(20);
    QObject::connect(&turning, &QTimer::timeout, [&ticks] { ++ticks; });
    turning.start();

    click_at(125);  // magnet:, the user's own click
    ASSERT_TRUE(wait_until([&] { return !slow_desktop.questions().empty(); }));
    const int ticks_when_asked = ticks;
    auto* link_box = gui::find(window.get(), gui::controls::cloud_link_box);
    link_box->clear();
    link_box->setFocus();
    QTest::keyClicks(link_box, "typed");
    EXPECT_EQ(link_box->text(), "typed");
    EXPECT_EQ(gui::hand_overs_running(), 1u);  // typed while the desktop was still asked
    EXPECT_TRUE(boxes.asked().empty());

    ASSERT_TRUE(wait_until([] { return gui::hand_overs_running() == 0; }, 20000));
    EXPECT_GT(ticks - ticks_when_asked, 10);  // the window's thread kept turning meanwhile
    EXPECT_EQ(slow_desktop.questions(), std::vector<std::string>{"query default x-scheme-handler/magnet"});
    const auto told = boxes.asked();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(text::gbk_to_utf8(told[0].text), "未找到可以打开此链接的程序，链接已复制到剪贴板");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "magnet:?xt=urn:btih:ABC&dn=clicked");
    EXPECT_EQ(path(), "/hostile");
}

TEST_F(HostilePlayerPageTest, PermissionsAreRefusedWithoutAQuestionAndDownloadsCancelled) {
    ASSERT_TRUE(wait_until([&] { return !value_of("window.geo").toString().isEmpty(); }));
    EXPECT_EQ(value_of("window.geo").toString(), "refused 1");
    ASSERT_TRUE(wait_until([&] { return !value_of("window.notice").toString().isEmpty(); }));
    EXPECT_EQ(value_of("window.notice").toString(), "denied");

    ASSERT_TRUE(wait_until(
        [&] { return !downloads.empty() && downloads[0] != nullptr && downloads[0]->isFinished(); }));
    EXPECT_EQ(downloads[0]->state(), QWebEngineDownloadRequest::DownloadCancelled);
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(HostilePlayerPageTest, WindowsOpenOnlyOnAClickAndLoadInThePaneItself) {
    // A script alone opens nothing: not thirty empty windows, not a page.
    value_of("for (let i = 0; i < 30; i++) window.open(''); window.open('/opened'); 0");
    QTest::qWait(300);
    gui_test::settle();
    EXPECT_EQ(windows(), 0);
    EXPECT_EQ(path(), "/hostile");
    EXPECT_FALSE(requested("/opened"));

    // After a click, the window's page loads in the pane; so does a link's target="_blank".
    load(server.url("/opener"));
    value_of("window.next = '/opened'; 0");
    ASSERT_TRUE(wait_until([&] {
        click_at(100);
        return wait_until([&] { return path() == "/opened"; }, 500);
    }));
    ASSERT_TRUE(wait_until([&] {
        click_at(100);
        return wait_until([&] { return path() == "/second"; }, 500);
    }));
    EXPECT_TRUE(handed_over().empty());
}

TEST_F(HostilePlayerPageTest, AWindowThePageOpensGoesWithThePageAndThereIsOneAtMost) {
    load(server.url("/opener"));
    // Empty windows, each with a script written into it that runs while the page is shown.
    for (int i = 0; i < 3; ++i) click_until_seen(100);
    ASSERT_TRUE(wait_until([&] { return count_of("/ping") > 0; }));
    gui_test::settle();
    EXPECT_LE(windows(), 1);

    // Back to the blank page: nothing of the page goes on.
    click(gui::controls::cloud_close_button);
    ASSERT_TRUE(wait_until([&] { return shown->view()->url().isLocalFile(); }));
    QTest::qWait(200);  // a request already under way may still arrive
    const int pings_when_left = count_of("/ping");
    QTest::qWait(500);
    EXPECT_EQ(count_of("/ping"), pings_when_left);
}

// The browser asks a page's leave-question only after the user has clicked in it; the page's
// own leaving is then answered "stay", the program's own navigations are never asked.
TEST_F(HostilePlayerPageTest, TheProgramsOwnNavigationsLeaveAPageThatAsksToStay) {
    struct Case {
        int page;
        gui::Control<QWidget> pane;
        gui::Control<QAbstractButton> button;
    };
    const Case cases[] = {
        {0, gui::controls::cloud_player, gui::controls::cloud_close_button},    // 关闭云点播
        {0, gui::controls::cloud_player, gui::controls::cloud_play_button},     // 播放
        {2, gui::controls::live_tv_view, gui::controls::live_tv_close_button},  // 关闭电视直播
        {3, gui::controls::hd_view, gui::controls::hd_close_button},            // 关闭页面
        {3, gui::controls::hd_view, gui::controls::hd_play_button},             // 播放
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button.name);
        window->pages()->setCurrentIndex(c.page);
        shown = pane(c.pane);
        load(server.url("/stay"));
        click_until_seen(100);
        value_of("location.href = '/second'; 0");
        QTest::qWait(300);
        ASSERT_EQ(value_of("location.pathname").toString(), "/stay");  // its own leaving is held

        bool loaded = false;
        auto connection =
            QObject::connect(shown->view(), &QWebEngineView::loadFinished, [&](bool) { loaded = true; });
        click(c.button);
        EXPECT_TRUE(wait_until([&] { return loaded; }, 5000));
        QObject::disconnect(connection);
        EXPECT_NE(value_of("typeof window.clicks").toString(), "number");  // the page that asked is gone
        // In its place, the address the button sent the pane to (an error page where no server
        // answers).
        const QUrl wanted =
            shown->address().startsWith('/') ? QUrl::fromLocalFile(shown->address()) : QUrl(shown->address());
        EXPECT_EQ(shown->view()->url().host(), wanted.host());
        EXPECT_EQ(shown->view()->url().path(), wanted.path());
    }
    EXPECT_FALSE(requested("/second"));
}

TEST_F(HostilePlayerPageTest, ARemotePageCannotShowALocalFile) {
    value_of("location.href = 'file:///etc/hostname'; 0");
    click_until_seen(25);  // the page is still there to take a click
    EXPECT_EQ(path(), "/hostile");
    EXPECT_TRUE(handed_over().empty());
}

}  // namespace
