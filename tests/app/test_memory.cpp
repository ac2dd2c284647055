// What the window remembers between runs: two window lifetimes on one data folder, a data folder
// that cannot be written, and a damaged database met at start.

#include "tests/app/memory_fixture.h"

namespace {

using namespace memory_test;

// Two window lifetimes share one data folder: the first run searches, sorts, flips the all-engines
// switch and plays a cloud link, and the second run must come up with those keywords, links and
// choices.
TEST_F(MemoryTest, KeywordsAddressesAndChoicesOutliveTheWindow) {
    site.serve("/code/search/ABP-123/", "code_first.html");
    start_window();
    EXPECT_TRUE(offered(c::keyword_box).isEmpty());
    named(c::engine_combo)->setCurrentIndex(2);
    search_for("ABP-123");
    search_for("<b>黑客</b>");  // nothing served: the search fails, the keyword stays
    search_for("ABP-123");      // again: back on top, once
    // A keyword of blanks is not remembered: the list checked below holds only the two real
    // keywords.
    search_for("   ");
    window->pages()->setCurrentIndex(1);
    // Two clicks on the same header leave column 3 sorted descending, which is the order the
    // second run must restore.
    click_header(3);
    click_header(3);
    ASSERT_EQ(app::result_sort(named(c::result_list)), std::make_pair(3, Qt::DescendingOrder));
    named(c::all_engines_switch)->setChecked(true);
    // Playing the link is what records it in the cloud link box's list; the HD box is never
    // played, so it has nothing to offer later.
    named(c::cloud_link_box)->setText("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567");
    named(c::cloud_play_button)->click();
    EXPECT_EQ(offered(c::keyword_box), (QStringList{"ABP-123", q("<b>黑客</b>")}));
    end_window();

    start_window();
    EXPECT_EQ(offered(c::keyword_box), (QStringList{"ABP-123", q("<b>黑客</b>")}));
    EXPECT_EQ(offered(c::cloud_link_box),
              QStringList{"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"});
    EXPECT_TRUE(offered(c::hd_link_box).isEmpty());
    EXPECT_EQ(named(c::engine_combo)->currentIndex(), 2);
    EXPECT_TRUE(named(c::all_engines_switch)->isChecked());
    EXPECT_FALSE(named(c::engine_combo)->isEnabled());  // as the switch's own click leaves it
    EXPECT_EQ(app::result_sort(named(c::result_list)), std::make_pair(3, Qt::DescendingOrder));
    EXPECT_EQ(named(c::result_list)->header()->sortIndicatorSection(), 3);
    // Everything else starts as always.
    EXPECT_EQ(named(c::result_list)->model()->rowCount(), 0);
    EXPECT_EQ(named(c::keyword_box)->text(), q("输入关键字例如（中国合伙人）"));
}

// The list is built by three searches, so "abc" is the newest entry and comes first.
TEST_F(MemoryTest, TheKeywordBoxOffersMatchesAllOnDownAndForgetsOnDeleteAndClear) {
    site.serve("/code/search/ABP-123/", "code_first.html");
    start_window();
    named(c::engine_combo)->setCurrentIndex(2);
    for (const char* keyword : {"ABP-123", "<i>中国</i>", "abc"}) search_for(keyword);
    QLineEdit* box = named(c::keyword_box);
    box->clear();
    box->setFocus();

    // "AB" matches "ABP-123" and "abc" but not the markup entry, hence two completions.
    QTest::keyClicks(box, "AB");  // any case, anywhere in the entry
    ASSERT_TRUE(wait_until([this] { return popup()->isVisible(); }));
    EXPECT_EQ(box->completer()->completionCount(), 2);
    QTest::keyClick(popup(), Qt::Key_Escape);
    box->clear();
    // Down in an empty box offers every entry, not just the ones that match.
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(wait_until([this] { return popup()->isVisible(); }));
    ASSERT_EQ(popup()->model()->rowCount(), 3);
    // Markup in an entry shows as typed.
    EXPECT_EQ(popup()->model()->index(1, 0).data().toString(), q("<i>中国</i>"));

    // Row 1 is the markup entry; deleting it leaves the other two in their order and does not put
    // text into the box.
    popup()->setCurrentIndex(popup()->model()->index(1, 0));
    QTest::keyClick(popup(), Qt::Key_Delete);
    EXPECT_EQ(offered(c::keyword_box), (QStringList{"abc", "ABP-123"}));
    EXPECT_TRUE(box->text().isEmpty());
    QTest::keyClick(popup(), Qt::Key_Escape);
    // The store is read only after the flush, so the check sees what the window has written and
    // not an older state.
    app::flush_memory(window.get());
    EXPECT_EQ(stored(store::History::keyword), (std::vector<std::string>{"abc", "ABP-123"}));

    // Emitting the signal opens the box's menu without a real right-click; the menu is looked for
    // among the top-level widgets because it is a popup of its own.
    emit box->customContextMenuRequested(QPoint(5, 5));
    QAction* clear = nullptr;
    ASSERT_TRUE(wait_until([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(top); menu != nullptr && menu->isVisible())
                clear = menu->findChild<QAction*>(q("清除搜索记录"));
        return clear != nullptr;
    }));
    clear->trigger();
    EXPECT_TRUE(offered(c::keyword_box).isEmpty());
    app::flush_memory(window.get());
    EXPECT_TRUE(stored(store::History::keyword).empty());
}

TEST_F(MemoryTest, AnUnwritableDataFolderLeavesTheWindowWorkingAndSaysSoOnce) {
    // Root writes anywhere a mode forbids; nobody makes a folder under a regular file.
    core::write_whole_file(root + "/data", {'x'});
    set_data_home(root + "/data/below");
    site.serve("/code/search/ABP-123/", "code_first.html");
    start_window();
    EXPECT_EQ(named(c::status_line)->text(), q("无法使用数据文件夹，本次运行不保存搜索记录"));
    named(c::engine_combo)->setCurrentIndex(2);
    search_for("ABP-123");
    EXPECT_EQ(named(c::result_list)->model()->rowCount(), 2);
    // The search's own status replaces the warning, so it is shown once, at start.
    EXPECT_NE(named(c::status_line)->text(), q("无法使用数据文件夹，本次运行不保存搜索记录"));
    // Offered for this run all the same.
    EXPECT_EQ(offered(c::keyword_box), QStringList{"ABP-123"});
    // The warning goes only to the status line: no message box was raised.
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(MemoryTest, ADamagedDatabaseIsMovedAsideAndTheWindowStartsAfresh) {
    // Eight bytes of plain text under the store's file name make a database that cannot be opened.
    fs::create_directories(data_home + "/xinghe");
    core::write_whole_file(data_home + "/xinghe/" + store::file_name,
                           {'n', 'o', 't', ' ', 'a', ' ', 'd', 'b'});
    start_window();
    // A damaged database is not reported in the status line.
    EXPECT_TRUE(named(c::status_line)->text().isEmpty());
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(data_home + "/xinghe"))
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(stored(store::History::keyword).empty());
}

}  // namespace
