#include "app/memory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStringListModel>
#include <QTreeView>

#include "app/history_box.h"
#include "app/main_window.h"
#include "app/result_list.h"
#include "app/result_model.h"
#include "core/threads.h"
#include "gui/controls.h"
#include "gui/qt_text.h"
#include "gui/ui.h"
#include "store/store.h"

namespace app {

namespace {

using Job = std::function<void(store::Database&)>;

// What the window needs from the file at start.
struct Remembered {
    bool usable = false;
    std::vector<std::string> histories[3];  // by store::History
    std::optional<std::string> engine, all_engines, sort, hide_marked;
    KeptMarks marks;
};

// The deeds as the file names them.
constexpr const char* deed_names[deed_count] = {"play", "copy", "download"};

// The worker's side: it opens the file, sends what it holds to the window, then writes what the
// window hands over, one short transaction a job, until the window goes. Shared, as the window
// may go first.
class Writer {
  public:
    void post(Job job) {
        std::lock_guard lock(mutex_);
        if (unusable_ || closed_) return;
        jobs_.push_back(std::move(job));
        changed_.notify_all();
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }
    void wait_idle(int timeout_ms) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                          [this] { return unusable_ || ended_ || (jobs_.empty() && !busy_); });
    }

    void run(const std::string& directory, const std::function<void(Remembered)>& deliver) {
        store::Opened opened = store::open_database(directory);
        if (!opened.log_line.empty()) std::fprintf(stderr, "%s\n", opened.log_line.c_str());
        Remembered remembered;
        if (opened.database != nullptr) {
            store::Database& database = *opened.database;
            remembered.usable = true;
            for (const store::History kind :
                 {store::History::keyword, store::History::cloud_address, store::History::hd_address})
                remembered.histories[static_cast<int>(kind)] = store::history(database, kind);
            remembered.engine = store::choice(database, "engine");
            remembered.all_engines = store::choice(database, "all_engines");
            remembered.sort = store::choice(database, "sort");
            remembered.hide_marked = store::choice(database, "hide_marked");
            // Oldest first: the order they come in tells deeds of one second apart, all before
            // any deed of this run.
            std::int64_t order = -(std::int64_t{1} << 62);
            for (store::Action& action : store::latest_actions(database)) {
                ++order;
                for (int deed = 0; deed < deed_count; ++deed) {
                    if (action.action != deed_names[deed] || action.key.empty()) continue;
                    const auto [found, added] = remembered.marks.marks.try_emplace(std::move(action.key));
                    found->second.when[deed] = action.time;
                    found->second.order[deed] = order;
                    if (added) remembered.marks.hashes.insert(key_hash(found->first));
                    break;
                }
            }
        }
        deliver(std::move(remembered));
        std::unique_lock lock(mutex_);
        if (opened.database == nullptr) {
            unusable_ = true;
            jobs_.clear();
            changed_.notify_all();
            return;
        }
        // Ends when the window closes it or the program stops its workers on the way out; what is
        // queued by then still goes into the file.
        const std::stop_token stop = core::current_stop_token();
        for (;;) {
            changed_.wait(lock, stop, [this] { return closed_ || !jobs_.empty(); });
            if (jobs_.empty()) break;
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            lock.unlock();
            job(*opened.database);
            lock.lock();
            busy_ = false;
            changed_.notify_all();
        }
        // Closed before it is said to be over: whoever waits for the end may remove the folder.
        lock.unlock();
        opened.database.reset();
        lock.lock();
        ended_ = true;
        changed_.notify_all();
    }
    // Until the worker has closed the file, at most `timeout_ms`.
    void wait_ended(int timeout_ms) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return unusable_ || ended_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<Job> jobs_;
    bool closed_ = false, unusable_ = false, busy_ = false, ended_ = false;
};

QString to_q(const std::string& gbk) { return gui::to_qstring(gbk); }

// The window's side, on the GUI thread.
class Memory : public QObject {
  public:
    explicit Memory(MainWindow* window) : QObject(window), window_(window) {
        setObjectName(object_name());
        for (auto& entries : entries_) entries = new QStringListModel(this);
    }
    // The file is closed when the window is gone: the next window, or a test removing the data
    // folder, never meets it half closed.
    ~Memory() override {
        writer_->close();
        writer_->wait_ended(1000);
    }
    static QString object_name() { return QStringLiteral("记忆"); }

    std::shared_ptr<Writer> writer_ = std::make_shared<Writer>();
    QStringListModel* entries_[3] = {};
    bool loaded_ = false;

    QStringListModel* entries(store::History kind) { return entries_[static_cast<int>(kind)]; }

    // Puts `entry` on top of its offer and of the file's history.
    void remember(store::History kind, const QString& entry) {
        if (entry.trimmed().isEmpty()) return;
        QStringList list = entries(kind)->stringList();
        list.removeAll(entry);
        list.prepend(entry);
        while (list.size() > store::history_limit) list.removeLast();
        entries(kind)->setStringList(list);
        writer_->post([kind, gbk = gui::from_qstring(entry)](store::Database& database) {
            store::remember(database, kind, gbk);
        });
    }
    void forget(store::History kind, const QString& entry) {
        writer_->post([kind, gbk = gui::from_qstring(entry)](store::Database& database) {
            store::forget(database, kind, gbk);
        });
    }
    void forget_all(store::History kind) {
        entries(kind)->setStringList({});
        writer_->post([kind](store::Database& database) { store::forget_all(database, kind); });
    }

    // A choice the user changed: written unless it is what the file already holds, and not
    // overwritten by what the file said when that arrives later.
    void choose(const char* name, const std::string& value) {
        if (restoring_) return;
        if (!loaded_) touched_.push_back(name);
        std::string& last = last_written_[name];
        if (last == value) return;
        last = value;
        writer_->post([name, value](store::Database& database) { store::set_choice(database, name, value); });
    }
    void record(std::vector<std::string> keys, Deed deed, std::int64_t time) {
        std::vector<store::Action> actions;
        actions.reserve(keys.size());
        for (std::string& key : keys) {
            if (!key.empty()) actions.push_back({std::move(key), deed_names[static_cast<int>(deed)], time});
        }
        if (actions.empty()) return;
        writer_->post([actions = std::move(actions)](store::Database& database) {
            store::record_actions(database, actions);
        });
    }
    bool touched(const char* name) const {
        return std::find(touched_.begin(), touched_.end(), std::string(name)) != touched_.end();
    }

    void take(Remembered& remembered);

  private:
    QPointer<MainWindow> window_;
    bool restoring_ = false;
    std::vector<std::string> touched_;
    std::map<std::string, std::string> last_written_;
};

Memory* memory_of(const MainWindow* window) {
    return window == nullptr ? nullptr
                             : window->findChild<Memory*>(Memory::object_name(), Qt::FindDirectChildrenOnly);
}

void Memory::take(Remembered& remembered) {
    loaded_ = true;
    if (!remembered.usable) {
        // Said once, where the search says how it went; the next search's words replace it.
        if (auto* status = gui::find(window_.data(), gui::controls::status_line))
            status->setText(QStringLiteral("无法使用数据文件夹，本次运行不保存搜索记录"));
        return;
    }
    // What was typed before the file answered stays on top of what the file held.
    for (int kind = 0; kind < 3; ++kind) {
        QStringList list = entries_[kind]->stringList();
        for (const std::string& entry : remembered.histories[kind]) {
            const QString shown = to_q(entry);
            if (!list.contains(shown)) list.append(shown);
        }
        while (list.size() > store::history_limit) list.removeLast();
        entries_[kind]->setStringList(list);
    }
    restoring_ = true;
    if (remembered.engine && !touched("engine")) {
        last_written_["engine"] = *remembered.engine;
        if (auto* combo = gui::find(window_.data(), gui::controls::engine_combo)) {
            const int index =
                combo->findText(to_q(*remembered.engine), Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0) combo->setCurrentIndex(index);
        }
    }
    if (remembered.all_engines && !touched("all_engines")) {
        last_written_["all_engines"] = *remembered.all_engines;
        if (auto* box = gui::find(window_.data(), gui::controls::all_engines_switch))
            box->setChecked(*remembered.all_engines == "1");
    }
    if (remembered.hide_marked && !touched("hide_marked")) {
        last_written_["hide_marked"] = *remembered.hide_marked;
        if (auto* box = gui::find(window_.data(), gui::controls::hide_marked_box))
            box->setChecked(*remembered.hide_marked == "1");
    }
    // Marks made before the file answered stay; the model keeps the newest of each deed.
    if (ResultModel* model = result_model(gui::find(window_.data(), gui::controls::result_list)))
        model->add_marks(std::move(remembered.marks));
    if (remembered.sort && !touched("sort")) {
        last_written_["sort"] = *remembered.sort;
        int column = -1, order = 0;
        auto* list = gui::find(window_.data(), gui::controls::result_list);
        if (list != nullptr && std::sscanf(remembered.sort->c_str(), "%d %d", &column, &order) == 2 &&
            column >= 0 && column < list->model()->columnCount() &&
            (order == Qt::AscendingOrder || order == Qt::DescendingOrder))
            set_result_sort(list, column, static_cast<Qt::SortOrder>(order));
    }
    restoring_ = false;
}

void connect_history_box(Memory* memory, QLineEdit* box, store::History kind) {
    if (box == nullptr) return;
    offer_history(box, memory->entries(kind),
                  [memory, kind](const QString& entry) { memory->forget(kind, entry); });
}

void remember_on_click(MainWindow* window, Memory* memory, gui::Control<QAbstractButton> button,
                       gui::Control<QLineEdit> box, store::History kind) {
    auto* pressed = gui::find(window, button);
    auto* edit = gui::find(window, box);
    if (pressed == nullptr || edit == nullptr) return;
    // The hint the box starts with is no address anybody typed.
    QObject::connect(pressed, &QAbstractButton::clicked, memory, [memory, edit, kind, hint = edit->text()] {
        if (edit->text() != hint) memory->remember(kind, edit->text());
    });
}

}  // namespace

void connect_memory(MainWindow* window) {
    auto* memory = new Memory(window);
    using store::History;
    namespace c = gui::controls;

    auto* keyword_box = gui::find(window, c::keyword_box);
    connect_history_box(memory, keyword_box, History::keyword);
    connect_history_box(memory, gui::find(window, c::cloud_link_box), History::cloud_address);
    connect_history_box(memory, gui::find(window, c::hd_link_box), History::hd_address);
    if (keyword_box != nullptr) {
        add_clear_history_item(keyword_box, [memory] { memory->forget_all(History::keyword); });
        const auto searched = [memory, keyword_box] {
            memory->remember(History::keyword, keyword_box->text());
        };
        QObject::connect(keyword_box, &QLineEdit::returnPressed, memory, searched);
        if (auto* button = gui::find(window, c::search_button))
            QObject::connect(button, &QAbstractButton::clicked, memory, searched);
    }
    remember_on_click(window, memory, c::cloud_play_button, c::cloud_link_box, History::cloud_address);
    remember_on_click(window, memory, c::hd_play_button, c::hd_link_box, History::hd_address);

    if (auto* combo = gui::find(window, c::engine_combo)) {
        QObject::connect(combo, &QComboBox::currentIndexChanged, memory, [memory, combo](int index) {
            if (index >= 0) memory->choose("engine", gui::from_qstring(combo->itemText(index)));
        });
    }
    if (auto* box = gui::find(window, c::all_engines_switch)) {
        QObject::connect(box, &QCheckBox::toggled, memory,
                         [memory](bool on) { memory->choose("all_engines", on ? "1" : "0"); });
    }
    if (auto* box = gui::find(window, c::hide_marked_box)) {
        QObject::connect(box, &QCheckBox::toggled, memory,
                         [memory](bool on) { memory->choose("hide_marked", on ? "1" : "0"); });
    }
    if (auto* list = gui::find(window, c::result_list)) {
        const auto save_sort = [memory, list] {
            const auto [column, order] = result_sort(list);
            if (column >= 0) memory->choose("sort", std::to_string(column) + ' ' + std::to_string(order));
        };
        // A click flips the header's indicator before the list takes the new order, so the click
        // itself is heard too (after the list's own handler, connected before this one).
        QObject::connect(list->header(), &QHeaderView::sortIndicatorChanged, memory, save_sort);
        QObject::connect(list->header(), &QHeaderView::sectionClicked, memory, save_sort);
    }
    // The window at the end of the program: what is queued goes into the file before the process ends.
    QObject::connect(window, &MainWindow::window_destroyed, memory, [window] { flush_memory(window, 1000); });

    // Opened off the GUI thread; the answer comes back as one queued call.
    // The environment is read here: the worker must not race a test that sets it.
    QPointer<Memory> guarded(memory);
    core::start_worker([writer = memory->writer_, guarded, directory = store::data_directory()] {
        writer->run(directory, [guarded](Remembered remembered) {
            gui::post_to_gui([guarded, remembered = std::move(remembered)]() mutable {
                if (guarded != nullptr) guarded->take(remembered);
            });
        });
    });
}

void remember_deed(MainWindow* window, std::vector<std::string> keys, Deed deed,
                   const std::vector<int>& rows) {
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    if (ResultModel* model = result_model(gui::find(window, gui::controls::result_list)))
        model->mark(keys, deed, now, rows);
    if (Memory* memory = memory_of(window)) memory->record(std::move(keys), deed, now);
}

bool memory_loaded(const MainWindow* window) {
    const Memory* memory = memory_of(window);
    return memory != nullptr && memory->loaded_;
}

void flush_memory(const MainWindow* window, int timeout_ms) {
    if (Memory* memory = memory_of(window)) memory->writer_->wait_idle(timeout_ms);
}

}  // namespace app
