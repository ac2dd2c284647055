#pragma once
// What the program remembers between runs: the keywords searched, the addresses typed into the
// two player panes, the choices on the search page and what was done with which resource. One
// SQLite database in the user's data folder ($XDG_DATA_HOME/xinghe/memory.sqlite, by default
// ~/.local/share/xinghe/), the file readable by its owner only. Never a password, a cookie or a
// page.
//
// Every call here touches the file: the window calls them on a worker of its own (app/memory.h),
// never on the GUI thread. Texts are stored as the bytes given (the program's GBK text).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace store {

inline constexpr const char* file_name = "memory.sqlite";
// The newest schema this program writes; older files are brought up to it when opened.
inline constexpr int schema_version = 1;
// How many entries each history keeps.
inline constexpr int history_limit = 500;

// The folder the database lives in: $XDG_DATA_HOME/xinghe, or ~/.local/share/xinghe when that
// variable is unset or not an absolute path; empty when neither can be found.
std::string data_directory();

// One open database. Used by one thread at a time.
struct Database {
    sqlite3* handle = nullptr;
    std::string path;
    ~Database();
};

struct Opened {
    std::unique_ptr<Database> database;  // none: the program goes on without memory
    // One line for the log when the file was moved aside or could not be opened; empty otherwise.
    std::string log_line;
};

// Opens (making the folder and the file when missing) the database in `directory`, brings its
// schema up to date, and answers with it. A file that is damaged or not ours is renamed
// "<name>.damaged-<time>" and a fresh one made. A folder that cannot be written, or a file from a
// newer program, gives no database.
Opened open_database(const std::string& directory);

// "ok" when SQLite finds nothing wrong with the file, else what it found.
std::string integrity_check(Database& database);

enum class History { keyword = 0, cloud_address = 1, hd_address = 2 };

// The entries of one history, newest first.
std::vector<std::string> history(Database& database, History kind);
// Puts `entry` on top of its history (moving it there when it was further down) and drops what
// falls beyond the limit. An empty entry is not kept.
void remember(Database& database, History kind, std::string_view entry);
void forget(Database& database, History kind, std::string_view entry);
void forget_all(Database& database, History kind);

// A choice by its name (the engine, the all-engine box, the list's sort), as the caller wrote it.
std::optional<std::string> choice(Database& database, std::string_view name);
void set_choice(Database& database, std::string_view name, std::string_view value);

// What was done with a resource: its key (the info-hash or ed2k hash rows are merged by), the
// action, and when (seconds since the epoch).
struct Action {
    std::string key;
    std::string action;
    std::int64_t time = 0;
    bool operator==(const Action&) const = default;
};
void record_action(Database& database, const Action& action);
// Several at once, in one transaction: a copy of every row of a large list is one write.
void record_actions(Database& database, const std::vector<Action>& actions);
// The actions on the given resources, newest first (ties in the order recorded, newest first).
std::vector<Action> actions(Database& database, const std::vector<std::string>& keys);
// Of every resource, the newest time of each action done with it: what the list marks, whatever
// the number of times each was done. In the order they were last done, oldest first.
std::vector<Action> latest_actions(Database& database);

}  // namespace store
