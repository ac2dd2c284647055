#include "app/search_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include "app/main_window.h"
#include "app/memory.h"
#include "app/result_list.h"
#include "app/result_model.h"
#include "app/startup.h"
#include "app/texts.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "gui/shell.h"
#include "gui/ui.h"
#include "player/browser_pane.h"
#include "search/engines.h"
#include "search/folding.h"
#include "search/search.h"
#include "search/texts.h"
#include "text/links.h"

namespace app {

namespace {

constexpr int cloud_play_page = 0;

// The combo is editable: a typed text that names no item means no current selection.
int engine_selection(const QWidget* window) {
    const auto* combo = gui::find(window, gui::controls::engine_combo);
    if (combo == nullptr) return -1;
    const int index = combo->currentIndex();
    if (index >= 0 && combo->itemText(index) == combo->currentText()) return index;
    return combo->findText(combo->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// The search page's controls as the search logic sees them. Every call comes from a worker
// (or the GUI thread itself) and is carried onto the GUI thread.
class WindowSearchView : public search::SearchView {
  public:
    explicit WindowSearchView(MainWindow* window) : window_(window) {}

    text::Text keyword() override {
        QString value;
        gui::run_on_gui([&] {
            if (auto* edit = gui::find(window_, gui::controls::keyword_box)) value = edit->text();
        });
        return gui::from_qstring(value);
    }

    int engine_index() override {
        int index = -1;
        gui::run_on_gui([&] { index = engine_selection(window_); });
        return index;
    }

    config::Endpoints endpoints() override { return app::endpoints(); }

    void clear_rows() override {
        gui::run_on_gui([&] {
            if (ResultModel* model = result_model(gui::find(window_, gui::controls::result_list)))
                model->clear();
        });
    }

    void append_rows(std::vector<search::ResultRow> rows) override {
        // The rows are made ready here, on the worker; the GUI thread only takes them in.
        std::vector<ListedRow> listed;
        listed.reserve(rows.size());
        for (search::ResultRow& row : rows) listed.push_back(listed_row(std::move(row)));
        // Queued without waiting: the worker goes on with the next batch while the GUI thread
        // takes this one in. A page's rows reach the list a share per turn of the event loop, so
        // the window paints meanwhile; the changes given after them wait behind them.
        gui::post_to_gui([window = window_, rows = std::move(listed)]() mutable {
            if (ResultModel* model = result_model(gui::find(window.data(), gui::controls::result_list)))
                model->append_in_turns(std::move(rows));
        });
    }

    bool all_engines() override {
        bool on = false;
        gui::run_on_gui([&] {
            if (auto* box = gui::find(window_.data(), gui::controls::all_engines_switch))
                on = box->isChecked();
        });
        return on;
    }

    void add_row_sources(int row_number, std::vector<search::SearchEngine> sources,
                         std::vector<text::Text> names) override {
        // Queued behind the rows appended before, like them.
        gui::post_to_gui(
            [window = window_, row_number, sources = std::move(sources), names = std::move(names)]() mutable {
                if (auto* list = gui::find(window.data(), gui::controls::result_list))
                    set_row_sources(list, row_number, std::move(sources), std::move(names));
            });
    }

    void set_notice_visible(bool visible) override {
        gui::run_on_gui([&] {
            for (const gui::ControlName name : {gui::ControlName(gui::controls::loading_text),
                                                gui::ControlName(gui::controls::loading_picture)}) {
                if (auto* part = window_->findChild<QWidget*>(name.object_name())) part->setVisible(visible);
            }
        });
    }

    void set_status_text(const text::Text& status) override {
        const QString caption = gui::to_qstring(status).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        gui::run_on_gui([&] {
            auto* label = gui::find(window_, gui::controls::status_line);
            if (label == nullptr) return;
            label->setText(caption);
            // A text longer than the line (the all-engine summary with its failed engines) is
            // cut off on screen; the whole of it shows as a tooltip.
            const bool cut = label->fontMetrics().horizontalAdvance(caption) > label->contentsRect().width();
            label->setToolTip(cut ? caption : QString());
        });
    }

    void show_message(const text::Text& message) override { gui::message_box(message); }

  private:
    QPointer<MainWindow> window_;
};

// The view and the session of one window; they go when the window goes.
class SearchPage : public QObject {
  public:
    explicit SearchPage(MainWindow* window) : QObject(window), view(window), session(view) {
        setObjectName(object_name());
    }
    static QString object_name() { return QStringLiteral("搜索页"); }
    WindowSearchView view;
    search::SearchSession session;
};

QTreeView* result_list(const MainWindow* window) { return gui::find(window, gui::controls::result_list); }

// The selected rows' links for an action, in list order, each with the resource it names (empty
// for none), which the action is remembered by. A link that still holds a control character
// after the scrape's cleaning is never copied, played or handed over: the user is told once, and
// the action goes on with the others.
struct SelectedLinks {
    std::vector<text::Text> links;
    std::vector<std::string> keys;
    std::vector<int> rows;  // the list's rows, as shown now
};

SelectedLinks selected_links(const MainWindow* window) {
    SelectedLinks selected;
    const QTreeView* list = result_list(window);
    const ResultModel* model = result_model(list);
    if (model == nullptr) return selected;
    bool refused = false;
    for (const int row : selected_rows(list)) {
        const ListedRow& listed = model->row_at(row);
        std::optional<text::Text> link = row_complete_link(listed);
        if (!link) continue;
        if (text::holds_control_character(*link)) {
            refused = true;
            continue;
        }
        // The key from the link at hand: a copy of a whole list builds no link twice.
        selected.keys.push_back(search::resource_key(listed.link, *link).value_or(std::string()));
        selected.rows.push_back(row);
        selected.links.push_back(std::move(*link));
    }
    if (refused) gui::message_box(texts::link_has_control());
    return selected;
}

void open_result_menu_at(MainWindow* window, QPoint where) {
    const QTreeView* list = result_list(window);
    if (list == nullptr || selected_rows(list).empty()) return;
    window->result_menu()->popup(where);
}

// The first selected row plays.
void play_online(MainWindow* window) {
    const SelectedLinks selected = selected_links(window);
    const std::vector<text::Text>& links = selected.links;
    if (links.empty()) return;
    remember_deed(window, {selected.keys.front()}, Deed::played, {selected.rows.front()});
    window->pages()->setCurrentIndex(cloud_play_page);
    auto* link_box = gui::find(window, gui::controls::cloud_link_box);
    auto* player = qobject_cast<player::BrowserPane*>(gui::find(window, gui::controls::cloud_player));
    if (link_box == nullptr || player == nullptr) return;
    link_box->setText(gui::to_qstring(links.front()));
    // The player is sent to what the link box holds, as if the user had typed it there.
    player->navigate(gui::to_qstring(endpoints().cloud_play_base + gui::from_qstring(link_box->text())));
}

// Every selected row's link, one a line; a tooltip at the list says so, nothing to answer.
void copy_link(MainWindow* window) {
    SelectedLinks selected = selected_links(window);
    const std::vector<text::Text>& links = selected.links;
    if (links.empty()) return;
    text::Text lines;
    for (const text::Text& link : links) {
        if (!lines.empty()) lines += "\n";
        lines += link;
    }
    gui::set_clipboard_text(lines);
    remember_deed(window, std::move(selected.keys), Deed::copied, selected.rows);
    QTreeView* list = result_list(window);
    const QString note = gui::to_qstring(
        texts::copied_head() + text::to_text(static_cast<int>(links.size())) + texts::copied_tail());
    gui::show_plain_tooltip(list->viewport()->mapToGlobal(QPoint(20, list->viewport()->height() - 20)), note,
                            list);
}

// Each selected row's link goes to the program the desktop has for it: a download manager's
// link to it, an http or https address to the web browser. A page may write any scheme into
// its links; those the desktop must not be given (file:, a custom scheme, none) start nothing,
// and the user is told once for the whole action, after the others were handed over. Links no
// program takes go to the clipboard, and the user is told that too. All of it on a worker; the
// resources a program took are remembered as handed over.
void download(MainWindow* window) {
    SelectedLinks selected = selected_links(window);
    // The desktop may take seconds to say whether a program takes a link: the window goes on.
    gui::hand_over_on_worker([selected = std::move(selected), window = QPointer<MainWindow>(window)] {
        const std::vector<text::Text>& links = selected.links;
        int refused = 0;
        std::vector<text::Text> not_opened;
        std::vector<std::string> handed;
        for (std::size_t i = 0; i < links.size(); ++i) {
            const text::Text& link = links[i];
            switch (gui::open_address(link)) {
                case gui::HandOver::handed_over:
                    handed.push_back(selected.keys[i]);
                    break;
                case gui::HandOver::refused:
                    ++refused;
                    break;
                case gui::HandOver::no_program:
                    not_opened.push_back(link);
                    break;
            }
        }
        if (!handed.empty()) {
            gui::post_to_gui([window, handed = std::move(handed)] {
                if (window != nullptr) remember_deed(window, handed, Deed::handed_over);
            });
        }
        gui::tell_not_opened(not_opened);
        if (refused == 1 && links.size() == 1) {
            gui::message_box(texts::not_a_download_link());
        } else if (refused > 0) {
            gui::message_box(texts::some_not_download_links_head() + text::to_text(refused) +
                             texts::some_not_download_links_tail());
        }
    });
}

// A double-click on a row plays it; on the empty part of the list it does nothing, so the
// link box keeps what the user typed there.
class DoubleClickPlays : public QObject {
  public:
    DoubleClickPlays(MainWindow* window, QTreeView* list) : QObject(list), window_(window), list_(list) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonDblClick && window_ != nullptr) {
            const auto* click = static_cast<QMouseEvent*>(event);
            if (click->button() == Qt::LeftButton && list_->indexAt(click->position().toPoint()).isValid())
                play_online(window_);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QPointer<MainWindow> window_;
    QTreeView* list_;
};

// An item's text longer than the combo shows from its start, with the whole text as a tooltip
// (an editable combo's edit would otherwise scroll to the text's end).
void show_item_start(QComboBox* combo) {
    combo->setToolTip(combo->currentText());
    if (QLineEdit* edit = combo->lineEdit()) edit->setCursorPosition(0);
}

void on_menu_item(MainWindow* window, const char* item, void (*action)(MainWindow*)) {
    if (auto* entry = window->result_menu()->findChild<QAction*>(QString::fromUtf8(item)))
        QObject::connect(entry, &QAction::triggered, window, [window, action] { action(window); });
}

}  // namespace

std::unique_ptr<search::SearchView> make_search_view(MainWindow* window) {
    return std::make_unique<WindowSearchView>(window);
}

bool search_running(const MainWindow* window) {
    auto* page = static_cast<SearchPage*>(
        window->findChild<QObject*>(SearchPage::object_name(), Qt::FindDirectChildrenOnly));
    return page != nullptr && search::operation_running(page->session);
}

void connect_search_page(MainWindow* window) {
    auto* page = new SearchPage(window);
    search::SearchSession& session = page->session;

    auto* search_button = gui::find(window, gui::controls::search_button);
    auto* more_button = gui::find(window, gui::controls::load_more_button);
    auto* keyword_box = gui::find(window, gui::controls::keyword_box);
    QObject::connect(search_button, &QPushButton::clicked, page,
                     [&session] { search::start_search(session); });
    QObject::connect(keyword_box, &QLineEdit::returnPressed, page,
                     [&session] { search::start_search(session); });
    QObject::connect(more_button, &QPushButton::clicked, page, [&session] { search::load_more(session); });
    // Enter in the combo's edit must not add a fifth engine.
    if (auto* combo = gui::find(window, gui::controls::engine_combo)) {
        combo->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [combo] { show_item_start(combo); });
        show_item_start(combo);
        // With every engine asked, the combo rests; it keeps its selection for the switch's off.
        if (auto* all = gui::find(window, gui::controls::all_engines_switch))
            QObject::connect(all, &QCheckBox::toggled, combo, [combo](bool on) { combo->setEnabled(!on); });
    }

    auto* list = gui::find(window, gui::controls::result_list);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(list, &QWidget::customContextMenuRequested, window,
                     [window] { open_result_menu_at(window, QCursor::pos()); });
    set_up_result_list(list, gui::find(window, gui::controls::filter_box),
                       gui::find(window, gui::controls::hide_marked_box),
                       gui::find(window, gui::controls::filter_count),
                       {[window] { play_online(window); }, [window] { copy_link(window); },
                        [window](QPoint where) { open_result_menu_at(window, where); }});
    list->viewport()->installEventFilter(new DoubleClickPlays(window, list));

    on_menu_item(window, "在线播放", play_online);
    on_menu_item(window, "VIP播放", [](MainWindow*) { gui::message_box(search::texts::vip_only()); });
    on_menu_item(window, "复制链接", copy_link);
    on_menu_item(window, "迅雷下载", download);
}

}  // namespace app
