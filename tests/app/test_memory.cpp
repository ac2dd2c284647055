// What the window remembers between runs: two window lifetimes on one data folder, a data folder
// that cannot be written, and a damaged database met at start.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/memory.h"
#include "app/result_list.h"
#include "app/search_page.h"
#include "app/startup.h"
#include "config/config.h"
#include "core/files.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "store/store.h"
#include "tests/search/search_site.h"
#include "tests/support/gui_support.h"
#include "text/charset.h"

namespace {

namespace fs = std::filesystem;
namespace c = gui::controls;
using gui_test::wait_until;

QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// A data folder and a configuration of the test's own; windows started and ended on them.
class MemoryTest : public testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/xinghe-memory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        set_data_home(root + "/data");
        fs::create_directories(root + "/run");
        core::write_whole_file(root + "/run/" + config::config_file_name, site.stored_config());
    }
    void TearDown() override {
        if (window != nullptr) end_window();
        fs::remove_all(root);
    }

    void set_data_home(const std::string& folder) {
        data_home = folder;
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }

    void start_window() {
        window = std::make_unique<app::MainWindow>();
        app::set_main_window(window.get());
        app::handle_main_window_creation_in(root + "/run");
        window->show();
        ASSERT_TRUE(wait_until([this] { return app::memory_loaded(window.get()); }));
    }
    void end_window() {
        EXPECT_TRUE(wait_until([this] { return !app::search_running(window.get()); }));
        app::flush_memory(window.get());
        app::set_main_window(nullptr);
        window.reset();
    }

    template <class T>
    T* named(gui::Control<T> control) const {
        return gui::find(window.get(), control);
    }
    void search_for(const char* keyword_utf8) {
        named(c::keyword_box)->setText(q(keyword_utf8));
        QTest::keyClick(named(c::keyword_box), Qt::Key_Return);
        ASSERT_TRUE(wait_until([this] { return !app::search_running(window.get()); }));
    }
    QStringList offered(gui::Control<QLineEdit> box) const {
        QStringList entries;
        const QAbstractItemModel* model = named(box)->completer()->model();
        for (int row = 0; row < model->rowCount(); ++row) entries << model->index(row, 0).data().toString();
        return entries;
    }
    QAbstractItemView* popup() const { return named(c::keyword_box)->completer()->popup(); }
    std::vector<std::string> stored(store::History kind) const {
        store::Opened opened = store::open_database(data_home + "/xinghe");
        return opened.database ? store::history(*opened.database, kind) : std::vector<std::string>{"(none)"};
    }
    void click_header(int column) {
        QHeaderView* header = named(c::result_list)->header();
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    std::string root, data_home;
    search_test::SearchSite site;
    gui_test::AnsweredBoxes boxes;
    std::unique_ptr<app::MainWindow> window;
};

TEST_F(MemoryTest, KeywordsAddressesAndChoicesOutliveTheWindow) {
    site.serve("/code/search/ABP-123/", "code_first.html");
    start_window();
    EXPECT_TRUE(offered(c::keyword_box).isEmpty());
    named(c::engine_combo)->setCurrentIndex(2);
    search_for("ABP-123");
    search_for("<b>黑客</b>");  // nothing served: the search fails, the keyword stays
    search_for("ABP-123");      // again: back on top, once
    search_for("   ");
    window->pages()->setCurrentIndex(1);
    click_header(3);
    click_header(3);
    ASSERT_EQ(app::result_sort(named(c::result_list)), std::make_pair(3, Qt::DescendingOrder));
    named(c::all_engines_switch)->setChecked(true);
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

TEST_F(MemoryTest, TheKeywordBoxOffersMatchesAllOnDownAndForgetsOnDeleteAndClear) {
    site.serve("/code/search/ABP-123/", "code_first.html");
    start_window();
    named(c::engine_combo)->setCurrentIndex(2);
    for (const char* keyword : {"ABP-123", "<i>中国</i>", "abc"}) search_for(keyword);
    QLineEdit* box = named(c::keyword_box);
    box->clear();
    box->setFocus();

    QTest::keyClicks(box, "AB");  // any case, anywhere in the entry
    ASSERT_TRUE(wait_until([this] { return popup()->isVisible(); }));
    EXPECT_EQ(box->completer()->completionCount(), 2);
    QTest::keyClick(popup(), Qt::Key_Escape);
    box->clear();
    QTest::keyClick(box, Qt::Key_Down);
    ASSERT_TRUE(wait_until([this] { return popup()->isVisible(); }));
    ASSERT_EQ(popup()->model()->rowCount(), 3);
    // Markup in an entry shows as typed.
    EXPECT_EQ(popup()->model()->index(1, 0).data().toString(), q("<i>中国</i>"));

    popup()->setCurrentIndex(popup()->model()->index(1, 0));
    QTest::keyClick(popup(), Qt::Key_Delete);
    EXPECT_EQ(offered(c::keyword_box), (QStringList{"abc", "ABP-123"}));
    EXPECT_TRUE(box->text().isEmpty());
    QTest::keyClick(popup(), Qt::Key_Escape);
    app::flush_memory(window.get());
    EXPECT_EQ(stored(store::History::keyword), (std::vector<std::string>{"abc", "ABP-123"}));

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
    EXPECT_NE(named(c::status_line)->text(), q("无法使用数据文件夹，本次运行不保存搜索记录"));
    // Offered for this run all the same.
    EXPECT_EQ(offered(c::keyword_box), QStringList{"ABP-123"});
    EXPECT_TRUE(boxes.asked().empty());
}

TEST_F(MemoryTest, ADamagedDatabaseIsMovedAsideAndTheWindowStartsAfresh) {
    fs::create_directories(data_home + "/xinghe");
    core::write_whole_file(data_home + "/xinghe/" + store::file_name,
                           {'n', 'o', 't', ' ', 'a', ' ', 'd', 'b'});
    start_window();
    EXPECT_TRUE(named(c::status_line)->text().isEmpty());
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(data_home + "/xinghe"))
        aside += entry.path().filename().string().find(".damaged-") != std::string::npos;
    EXPECT_EQ(aside, 1);
    EXPECT_TRUE(stored(store::History::keyword).empty());
}

}  // namespace
