/*
 * Gives each test a fresh temporary root: XDG_DATA_HOME points at root/data, and root/run holds
 * the search site's stored configuration, which startup reads from that folder. A test calls
 * start_window, drives the keyword box, completer and result list through the helpers, and can end
 * the window and start another on the same root to see what was kept. end_window waits for any
 * search, flushes memory, unregisters and destroys the window, in that order. TearDown ends a
 * window still open and then deletes the whole root.
 */
#pragma once
// What the memory tests share: a data folder and a configuration of the test's own, windows
// started and ended on them, the loopback search site, and message boxes answered.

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

namespace memory_test {

namespace fs = std::filesystem;
namespace c = gui::controls;
using gui_test::wait_until;

// Turns a UTF-8 literal into a QString, so Chinese test strings in the source compare correctly
// with widget texts.
inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

// A data folder and a configuration of the test's own; windows started and ended on them.
class MemoryTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the XXXXXX in place, so on success the array holds the created
        // folder's path.
        char pattern[] = "/tmp/xinghe-memory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        // Set before any window starts, so the store is created under this test's root and not the
        // user's real data folder.
        set_data_home(root + "/data");
        fs::create_directories(root + "/run");
        // The configuration goes into the run folder that start_window passes to startup, so every
        // window in the test reaches the loopback search site.
        core::write_whole_file(root + "/run/" + config::config_file_name, site.stored_config());
    }
    void TearDown() override {
        // The window is ended before the folder is removed, so its memory is flushed into a folder
        // that still exists.
        if (window != nullptr) end_window();
        fs::remove_all(root);
    }

    void set_data_home(const std::string& folder) {
        data_home = folder;
        // Overwrites any earlier value; the variable is process-wide, so each test replaces the
        // previous test's folder.
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }

    void start_window() {
        window = std::make_unique<app::MainWindow>();
        // The window is registered as the main window before creation is handled for the run
        // folder.
        app::set_main_window(window.get());
        app::handle_main_window_creation_in(root + "/run");
        window->show();
        // Tests may look at completers and stored history only after the memory has finished
        // loading.
        ASSERT_TRUE(wait_until([this] { return app::memory_loaded(window.get()); }));
    }
    void end_window() {
        // A search still running is waited for before the flush, so its results are part of what
        // gets written; the window is unregistered before it is destroyed, so the registration
        // never refers to a freed window.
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
        // Return in the keyword box starts the search; the helper returns only once it has ended.
        ASSERT_TRUE(wait_until([this] { return !app::search_running(window.get()); }));
    }
    QStringList offered(gui::Control<QLineEdit> box) const {
        QStringList entries;
        const QAbstractItemModel* model = named(box)->completer()->model();
        // Only column 0 of each completer row is read.
        for (int row = 0; row < model->rowCount(); ++row) entries << model->index(row, 0).data().toString();
        return entries;
    }
    QAbstractItemView* popup() const { return named(c::keyword_box)->completer()->popup(); }
    std::vector<std::string> stored(store::History kind) const {
        store::Opened opened = store::open_database(data_home + "/xinghe");
        // "(none)" stands for a database that did not open, so it cannot be mistaken for an empty
        // history.
        return opened.database ? store::history(*opened.database, kind) : std::vector<std::string>{"(none)"};
    }
    void click_header(int column) {
        QHeaderView* header = named(c::result_list)->header();
        // Clicks the middle of the column's section, in the header viewport's coordinates.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    }

    std::string root, data_home;
    search_test::SearchSite site;
    gui_test::AnsweredBoxes boxes;
    std::unique_ptr<app::MainWindow> window;
};

}  // namespace memory_test
