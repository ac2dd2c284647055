// "全部引擎" on the search page: the switch and the combo, rows as the engines answer, one row per
// resource with its sources in the name's tooltip, the row's engine after folding, one status line,
// and "加载更多" in the mode the listed search was started with.

#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>

#include "gui/controls.h"
#include "tests/search/search_page_fixture.h"

namespace {

using namespace search_page_test;

const std::string china = search_test::china_encoded;
const std::string btdigg_first = "/btdigg/search?q=" + china;
const std::string ed2k_first = "/ed2k/search/" + china + "?page=1&mode=thumb";
const std::string code_first = "/code/search/" + china + "/";
const std::string btsp_first = "/search/" + china + "/currentPage/1";

class AllEnginesPage : public SearchPageTest {
  protected:
    QCheckBox* all_switch() const { return named(gui::controls::all_engines_switch); }
    QString status() const { return named(gui::controls::status_line)->text(); }
    QString tooltip(int index) const { return cell(index, 1).data(Qt::ToolTipRole).toString(); }
    QModelIndex named_row(const QString& name) const { return named_index(q("【双击播放】") + name); }
    QString tooltip_of(const char* name) const { return named_row(q(name)).data(Qt::ToolTipRole).toString(); }
    void serve_first_pages() {
        site.serve(btdigg_first, "btdigg_first.html");
        site.serve(ed2k_first, "ed2k_first.html");
        site.serve(code_first, "code_first.html");
        site.serve(btsp_first, "btsp_shared.html");
    }
};

TEST_F(AllEnginesPage, TheSwitchStartsOffSitsBesideTheComboAndRestsItWhileOn) {
    QCheckBox* box = all_switch();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->text(), q("全部引擎"));
    EXPECT_EQ(box->parentWidget(), combo()->parentWidget());
    EXPECT_EQ(box->height(), combo()->height());
    EXPECT_EQ(box->font(), combo()->font());
    // In room of its own: it covers no other control of the group.
    for (QWidget* other :
         box->parentWidget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (other == box || !other->isVisibleTo(window)) continue;
        EXPECT_FALSE(other->geometry().intersects(box->geometry())) << other->objectName().toStdString();
    }
    combo()->setCurrentIndex(1);
    box->setChecked(true);
    EXPECT_FALSE(combo()->isEnabled());
    EXPECT_EQ(combo()->currentIndex(), 1);
    box->setChecked(false);
    EXPECT_TRUE(combo()->isEnabled());
    EXPECT_EQ(combo()->currentIndex(), 1);
}

TEST_F(AllEnginesPage, RowsListAsEnginesAnswerFoldedWithTheirSourcesAndKeepTheirFirstFindersEngine) {
    serve_first_pages();
    // btsp answers first, then the others.
    std::promise<void> others;
    const std::shared_future<void> later = others.get_future().share();
    for (const std::string& target : {btdigg_first, ed2k_first, code_first}) site.hold_until(target, later);
    keyword_box()->setText(q("中国"));
    all_switch()->setChecked(true);
    press(gui::controls::search_button);
    ASSERT_TRUE(wait_until([this] { return row_count() == 3; }));
    EXPECT_TRUE(notice_shown());
    EXPECT_EQ(tooltip(0), q("中国合伙人 BTSP\n来源：BTSP"));
    others.set_value();
    ASSERT_TRUE(wait_until([this] { return !app::search_running(window); }));

    ASSERT_EQ(row_count(), 7);
    EXPECT_TRUE(notice_hidden());
    EXPECT_TRUE(boxes.asked().empty());
    EXPECT_EQ(
        status(),
        q("全部引擎搜索完毕,共7条资源(合并重复2条),鼠标右键选择播放或者下载,点击\"加载更多\"可以显示更多"));
    for (int i = 0; i < 7; ++i) EXPECT_EQ(row(i)[0], QString::number(i + 1));
    // The engines named these two differently: each name, beside its engine.
    EXPECT_EQ(
        tooltip(0),
        q("中国合伙人 BTSP\nBTSP：中国合伙人 BTSP\nBTDIGG：中国合伙人.2013.1080p.mkv\n来源：BTSP、BTDIGG"));
    EXPECT_EQ(tooltip(1), q("ABP-123 BTSP\nBTSP：ABP-123 BTSP\n番号：ABP-123 中文字幕\n来源：BTSP、番号"));
    EXPECT_EQ(tooltip_of("a.avi"), q("a.avi\n来源：ed2k"));

    // Each row's complete link is its first finder's: btsp's bare hash, btdigg's magnet, ed2k's
    // file link, whatever the combo holds.
    combo()->setCurrentIndex(2);
    const std::vector<std::pair<QString, QString>> links = {
        {q("中国合伙人 BTSP"), "magnet:?xt=urn:btih:" + QString(40, '1')},
        {q("American.Dreams.in.China.720p.mp4"), "magnet:?xt=urn:btih:" + QString(40, '2')},
        {q("a.avi"), "ed2k://|file|a.avi|123|ABC|"}};
    for (const auto& [name, link] : links) {
        const QModelIndex item = named_row(name);
        ASSERT_TRUE(item.isValid()) << name.toStdString();
        list()->setCurrentIndex(item);
        trigger("复制链接");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    }
}

TEST_F(AllEnginesPage, LoadMoreGoesOnInTheModeOfTheListedSearchAndTheLastPageIsToldOnce) {
    serve_first_pages();
    keyword_box()->setText(q("中国"));
    all_switch()->setChecked(true);
    run(gui::controls::search_button);
    ASSERT_EQ(row_count(), 7);

    all_switch()->setChecked(false);  // the listed search goes on with every engine
    site.forget_requests();
    site.serve(btdigg_first + "&p=1", "btdigg_more.html");
    site.serve("/ed2k/search/" + china + "?page=2&mode=thumb", "ed2k_more.html");
    site.serve("/code/search/" + china + "/1", "code_more.html");
    site.serve("/search/" + china + "/currentPage/2", "btsp_more.html");
    run(gui::controls::load_more_button);
    EXPECT_EQ(site.targets().size(), 4u);
    ASSERT_EQ(row_count(), 10);
    EXPECT_EQ(row(9)[0], "10");
    EXPECT_EQ(tooltip_of("只在BTSP.mkv"),
              q("只在BTSP.mkv\nBTSP：只在BTSP.mkv\n番号：ABP-125\n来源：BTSP、番号"));  // code's ABP-125 is
                                                                                        // that resource
    EXPECT_EQ(
        status(),
        q("全部引擎搜索完毕,共10条资源(合并重复3条),鼠标右键选择播放或者下载,点击\"加载更多\"可以显示更多"));

    // Every engine's next page is missing: each fails and none is asked again.
    site.forget_requests();
    run(gui::controls::load_more_button);
    EXPECT_EQ(site.targets().size(), 3u);  // ed2k has listed its total
    EXPECT_TRUE(status().endsWith(q(",连接失败:BTDIGG、番号、BTSP")));
    // Longer than the status line: the whole text is its tooltip.
    EXPECT_EQ(named(gui::controls::status_line)->toolTip(), status());
    run(gui::controls::load_more_button);
    EXPECT_EQ(site.targets().size(), 3u);
    ASSERT_EQ(boxes.asked().size(), 1u);
    EXPECT_EQ(boxes.asked()[0].text, text::utf8_to_gbk("已经是最后一页"));
    EXPECT_TRUE(notice_hidden());
}

TEST_F(AllEnginesPage, AOneEngineSearchAfterEveryEngineStartsCleanAndLoadMoreStaysOnThatEngine) {
    serve_first_pages();
    keyword_box()->setText(q("中国"));
    all_switch()->setChecked(true);
    run(gui::controls::search_button);
    ASSERT_EQ(row_count(), 7);

    // One engine now: 番号 lists its two rows, both of which the earlier search had listed too.
    all_switch()->setChecked(false);
    combo()->setCurrentIndex(2);
    run(gui::controls::search_button);
    ASSERT_EQ(row_count(), 2);

    // Its next page repeats a hash of the earlier search's list, not of this one's.
    site.forget_requests();
    site.serve("/code/search/" + china + "/1", "code_more.html");
    site.serve(btdigg_first + "&p=1", "btdigg_more.html");
    run(gui::controls::load_more_button);
    ASSERT_EQ(site.targets(), std::vector<std::string>{"/code/search/" + china + "/1"});
    ASSERT_EQ(row_count(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(i)[0], QString::number(i + 1));
    EXPECT_EQ(row(2)[1], q("【双击播放】ABP-125"));
    EXPECT_FALSE(status().contains(q("合并重复")));
    EXPECT_FALSE(tooltip(2).contains(q("来源：")));
}

}  // namespace
