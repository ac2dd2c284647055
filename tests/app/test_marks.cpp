// What the user already did with a resource: played, copied or handed over, its rows are marked
// in this search, in later ones and in the next run, say so in their tooltips, and the box beside
// the filter hides them.

#include <QDateTime>
#include <QItemSelectionModel>

#include "app/result_model.h"
#include "gui/shell.h"
#include "tests/app/memory_fixture.h"

namespace {

using namespace memory_test;

const std::string china = search_test::china_encoded;

class MarksTest : public MemoryTest {
  protected:
    void SetUp() override {
        MemoryTest::SetUp();
        gui::set_address_opener([](const text::Text&) { return true; });
        started = QDateTime::currentDateTime();
    }
    void TearDown() override {
        gui::set_address_opener(nullptr);
        MemoryTest::TearDown();
    }

    QTreeView* list() const { return named(c::result_list); }
    QAbstractItemModel* model() const { return list()->model(); }
    int rows() const { return model()->rowCount(); }
    QStringList column(int index) const {
        QStringList cells;
        for (int row = 0; row < rows(); ++row) cells << model()->index(row, index).data().toString();
        return cells;
    }
    // Does `item` (in UTF-8) with the one row whose name is `name` selected.
    void act_on(const char* name, const char* item) {
        const QModelIndexList found = model()->match(model()->index(0, 1), Qt::DisplayRole,
                                                     q("【双击播放】") + q(name), 1, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name;
        list()->clearSelection();
        list()->selectionModel()->select(found.front(),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        window->result_menu()->findChild<QAction*>(q(item))->trigger();
        ASSERT_TRUE(wait_until([] { return gui::hand_overs_running() == 0; }));
        gui_test::settle();
        window->pages()->setCurrentIndex(1);  // a play shows the player's page
    }
    // The tooltip a person sees on a row's cell, with the minutes of this test read as "T".
    QString tooltip(int row, int column = app::ResultModel::name_column) const {
        QString tip = gui_test::tooltip_at(list()->viewport(),
                                           list()->visualRect(model()->index(row, column)).center());
        for (const QDateTime& at : {started, QDateTime::currentDateTime()})
            tip.replace(at.toString(QStringLiteral("yyyy-MM-dd HH:mm")), QStringLiteral("T"));
        return tip;
    }
    QString count() const { return named(c::filter_count)->text(); }

    QDateTime started;
};

TEST_F(MarksTest, WhatWasDoneMarksTheResourcesRowsHereInLaterSearchesAndAfterARestart) {
    site.serve("/search/" + china + "/currentPage/1", "btsp_shared.html");
    site.serve("/code/search/ABP-123/", "code_first.html");
    start_window();
    ASSERT_NE(named(c::hide_marked_box), nullptr);
    EXPECT_FALSE(named(c::hide_marked_box)->isChecked());
    EXPECT_EQ(named(c::hide_marked_box)->text(), q("隐藏已处理"));
    // Beside the filter box, in room of its own.
    QWidget* hide_box = named(c::hide_marked_box);
    EXPECT_EQ(hide_box->parentWidget(), named(c::filter_box)->parentWidget());
    EXPECT_EQ(hide_box->y(), named(c::filter_box)->y());
    for (QWidget* other :
         hide_box->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == hide_box || !other->isVisibleTo(window.get())) continue;
        EXPECT_FALSE(other->geometry().intersects(hide_box->geometry())) << other->objectName().toStdString();
    }
    window->pages()->setCurrentIndex(1);
    named(c::engine_combo)->setCurrentIndex(3);
    search_for("中国");
    ASSERT_EQ(rows(), 3);
    EXPECT_EQ(tooltip(0), QString());  // nothing done, nothing to say

    act_on("中国合伙人 BTSP", "在线播放");
    EXPECT_EQ(column(0), (QStringList{q("√1"), "2", "3"}));
    act_on("ABP-123 BTSP", "复制链接");
    act_on("中国合伙人 BTSP", "迅雷下载");
    EXPECT_EQ(column(0), (QStringList{q("√1"), q("√2"), "3"}));
    // Newest first, on the name and on the number where the mark is.
    EXPECT_EQ(tooltip(0), q("中国合伙人 BTSP\n已交给下载工具 T\n已播放 T"));
    EXPECT_EQ(tooltip(0, app::ResultModel::number_column), tooltip(0));
    EXPECT_EQ(tooltip(1), q("ABP-123 BTSP\n已复制链接 T"));
    EXPECT_EQ(tooltip(2), QString());

    // Sorting by ID still sorts by the number.
    app::set_result_sort(list(), 0, Qt::DescendingOrder);
    EXPECT_EQ(column(0), (QStringList{"3", q("√2"), q("√1")}));
    app::set_result_sort(list(), 0, Qt::AscendingOrder);

    // The box hides them through the filter, which goes on filtering what is left.
    named(c::hide_marked_box)->setChecked(true);
    EXPECT_EQ(column(1), QStringList{q("【双击播放】只在BTSP.mkv")});
    EXPECT_EQ(count(), q("显示 1/3 条"));
    named(c::filter_box)->setText("ABP");
    EXPECT_EQ(rows(), 0);
    EXPECT_EQ(count(), q("显示 0/3 条"));
    named(c::filter_box)->clear();
    EXPECT_EQ(count(), q("显示 1/3 条"));
    // Another engine's search: the resource copied from BTSP's row is the one hidden.
    named(c::engine_combo)->setCurrentIndex(2);
    search_for("ABP-123");
    EXPECT_EQ(column(1), QStringList{q("【双击播放】ABP-124")});
    EXPECT_EQ(count(), q("显示 1/2 条"));
    end_window();

    // The next run: the box as it was left, and the row of a resource copied before marked in a
    // search of another engine, which names it differently.
    start_window();
    EXPECT_TRUE(named(c::hide_marked_box)->isChecked());
    window->pages()->setCurrentIndex(1);
    named(c::engine_combo)->setCurrentIndex(2);
    search_for("ABP-123");
    EXPECT_EQ(column(1), QStringList{q("【双击播放】ABP-124")});
    EXPECT_EQ(count(), q("显示 1/2 条"));
    named(c::hide_marked_box)->setChecked(false);
    EXPECT_EQ(count(), QString());
    EXPECT_EQ(column(0), (QStringList{q("√1"), "2"}));
    EXPECT_EQ(tooltip(0), q("ABP-123 中文字幕\n已复制链接 T"));
    // Played now: marked at once, the newest line on top.
    act_on("ABP-123 中文字幕", "在线播放");
    EXPECT_EQ(tooltip(0), q("ABP-123 中文字幕\n已播放 T\n已复制链接 T"));
    end_window();

    start_window();
    EXPECT_FALSE(named(c::hide_marked_box)->isChecked());
}

}  // namespace
