#pragma once
// What the search page's tests share: one window for all of them (as in the program, a worker may
// still be returning from its last step when a test ends), the loopback search site behind it,
// message boxes answered, and a recording desktop.

#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "app/controls.h"
#include "app/main_window.h"
#include "app/result_list.h"
#include "app/result_model.h"
#include "app/search_page.h"
#include "app/startup.h"
#include "config/config.h"
#include "core/files.h"
#include "gui/controls.h"
#include "gui/shell.h"
#include "player/browser_pane.h"
#include "tests/search/search_site.h"
#include "tests/support/gui_support.h"
#include "text/charset.h"

namespace search_page_test {

using gui_test::AnsweredBoxes;
using gui_test::wait_until;
using search_test::SearchSite;

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

class SearchPageTest : public testing::Test {
  protected:
    // One window serves every test and is never destroyed, as in the program: a worker may
    // still be returning from its last step when a test ends.
    static app::MainWindow* shared_window() {
        static app::MainWindow* window = [] {
            auto* made = new app::MainWindow;
            made->show();
            return made;
        }();
        return window;
    }

    void SetUp() override {
        window = shared_window();
        app::set_main_window(window);
        directory =
            std::filesystem::temp_directory_path() / ("xinghe-search-page-" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        core::write_whole_file((directory / config::config_file_name).string(), site.stored_config());
        app::handle_main_window_creation_in(directory.string());
        gui::set_address_opener([this](const text::Text& address) {
            opened.push_back(address);
            return programs_present;
        });

        clear_list();
        model()->sort(-1);  // the order rows come in, until a test sorts
        named(gui::controls::filter_box)->clear();
        combo()->setCurrentIndex(3);
        named(gui::controls::all_engines_switch)->setChecked(false);
        window->pages()->setCurrentIndex(1);
    }
    void TearDown() override {
        EXPECT_TRUE(wait_until([this] { return !app::search_running(window); }));
        window->result_menu()->hide();
        gui::set_address_opener(nullptr);
        std::filesystem::remove_all(directory);
    }

    template <class T>
    T* named(gui::Control<T> control) const {
        return gui::find(window, control);
    }
    QTreeView* list() const { return named(gui::controls::result_list); }
    app::ResultModel* model() const { return app::result_model(list()); }
    void clear_list() { model()->clear(); }
    // The rows that show (the filter's hidden ones are not the model's rows).
    int row_count() const { return model()->rowCount(); }
    QModelIndex cell(int row, int column) const { return model()->index(row, column); }
    QRect row_rect(int index) const {
        return list()->visualRect(cell(index, 0)).united(list()->visualRect(cell(index, 3)));
    }
    // The one row whose name cell reads `name` exactly, or an invalid index.
    QModelIndex named_index(const QString& name) const {
        const QModelIndexList found = model()->match(cell(0, 1), Qt::DisplayRole, name, 2, Qt::MatchExactly);
        return found.size() == 1 ? found.front() : QModelIndex();
    }
    QComboBox* combo() const { return named(gui::controls::engine_combo); }
    QLineEdit* keyword_box() const { return named(gui::controls::keyword_box); }
    bool notice_shown() const {
        return !named(gui::controls::loading_text)->isHidden() &&
               !named(gui::controls::loading_picture)->isHidden();
    }
    bool notice_hidden() const {
        return named(gui::controls::loading_text)->isHidden() &&
               named(gui::controls::loading_picture)->isHidden();
    }

    void press(gui::Control<QAbstractButton> button) { named(button)->click(); }
    // Presses `button` and waits until the operation it started has ended.
    void run(gui::Control<QAbstractButton> button) {
        press(button);
        ASSERT_TRUE(wait_until([this] { return !app::search_running(window); }));
    }
    QStringList row(int index) const {
        QStringList cells;
        for (int column = 0; index < row_count() && column < 4; ++column)
            cells << cell(index, column).data().toString();
        return cells;
    }
    // A row as a search of `engine` appends it (texts in UTF-8).
    void add_row(const char* stored_link, int engine = 3, const char* name = "x", const char* size = "1B",
                 const char* number = "1") {
        search::ResultRow row;
        row.number = number;
        row.name = text::utf8_to_gbk(std::string("【双击播放】") + name);
        row.link = text::utf8_to_gbk(stored_link);
        row.size = text::utf8_to_gbk(size);
        row.engine = static_cast<search::SearchEngine>(engine);
        app::append_result_rows(list(), {row});
    }
    void select_row(int index) { list()->setCurrentIndex(cell(index, 0)); }
    // The action, and what it hands to the desktop on a worker.
    void trigger(const char* item) {
        window->result_menu()->findChild<QAction*>(q(item))->trigger();
        EXPECT_TRUE(gui_test::wait_until([] { return gui::hand_overs_running() == 0; }));
    }
    QString player_address() const { return gui_test::pane(window, gui::controls::cloud_player)->address(); }
    QString cloud_base() const { return QString::fromStdString(site.endpoints().cloud_play_base); }

    app::MainWindow* window = nullptr;
    SearchSite site;
    AnsweredBoxes boxes;
    std::filesystem::path directory;
    std::vector<text::Text> opened;
    bool programs_present = true;  // whether the recording desktop has a program for what it is given
};

}  // namespace search_page_test
