// The result list as people use it: sorting by a header, several rows at once, tooltips on cut
// names, the filter, the keys, and an answer for every action.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QToolTip>

#include "app/update_window.h"
#include "gui/qt_text.h"
#include "gui/shell.h"
#include "gui/controls.h"
#include "search/folding.h"
#include "tests/search/search_page_fixture.h"
#include "update/run_update.h"

namespace {

using namespace search_page_test;

class ResultListTest : public SearchPageTest {
  protected:
    void click_header(int column) {
        QHeaderView* header = list()->header();
        const QPoint at(header->sectionViewportPosition(column) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }
    // The tooltip that shows when the pointer rests on the name of a row.
    QString tooltip_at_row(int row) {
        return gui_test::tooltip_at(list()->viewport(),
                                    list()->visualRect(list()->model()->index(row, 1)).center());
    }
    QStringList column(int index) const {
        QStringList cells;
        for (int i = 0; i < row_count(); ++i) cells << cell(i, index).data().toString();
        return cells;
    }
    void select_rows(std::initializer_list<int> rows) {
        list()->clearSelection();
        for (int row : rows)
            list()->selectionModel()->select(cell(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<std::string> opened_utf8() const {
        std::vector<std::string> out;
        for (const auto& address : opened) out.push_back(text::gbk_to_utf8(address));
        return out;
    }
    std::vector<std::string> asked_utf8() const {
        std::vector<std::string> out;
        for (const auto& request : boxes.asked()) out.push_back(text::gbk_to_utf8(request.text));
        return out;
    }
};

TEST_F(ResultListTest, AHeaderSortsByValueAndAgainReversesWithUnreadableSizesLast) {
    const char* sizes[] = {"1.4 GB", "700MB", "123 B", "1,2 GB", "2.1G", "未知"};
    const char* names[] = {"delta", "Alpha", "charlie", "中文", "bravo", "echo"};
    for (int i = 0; i < 6; ++i) {
        add_row("h", 3, names[i], sizes[i], std::to_string(i + 1).c_str());
    }
    click_header(3);
    EXPECT_EQ(column(3), (QStringList{"123 B", "700MB", "1,2 GB", "1.4 GB", "2.1G", q("未知")}));
    EXPECT_EQ(column(0), (QStringList{"3", "2", "4", "1", "5", "6"}));  // the numbers stay with their rows
    click_header(3);
    EXPECT_EQ(column(3), (QStringList{"2.1G", "1.4 GB", "1,2 GB", "700MB", "123 B", q("未知")}));

    click_header(1);
    EXPECT_EQ(column(1),
              (QStringList{q("【双击播放】Alpha"), q("【双击播放】bravo"), q("【双击播放】charlie"),
                           q("【双击播放】delta"), q("【双击播放】echo"), q("【双击播放】中文")}));
    click_header(0);
    EXPECT_EQ(column(0), (QStringList{"1", "2", "3", "4", "5", "6"}));
    click_header(0);
    EXPECT_EQ(column(0), (QStringList{"6", "5", "4", "3", "2", "1"}));

    // Rows a search appends take their place in the chosen order.
    add_row("h", 3, "new", "1B", "10");
    EXPECT_TRUE(wait_until([this] { return column(0).front() == "10"; }));
    EXPECT_EQ(list()->header()->sortIndicatorSection(), 0);
    EXPECT_EQ(list()->header()->sortIndicatorOrder(), Qt::DescendingOrder);
}

TEST_F(ResultListTest, ACutNameShowsInFullAsATooltip) {
    const std::string long_name(200, 'N');
    add_row("h", 3, "short");
    add_row("h", 3, long_name.c_str());
    EXPECT_EQ(tooltip_at_row(0), QString());
    EXPECT_EQ(tooltip_at_row(1), QString::fromStdString(long_name));
    // A line break in a page's name cannot give a row the line of a deed the user never did.
    add_row("h", 3, (long_name + "\r\n已播放 2026-12-13 21:04").c_str());
    EXPECT_EQ(tooltip_at_row(2), QString::fromStdString(long_name) + q("  已播放 2026-12-13 21:04"));
}

// Whatever a page or a server writes shows as written, in every place it reaches: Qt would
// take it as rich text, and an <img> in it would have Qt read the file it names.
TEST_F(ResultListTest, TextFromOutsideShowsAsWrittenEverywhere) {
    const std::string markup = "<b>粗</b><img src='/nonexistent.png'>&amp; <a href='x'>链</a><br>末  尾";
    const std::string long_name = markup + std::string(200, 'N');
    add_row("h", 3, markup.c_str());
    add_row("h", 3, long_name.c_str(), "1B", "2");
    EXPECT_EQ(cell(0, 1).data().toString(), q("【双击播放】") + q(markup.c_str()));
    // A cut name's tooltip, and a merged row's with the engines that found it.
    EXPECT_EQ(tooltip_at_row(1), q(long_name.c_str()));
    const std::vector<search::SearchEngine> sources{search::SearchEngine::btsp, search::SearchEngine::btdigg};
    // The second engine named it otherwise, in markup of its own: each name as written, on its
    // own line, where a line break in it cannot pass for a line of the program's.
    app::set_row_sources(list(), 1, sources,
                         {text::utf8_to_gbk("【双击播放】<i>别</i>&lt;名\n已播放 2000-01-01 00:00")});
    EXPECT_EQ(tooltip_at_row(0), q(markup.c_str()) + q("\nBTSP：") + q(markup.c_str()) +
                                     q("\nBTDIGG：<i>别</i>&lt;名 已播放 2000-01-01 00:00\n") +
                                     gui_test::utf8(search::sources_caption(sources)));

    // The status line and its tooltip, which holds the whole of a line too long to show.
    auto* status = named(gui::controls::status_line);
    app::make_search_view(window)->set_status_text(text::utf8_to_gbk(long_name));
    EXPECT_EQ(gui_test::as_shown(status->text(), status->textFormat()), q(long_name.c_str()));
    EXPECT_EQ(gui_test::tooltip_at(status, status->rect().center()), q(long_name.c_str()));

    // The labels the forum's account page and the search fill in.
    for (const gui::Control<QLabel> name : {gui::controls::user_group_label, gui::controls::credit_label,
                                            gui::controls::user_id_label, gui::controls::filter_count}) {
        SCOPED_TRACE(name.name);
        app::set_control_text(name, text::utf8_to_gbk(markup));
        EXPECT_EQ(gui_test::as_shown(named(name)->text(), named(name)->textFormat()), q(markup.c_str()));
    }
    // The update window's labels, which show what the download and the version page report.
    update::UpdatePlan plan;
    app::UpdateWindow update_window(std::make_shared<update::UpdateRun>(plan));
    for (const gui::Control<QLabel> name :
         {gui::controls::update_percentage, gui::controls::update_size, gui::controls::update_speed}) {
        SCOPED_TRACE(name.name);
        QLabel* label = gui::find(&update_window, name);
        label->setText(q(markup.c_str()));
        EXPECT_EQ(gui_test::as_shown(label->text(), label->textFormat()), q(markup.c_str()));
    }
}

// A page may name a result with megabytes: the tooltip still says, within what a tooltip shows,
// what the program knows of the row, the names the engines gave it, which found it and what the
// user did with it, under as much of the name as leaves room for that.
TEST_F(ResultListTest, AHugeNameLeavesTheTooltipsOwnLinesInSight) {
    const std::string huge(4 << 20, 'N');
    // A resource of its own: marks stay for the process, and other tests list rows of 40 'a's.
    std::string hash;
    for (int i = 0; i < 20; ++i) hash += "9e";
    add_row(hash.c_str(), 3, huge.c_str());
    const std::vector<search::SearchEngine> sources{search::SearchEngine::btsp, search::SearchEngine::btdigg};
    app::set_row_sources(list(), 1, sources, {text::utf8_to_gbk("【双击播放】M" + huge)});
    const std::optional<std::string> key = app::row_key(model()->row_at(0));
    ASSERT_TRUE(key.has_value());
    model()->mark({*key}, app::Deed::played, 86400);
    // The cell shows no more than any cell could: the view lays out a cell's whole text at every
    // paint, seconds a paint for megabytes.
    EXPECT_TRUE(cell(0, 1).data().toString().startsWith(q("【双击播放】NNNN")));
    EXPECT_LE(cell(0, 1).data().toString().size(), gui::longest_tooltip);
    const QString when = QDateTime::fromSecsSinceEpoch(86400).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    for (const int column : {app::ResultModel::number_column, app::ResultModel::name_column}) {
        SCOPED_TRACE(column);
        const QString tip = gui_test::tooltip_at(list()->viewport(),
                                                 list()->visualRect(cell(0, column)).center());
        EXPECT_LE(tip.size(), gui::longest_tooltip);
        EXPECT_TRUE(tip.startsWith("NNNN"));
        EXPECT_TRUE(tip.contains(q("\nBTSP：NNNN"))) << tip.right(300).toStdString();
        EXPECT_TRUE(tip.contains(q("\nBTDIGG：MNNN"))) << tip.right(300).toStdString();
        EXPECT_TRUE(tip.endsWith("\n" + gui_test::utf8(search::sources_caption(sources)) + q("\n已播放 ") + when))
            << tip.right(300).toStdString();
    }
}

TEST_F(ResultListTest, SeveralRowsCopyDownloadAndPlayInListOrder) {
    add_row("a.avi|1|A|", 1);
    add_row("magnet:?xt=urn:btih:B", 0);
    add_row(std::string(40, 'c').c_str(), 3);
    select_rows({2, 0, 1});
    QGuiApplication::clipboard()->setText("before");

    trigger("复制链接");
    const QString magnet_c = "magnet:?xt=urn:btih:" + QString(40, 'c');
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "ed2k://|file|a.avi|1|A|\nmagnet:?xt=urn:btih:B\n" + magnet_c);
    // Confirmed by a tooltip, not a box to answer.
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(gui_test::shown_tooltip(), q("已复制3个链接到剪贴板"));

    trigger("迅雷下载");
    EXPECT_EQ(opened_utf8(), (std::vector<std::string>{"ed2k://|file|a.avi|1|A|", "magnet:?xt=urn:btih:B",
                                                       magnet_c.toStdString()}));
    trigger("在线播放");
    EXPECT_EQ(named(gui::controls::cloud_link_box)->text(), "ed2k://|file|a.avi|1|A|");
}

TEST_F(ResultListTest, KeysPlayCopyAndOpenTheMenuAtTheRow) {
    add_row("a.avi|1|A|", 1);
    add_row("b.avi|2|B|", 1);
    select_rows({1});
    list()->selectionModel()->setCurrentIndex(cell(1, 0), QItemSelectionModel::NoUpdate);
    list()->setFocus();

    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ed2k://|file|b.avi|2|B|");  // not the row number

    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(window->pages()->currentIndex(), 0);
    EXPECT_EQ(named(gui::controls::cloud_link_box)->text(), "ed2k://|file|b.avi|2|B|");
    window->pages()->setCurrentIndex(1);

    for (const auto& [key, modifiers] : std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>>{
             {Qt::Key_Menu, Qt::NoModifier}, {Qt::Key_F10, Qt::ShiftModifier}}) {
        SCOPED_TRACE(key);
        window->result_menu()->hide();
        QTest::keyClick(list(), key, modifiers);
        ASSERT_TRUE(wait_until([this] { return window->result_menu()->isVisible(); }));
        // At the selected row, not at the mouse.
        const QRect row = row_rect(1);
        const QPoint row_on_screen = list()->viewport()->mapToGlobal(row.topLeft());
        EXPECT_NEAR(window->result_menu()->pos().y(), row_on_screen.y() + row.height(), row.height());
    }
    window->result_menu()->hide();
    // No row selected: no menu.
    list()->clearSelection();
    QTest::keyClick(list(), Qt::Key_Menu);
    EXPECT_FALSE(window->result_menu()->isVisible());
}

TEST_F(ResultListTest, TheFilterHidesRowsWhoseNameLacksTheTextAndCountsWhatShows) {
    add_row("h", 3, "中国合伙人.mkv");
    add_row("h", 3, "American Dreams in China");
    add_row("h", 3, "中国合伙人 花絮");
    auto* filter = named(gui::controls::filter_box);
    auto* count = named(gui::controls::filter_count);
    EXPECT_TRUE(filter->isClearButtonEnabled());

    filter->setText(q("中国"));
    EXPECT_EQ(column(1).size(), 2);
    EXPECT_EQ(count->text(), q("显示 2/3 条"));
    filter->setText("CHINA");  // ASCII case does not matter
    EXPECT_EQ(column(1), (QStringList{q("【双击播放】American Dreams in China")}));
    // Rows appended meanwhile are filtered too, and the hidden ones take no action.
    add_row("h", 3, "china town");
    EXPECT_EQ(count->text(), q("显示 2/4 条"));
    list()->selectAll();
    trigger("迅雷下载");
    EXPECT_EQ(opened.size(), 2u);
    filter->clear();
    EXPECT_EQ(column(1).size(), 4);
    EXPECT_EQ(count->text(), QString());
    // The status line keeps the search's own texts.
    EXPECT_FALSE(named(gui::controls::status_line)->text().contains("/4"));
}

TEST_F(ResultListTest, WhenNoProgramTakesALinkTheUserIsToldAndTheLinkIsOnTheClipboard) {
    programs_present = false;
    add_row("a.avi|1|A|", 1);
    add_row("magnet:?xt=urn:btih:B", 0);
    select_rows({0, 1});
    QGuiApplication::clipboard()->setText("before");
    trigger("迅雷下载");
    EXPECT_EQ(asked_utf8(), std::vector<std::string>{"未找到可以打开此链接的程序，链接已复制到剪贴板"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ed2k://|file|a.avi|1|A|\nmagnet:?xt=urn:btih:B");
}

// A desktop whose database answers slowly: its xdg-mime takes three seconds for every scheme and
// names no program. The window takes input and paints while the links are asked about, and the
// answer still comes.
TEST_F(ResultListTest, TheWindowGoesOnWhileTheDesktopTakesSecondsToAnswer) {
    const std::filesystem::path tools = directory / "slow-desktop";
    std::filesystem::create_directories(tools);
    std::ofstream(tools / "xdg-mime") << "#!/bin/sh\nsleep 3\n";
    chmod((tools / "xdg-mime").c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (tools.string() + ":" + path).c_str(), 1);
    gui::set_address_opener(nullptr);  // the desktop's own path, through xdg-mime

    add_row("a.avi|1|A|", 1);
    add_row("magnet:?xt=urn:btih:B", 0);
    select_rows({0, 1});
    QGuiApplication::clipboard()->setText("before");
    window->result_menu()->findChild<QAction*>(q("迅雷下载"))->trigger();
    EXPECT_EQ(gui::hand_overs_running(), 1u);
    auto* keyword = named(gui::controls::keyword_box);
    keyword->clear();
    keyword->setFocus();
    QTest::keyClicks(keyword, "typed");
    keyword->repaint();
    EXPECT_EQ(keyword->text(), "typed");
    EXPECT_EQ(gui::hand_overs_running(), 1u);  // taken while the desktop was still asked
    EXPECT_TRUE(boxes.asked().empty());

    EXPECT_TRUE(gui_test::wait_until([] { return gui::hand_overs_running() == 0; }, 20000));
    setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(asked_utf8(), std::vector<std::string>{"未找到可以打开此链接的程序，链接已复制到剪贴板"});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "ed2k://|file|a.avi|1|A|\nmagnet:?xt=urn:btih:B");
}

TEST_F(ResultListTest, SeveralRefusedLinksAreToldOnceWithTheirNumber) {
    add_row("steam://run/1", 0);
    add_row("magnet:?xt=urn:btih:B", 0);
    add_row("file:///etc/hostname", 0);
    list()->selectAll();
    trigger("迅雷下载");
    EXPECT_EQ(opened_utf8(), std::vector<std::string>{"magnet:?xt=urn:btih:B"});
    EXPECT_EQ(asked_utf8(), std::vector<std::string>{"有2个链接不是下载链接，未交给下载工具"});
}

// The filter matches whole characters: the second byte of a GBK character may read as a Latin
// letter ("華" is C8 41, "A"; "點" is FC 63, "c") and is not one. Typing on narrows what shows,
// deleting widens it again; a character GBK cannot write is in no name.
TEST_F(ResultListTest, TheFilterMatchesWholeCharactersAsTheTextGrowsAndShrinks) {
    for (const char* name : {"華語電影", "點與", "China 中国", "chinatown"}) add_row("h", 3, name);
    auto* filter = named(gui::controls::filter_box);
    auto* count = named(gui::controls::filter_count);
    const QString china = q("【双击播放】China 中国"), town = q("【双击播放】chinatown");
    const struct {
        const char* typed;
        QStringList shown;
        const char* count;
    } steps[] = {
        {"c", {china, town}, "显示 2/4 条"},
        {"ch", {china, town}, "显示 2/4 条"},
        {"chinat", {town}, "显示 1/4 条"},
        {"chi", {china, town}, "显示 2/4 条"},
        {"a", {china, town}, "显示 2/4 条"},
        {"😀", {}, "显示 0/4 条"},
        {"華語", {q("【双击播放】華語電影")}, "显示 1/4 条"},
        {"", {q("【双击播放】華語電影"), q("【双击播放】點與"), china, town}, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        filter->setText(q(step.typed));
        EXPECT_EQ(column(1), step.shown);
        EXPECT_EQ(count->text(), q(step.count));
    }
}

// The filter's terms: words that must all appear, "-word" for those that must not, and bounds on
// the size as the size column reads it (a size that reads as none is within no bound). A term
// that reads as neither is a word. Typing on or deleting may narrow or widen what shows.
TEST_F(ResultListTest, TheFilterTakesWordsExcludedWordsAndSizeBounds) {
    add_row("h", 3, "中国合伙人.1080p.mkv", "1.4 GB");
    add_row("h", 3, "中国合伙人 花絮.mp4", "88 MB");
    add_row("h", 3, "China Town 4K", "4.3GB");
    add_row("h", 3, "中国 大小未知", "未知");
    const QString film = q("【双击播放】中国合伙人.1080p.mkv"), extra = q("【双击播放】中国合伙人 花絮.mp4"),
                  town = q("【双击播放】China Town 4K"), unknown = q("【双击播放】中国 大小未知");
    auto* filter = named(gui::controls::filter_box);
    auto* count = named(gui::controls::filter_count);
    const struct {
        const char* typed;
        QStringList shown;
        const char* count;
    } steps[] = {
        {"中国", {film, extra, unknown}, "显示 3/4 条"},
        {"中国 -花絮", {film, unknown}, "显示 2/4 条"},
        {"中国 -花絮 >1G", {film}, "显示 1/4 条"},
        {"  中国\t>1g  ", {film}, "显示 1/4 条"},
        {"<1", {}, "显示 0/4 条"},
        {"<1G", {extra}, "显示 1/4 条"},  // "<1" grew into a wider bound
        {"<=88MB", {extra}, "显示 1/4 条"},
        {">=4.3GB", {town}, "显示 1/4 条"},
        {"CHINA >1g", {town}, "显示 1/4 条"},
        {"mkv mp4", {}, "显示 0/4 条"},
        {"-MKV", {extra, town, unknown}, "显示 3/4 条"},
        {"-", {}, "显示 0/4 条"},  // a word: no name holds "-"
        {"-花", {film, town, unknown}, "显示 3/4 条"},
        {">1X", {}, "显示 0/4 条"},  // no size: a word
        {"", {film, extra, town, unknown}, ""},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        filter->setText(q(step.typed));
        EXPECT_EQ(column(1), step.shown);
        EXPECT_EQ(count->text(), q(step.count));
    }
}

// Sorting, the filter and appended rows move rows about; a selected row stays selected, the
// actions take the selected rows in the order shown, and a merged row is found by its number.
TEST_F(ResultListTest, SelectedRowsFollowTheirRowsThroughSortingFilteringAndAppending) {
    const char* names[] = {"e", "d", "c", "b", "a"};
    for (int i = 0; i < 5; ++i)
        add_row(std::to_string(i + 1).c_str(), 3, names[i], "1B", std::to_string(i + 1).c_str());
    select_rows({0, 2});  // "e" and "c"
    const auto copied = [this] {
        trigger("复制链接");
        return QGuiApplication::clipboard()->text().remove("magnet:?xt=urn:btih:");
    };
    click_header(1);
    EXPECT_EQ(column(1).join(',').remove(q("【双击播放】")), "a,b,c,d,e");
    EXPECT_EQ(copied(), "3\n1");
    click_header(1);
    EXPECT_EQ(copied(), "1\n3");

    named(gui::controls::filter_box)->setText("c");
    EXPECT_EQ(copied(), "3");
    named(gui::controls::filter_box)->clear();
    click_header(1);  // by name again, a to e
    add_row("6", 3, "bb", "1B", "6");
    EXPECT_EQ(column(1).join(',').remove(q("【双击播放】")), "a,b,bb,c,d,e");
    EXPECT_EQ(copied(), "3");

    const std::vector<search::SearchEngine> sources{search::SearchEngine::btsp, search::SearchEngine::btdigg};
    app::set_row_sources(list(), 3, sources);
    EXPECT_EQ(cell(3, 1).data(Qt::ToolTipRole).toString(),
              "c\n" + gui_test::utf8(search::sources_caption(sources)));
    EXPECT_EQ(cell(2, 1).data(Qt::ToolTipRole).toString(), QString());
}

// A large page reaches the list a share at a time, so the window paints between shares; what is
// given meanwhile waits behind it, and a new search drops whatever still waits.
TEST_F(ResultListTest, ALargePageListsAShareAtATimeAndANewSearchDropsWhatWaits) {
    constexpr int rows = 50000;
    std::vector<app::ListedRow> page(rows);
    for (int i = 0; i < rows; ++i) {
        page[static_cast<std::size_t>(i)].number = i + 1;
        page[static_cast<std::size_t>(i)].name = "n";
        page[static_cast<std::size_t>(i)].engine = search::SearchEngine::btsp;
    }
    QSignalSpy inserted(model(), &QAbstractItemModel::rowsInserted);
    model()->append_in_turns(page);
    model()->set_sources(rows, {search::SearchEngine::btdigg});
    ASSERT_TRUE(wait_until([this] { return row_count() == rows && !model()->rows_waiting(); }));
    EXPECT_GE(inserted.size(), 3);
    for (const QList<QVariant>& insertion : inserted)
        EXPECT_LE(insertion.at(2).toInt() - insertion.at(1).toInt() + 1, 20000);
    EXPECT_FALSE(cell(rows - 1, 1).data(Qt::ToolTipRole).toString().isEmpty());

    clear_list();
    model()->append_in_turns(page);
    model()->set_sources(1, {search::SearchEngine::btdigg});
    clear_list();
    add_row("h", 3, "new");
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(row_count(), 1);
    EXPECT_FALSE(model()->rows_waiting());
    EXPECT_EQ(cell(0, 1).data(Qt::ToolTipRole).toString(), QString());
}

}  // namespace
