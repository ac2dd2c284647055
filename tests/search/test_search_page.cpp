// The search page as a user meets it: the buttons, Enter, the engine combo, the loading notice,
// the list and its menu, driven by object name against a loopback server.

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>

#include "gui/controls.h"
#include "tests/search/search_page_fixture.h"

namespace {

using namespace search_page_test;

// The keyword 中国 as it appears percent-encoded in the addresses the engines ask for.
const std::string china = search_test::china_encoded;

// The combo is left as the fixture leaves it, and only btsp addresses are served, so the rows must
// come from the btsp engine.
TEST_F(SearchPageTest, TheSearchButtonListsResultsAndLoadMoreAppendsNumberedRows) {
    site.serve("/search/" + china + "/currentPage/1", "btsp_first.html");
    site.serve("/search/" + china + "/currentPage/2", "btsp_more.html");
    keyword_box()->setText(q("中国"));

    run(gui::controls::search_button);
    ASSERT_EQ(row_count(), 2);
    // A row reads number, shown name, link, size. Shown names carry the 【双击播放】 prefix, and a btsp
    // link is listed as the bare 40-character hash.
    EXPECT_EQ(row(0), (QStringList{"1", q("【双击播放】中国合伙人.mkv"), QString(40, '7'), "1.4 GB"}));
    // The link column stays hidden: users reach links only through the menu and the double-click.
    EXPECT_TRUE(list()->isColumnHidden(2));
    EXPECT_EQ(named(gui::controls::status_line)->text(),
              q("搜索完毕,鼠标右键选择播放或者下载,点击\"加载更多\"可以显示更多"));
    EXPECT_TRUE(notice_hidden());

    // The further page's single row is numbered 3, carrying on from the first page's two.
    run(gui::controls::load_more_button);
    ASSERT_EQ(row_count(), 3);
    EXPECT_EQ(row(2), (QStringList{"3", q("【双击播放】中国合伙人.花絮.mp4"), QString(40, '9'), "88 MB"}));
    // Neither click showed a message box.
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SearchPageTest, WhileAPageLoadsLoadMoreIsIgnoredAndANewSearchReplacesTheRunningOne) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const test_support::Handler old_page = test_support::gbk_page(search_test::fixture("code_more.html"));
    // The handler blocks for up to ten seconds on `released`. This keeps the old search inside its
    // fetch while the rest of the test runs.
    site.server.on("/code/search/old/", [released, old_page](const test_support::ReceivedRequest& request) {
        released.wait_for(std::chrono::seconds(10));
        return old_page(request);
    });
    site.serve("/code/search/new/", "code_first.html");
    keyword_box()->setText("old");
    combo()->setCurrentIndex(2);
    press(gui::controls::search_button);
    // Waiting for the request to reach the server ensures the old search is mid-fetch before the
    // notice and load-more checks.
    ASSERT_TRUE(wait_until([this] { return site.server.request_count() == 1; }));
    EXPECT_TRUE(notice_shown());
    // Pressing load-more now must be ignored. The final target list shows it asked for nothing.
    press(gui::controls::load_more_button);

    // A new keyword and Enter: the new search runs at once and lists its own rows.
    keyword_box()->setText("new");
    QTest::keyClick(keyword_box(), Qt::Key_Return);
    // The new search must end while the old page is still held, so it cannot be waiting behind the
    // old one.
    ASSERT_TRUE(wait_until([this] { return row_count() == 2 && !app::search_running(window); }));
    EXPECT_TRUE(notice_hidden());

    // The old page comes late and is dropped.
    release.set_value();
    ASSERT_TRUE(wait_until([this] { return site.server.request_count() == 2; }));
    // Gives a late result time to reach the list. Both rows must still be from code_first.html,
    // not from the old search's code_more.html.
    QTest::qWait(200);
    EXPECT_EQ(row_count(), 2);
    EXPECT_EQ(row(0)[1], q("【双击播放】ABP-123 中文字幕"));
    EXPECT_TRUE(notice_hidden());
    EXPECT_EQ(site.targets(), (std::vector<std::string>{"/code/search/old/", "/code/search/new/"}));
}

TEST_F(SearchPageTest, LoadMoreContinuesTheListedSearchAfterTheBoxAndComboChanged) {
    site.serve("/search/avatar/currentPage/1", "btsp_first.html");
    site.serve("/search/avatar/currentPage/2", "btsp_more.html");
    keyword_box()->setText("avatar");
    run(gui::controls::search_button);
    // Both controls change before load-more. The continuation must still use the avatar keyword
    // and the btsp engine recorded by the search.
    keyword_box()->setText("titanic");
    combo()->setCurrentIndex(1);
    run(gui::controls::load_more_button);
    ASSERT_EQ(row_count(), 3);
    EXPECT_EQ(row(2)[0], "3");
    EXPECT_EQ(site.targets(),
              (std::vector<std::string>{"/search/avatar/currentPage/1", "/search/avatar/currentPage/2"}));

    // The btsp rows still copy as magnet links with ed2k selected.
    select_row(2);
    // The row kept its bare btsp hash, so copying adds the magnet prefix even though ed2k is
    // selected now.
    trigger("复制链接");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "magnet:?xt=urn:btih:" + QString(40, '9'));
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SearchPageTest, EnterInTheKeywordBoxSearches) {
    site.serve("/code/search/ABP-123/", "code_first.html");
    combo()->setCurrentIndex(2);
    keyword_box()->setText("ABP-123");
    QTest::keyClick(keyword_box(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([this] { return row_count() == 2 && !app::search_running(window); }));
    EXPECT_EQ(row(0)[1], q("【双击播放】ABP-123 中文字幕"));
}

TEST_F(SearchPageTest, ATypedEngineNameMatchingNoItemAsksForAnEngineAndChangesNothing) {
    add_row("old");
    // "BTSP" is typed text that matches no item exactly. The search is refused before the list is
    // cleared or anything is fetched.
    combo()->setEditText("BTSP");
    keyword_box()->setText("x");
    run(gui::controls::search_button);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(text::gbk_to_utf8(boxes.asked()[0].text), "请选择搜索引擎");
    EXPECT_EQ(text::gbk_to_utf8(boxes.asked()[0].title), "信息：");
    EXPECT_EQ(row_count(), 1);
    EXPECT_TRUE(notice_hidden());
    EXPECT_EQ(site.server.request_count(), 0u);
    // The typed text is not added as a fifth item.
    EXPECT_EQ(combo()->count(), 4);

    // The item's own text selects it again; the search runs.
    site.serve("/code/search/x/", "code_first.html");
    // Typing the code engine's full item text selects it as picking the item would.
    combo()->setEditText(q("番号搜索(可用)"));
    run(gui::controls::search_button);
    EXPECT_EQ(row_count(), 2);
    EXPECT_TRUE(notice_hidden());
}

TEST_F(SearchPageTest, TheEngineComboShowsTheStartOfItsItemAndTheWholeItemAsATooltip) {
    // Going back to 0 after 3 shows that the cursor and tooltip follow every change of item, not
    // only the first.
    for (int index : {0, 3, 0}) {
        combo()->setCurrentIndex(index);
        // With the cursor at 0, the line edit shows the start of a long item.
        EXPECT_EQ(combo()->lineEdit()->cursorPosition(), 0);
        EXPECT_EQ(combo()->toolTip(), combo()->itemText(index));
    }
    EXPECT_EQ(combo()->toolTip(), q("BTDIGG搜索(推荐)"));
}

TEST_F(SearchPageTest, AFailedFetchIsToldAndHidesTheNotice) {
    site.answer_status("/ed2k/search/x?page=1&mode=thumb", 502);
    add_row("old");
    combo()->setCurrentIndex(1);
    keyword_box()->setText("x");
    // The server answers this address with 502, so the search fails at its first page.
    run(gui::controls::search_button);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(text::gbk_to_utf8(boxes.asked()[0].text), "连接搜索引擎失败，请检查网络后重试");
    EXPECT_EQ(text::gbk_to_utf8(boxes.asked()[0].title), "信息：");
    EXPECT_TRUE(notice_hidden());
    // The old row is gone: the list was emptied when the search started, and a failure does not
    // restore it.
    EXPECT_EQ(row_count(), 0);
}

TEST_F(SearchPageTest, ARightClickOpensTheMenuOnlyOverASelectedRow) {
    add_row("h");
    QWidget* viewport = list()->viewport();
    auto right_click = [viewport] {
        // (10,10) in the viewport lies over the only row, so only the selection decides whether
        // the menu opens.
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
    };
    list()->clearSelection();
    right_click();
    EXPECT_FALSE(window->result_menu()->isVisible());
    select_row(0);
    right_click();
    EXPECT_TRUE(wait_until([this] { return window->result_menu()->isVisible(); }));
}

TEST_F(SearchPageTest, EachActionUsesTheLinkOfTheEngineThatFoundTheRow) {
    struct Case {
        int row_engine;
        const char* stored;
        std::string complete;
    };
    // A btsp row stores only the hash. The actions complete it to a magnet link, as the fourth
    // case's expected text shows.
    const std::string hash(40, 'a');
    const std::vector<Case> cases = {
        {0, "magnet:?xt=urn:btih:1111", "magnet:?xt=urn:btih:1111"},
        {1, "a.avi|123|ABC|", "ed2k://|file|a.avi|123|ABC|"},
        {2, "magnet:?xt=urn:btih:2222", "magnet:?xt=urn:btih:2222"},
        {3, hash.c_str(), "magnet:?xt=urn:btih:" + hash},
    };
    // Whatever the combo holds now: each engine, and a typed text that names none.
    for (const Case& c : cases) {
        // -1 stands for typed combo text naming no item. Indices 0 to 3 cover each engine.
        for (int selected = -1; selected < 4; ++selected) {
            SCOPED_TRACE(std::string(c.stored) + " with engine " + std::to_string(selected) + " selected");
            clear_list();
            add_row(c.stored, c.row_engine);
            select_row(0);
            if (selected >= 0) {
                combo()->setCurrentIndex(selected);
            } else {
                combo()->setEditText("none");
            }
            // Seeds the clipboard and page so the test can see whether the actions changed them.
            QGuiApplication::clipboard()->setText("before");
            opened.clear();
            window->pages()->setCurrentIndex(1);

            trigger("复制链接");
            trigger("迅雷下载");
            trigger("在线播放");
            // Playing switches to page 0.
            EXPECT_EQ(window->pages()->currentIndex(), 0);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), q(c.complete.c_str()));
            // The link was handed over exactly once. The copy and play actions added no further
            // hand-overs.
            EXPECT_EQ(opened, std::vector<text::Text>{c.complete});
            EXPECT_EQ(named(gui::controls::cloud_link_box)->text(), q(c.complete.c_str()));
            // The player is pointed at the cloud base followed by the completed link.
            EXPECT_EQ(player_address(), cloud_base() + q(c.complete.c_str()));
        }
    }
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(SearchPageTest, ADoubleClickPlaysTheRowItHitsAndNothingElse) {
    add_row("b.avi|2|C|", 1);
    // btsp is selected, but the ed2k row must still get the ed2k prefix from the engine that found
    // it.
    combo()->setCurrentIndex(3);
    select_row(0);
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, row_rect(0).center());
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_EQ(player_address(), cloud_base() + "ed2k://|file|b.avi|2|C|");

    // Below the last row, with or without a selected row: the page, the link box and the
    // player stay as they are.
    for (bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "a row selected" : "no row selected");
        window->pages()->setCurrentIndex(1);
        named(gui::controls::cloud_link_box)->setText("typed by the user");
        const QString address = player_address();
        if (selected) {
            select_row(0);
        } else {
            list()->clearSelection();
        }
        // Five pixels above the viewport's bottom edge lies below the only row, so the
        // double-click hits no row.
        QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {},
                           QPoint(20, list()->viewport()->height() - 5));
        EXPECT_EQ(window->pages()->currentIndex(), 1);
        EXPECT_EQ(named(gui::controls::cloud_link_box)->text(), "typed by the user");
        // The player address must be unchanged, even with a row selected.
        EXPECT_EQ(player_address(), address);
    }
    // "在线播放" with no row selected does nothing either.
    list()->clearSelection();
    trigger("在线播放");
    EXPECT_EQ(window->pages()->currentIndex(), 1);
}

TEST_F(SearchPageTest, VipPlayOnlyShowsItsMessage) {
    add_row("h");
    select_row(0);
    trigger("VIP播放");
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(text::gbk_to_utf8(boxes.asked()[0].text), "您暂时不是VIP用户，请去官方论坛购买");
    // The page stays at index 1, which this test never sets. VIP play neither switches pages nor
    // opens anything.
    EXPECT_EQ(window->pages()->currentIndex(), 1);
    EXPECT_TRUE(opened.empty());
}

// A results page that writes what it likes into its links: only download links (and web
// addresses) leave the program, each once, and every refusal is told once.
class HostileResultsTest : public SearchPageTest {
  protected:
    void SetUp() override {
        SearchPageTest::SetUp();
        // Each test starts with btdigg_hostile.html already searched and listed.
        site.serve("/btdigg/search?q=hostile", "btdigg_hostile.html");
        combo()->setCurrentIndex(0);
        keyword_box()->setText("hostile");
        run(gui::controls::search_button);
    }
    // Selects the row whose name is `name` and runs `item` on it; returns the boxes it showed.
    std::vector<std::string> act(const char* name, const char* item) {
        // Names are matched as shown, so the prefix is part of the search.
        const QModelIndex found = named_index(q("【双击播放】") + name);
        EXPECT_TRUE(found.isValid());
        // Stops here so a missing row cannot make the action run on whatever row was current.
        if (!found.isValid()) return {};
        list()->setCurrentIndex(found);
        // Only boxes shown from here on count as this action's own.
        const std::size_t before = boxes.asked().size();
        trigger(item);
        std::vector<std::string> shown;
        const auto asked = boxes.asked();
        for (std::size_t i = before; i < asked.size(); ++i) {
            EXPECT_EQ(text::gbk_to_utf8(asked[i].title), "信息：");
            shown.push_back(text::gbk_to_utf8(asked[i].text));
        }
        return shown;
    }
};

TEST_F(HostileResultsTest, DownloadHandsOverOnlyDownloadLinksAndTellsEachRefusal) {
    // Nine rows are listed, but only eight are tried here. The row named "control" is checked by
    // the next test.
    ASSERT_EQ(row_count(), 9);
    const std::string refused = "此链接不是下载链接，未交给下载工具";
    struct Case {
        const char* name;
        std::string handed_over;  // empty: refused
    };
    const Case cases[] = {
        {"steam", ""},
        {"file", ""},
        {"smb", ""},
        {"javascript", ""},
        {"none", ""},
        {"magnet", "magnet:?xt=urn:btih:" + std::string(40, 'A') + "&dn=a"},
        {"ed2k", "ed2k://|file|a.avi|1|0123456789ABCDEF0123456789ABCDEF|"},
        {"lines", "magnet:?xt=urn:btih:" + std::string(40, 'C') + "echo pwned"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        const std::vector<std::string> shown = act(c.name, "迅雷下载");
        // Refused rows must hand nothing over and show the refusal exactly once.
        if (c.handed_over.empty()) {
            EXPECT_TRUE(opened.empty());
            EXPECT_EQ(shown, std::vector<std::string>{refused});
        } else {
            // Accepted links are handed over exactly once and show no box. The "lines" row arrives
            // already joined into one line.
            EXPECT_EQ(opened, std::vector<text::Text>{c.handed_over});
            EXPECT_TRUE(shown.empty());
        }
    }
}

TEST_F(HostileResultsTest, ALinkWithAControlCharacterIsNeverCopiedPlayedOrHandedOver) {
    const std::string refused = "此链接含有非法字符，已忽略";
    QGuiApplication::clipboard()->setText("before");
    window->pages()->setCurrentIndex(1);
    named(gui::controls::cloud_link_box)->setText("typed by the user");
    const QString address = player_address();

    for (const char* item : {"复制链接", "迅雷下载", "在线播放"}) {
        SCOPED_TRACE(item);
        // Each of the three actions refuses the control character with exactly one box.
        EXPECT_EQ(act("control", item), std::vector<std::string>{refused});
    }
    // The clipboard, the download tool, the page, the link box and the player all kept what they
    // held before.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(window->pages()->currentIndex(), 1);
    EXPECT_EQ(named(gui::controls::cloud_link_box)->text(), "typed by the user");
    EXPECT_EQ(player_address(), address);

    // A link the page broke over two lines is copied as one.
    EXPECT_TRUE(act("lines", "复制链接").empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "magnet:?xt=urn:btih:" + QString(40, 'C') + "echo pwned");
}

}  // namespace
