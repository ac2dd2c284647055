#include "store/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sqlite3.h>

#include "store/schema.h"
#include "store/statement.h"

namespace store {

namespace {

// mkdir -p, each new folder private to its owner as the data folder's convention asks.
bool make_folder(const std::string& directory) {
    std::string path;
    for (std::size_t at = 0; at != std::string::npos;) {
        const std::size_t next = directory.find('/', at + 1);
        path = directory.substr(0, next);
        at = next;
        if (path.empty() || path == "/") continue;
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    // The folder itself, never where a link in it points: XDG_DATA_HOME may be a folder others
    // can write, and a link planted there would lead the file into a folder of theirs.
    struct stat info {};
    if (lstat(directory.c_str(), &info) != 0) return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = S_ISLNK(info.st_mode) ? ELOOP : ENOTDIR;
        return false;
    }
    // Another user's folder stays theirs: neither read into our lists nor changed.
    if (info.st_uid != geteuid()) {
        errno = EPERM;
        return false;
    }
    // Ours alone, whatever made it before.
    if ((info.st_mode & 077) != 0) chmod(directory.c_str(), 0700);
    return true;
}

// The file made (or found) readable by its owner only before SQLite opens it: SQLite makes its
// write-ahead log with the database's mode, so that stays private too.
bool make_private_file(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    struct stat info {};
    // A file another user left here (or could write) is theirs, not a memory of ours.
    const bool ours = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
    if (ours && (info.st_mode & 077) != 0) fchmod(fd, 0600);
    close(fd);
    if (!ours) errno = EPERM;
    return ours;
}

// What SQLite says, made fit for one line of the log.
std::string one_line(std::string said) {
    if (said.size() > 200) said = said.substr(0, 200) + "...";
    for (char& c : said)
        if (c == '\n' || c == '\r') c = ' ';
    return said;
}

std::string local_time_stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &parts);
    return stamp;
}

// `name`, or the first of name-2, name-3 ... that is not taken: a file moved aside earlier in
// the same second is the user's as much as this one. Empty when a hundred are taken.
std::string free_name(const std::string& name) {
    struct stat found {};
    if (lstat(name.c_str(), &found) != 0) return errno == ENOENT ? name : std::string();
    for (int n = 2; n <= 100; ++n) {
        const std::string candidate = name + '-' + std::to_string(n);
        if (lstat(candidate.c_str(), &found) != 0) return errno == ENOENT ? candidate : std::string();
    }
    return {};
}

enum class Attempt { opened, damaged, unusable };

Attempt try_open(const std::string& path, std::unique_ptr<Database>& out, std::string& why) {
    auto database = std::make_unique<Database>();
    database->path = path;
    if (sqlite3_open_v2(path.c_str(), &database->handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW,
                        nullptr) != SQLITE_OK) {
        why = database->handle != nullptr ? sqlite3_errmsg(database->handle) : "cannot open";
        return Attempt::unusable;
    }
    sqlite3* handle = database->handle;
    // Another run of the program (a second window of a test) may hold the file a moment.
    sqlite3_busy_timeout(handle, 2000);
    // Read before anything is written: a file that is not ours is moved aside as it was found.
    switch (check_schema(handle)) {
        case SchemaState::current:
            break;
        case SchemaState::not_ours: {
            const int code = sqlite3_errcode(handle);
            why = code == SQLITE_NOTADB || code == SQLITE_CORRUPT ? sqlite3_errmsg(handle)
                                                                  : "not a database of this program";
            return code == SQLITE_BUSY || code == SQLITE_IOERR ? Attempt::unusable : Attempt::damaged;
        }
        case SchemaState::newer:
            why = "written by a newer version of the program; left as it is";
            return Attempt::unusable;
        case SchemaState::failed:
            why = sqlite3_errmsg(handle);
            return Attempt::unusable;
    }
    const std::string found = integrity_check(*database);
    if (found != "ok") {
        why = found;
        return sqlite3_errcode(handle) == SQLITE_BUSY ? Attempt::unusable : Attempt::damaged;
    }
    std::string mode;
    {
        Statement wal(handle, "PRAGMA journal_mode = WAL");
        if (wal.step() == SQLITE_ROW) mode = wal.bytes(0);
    }
    if (mode != "wal") {
        why = mode.empty() ? std::string(sqlite3_errmsg(handle)) : "journal mode " + mode;
        return Attempt::unusable;
    }
    // A killed program loses at most its last transaction this way; the file stays whole.
    execute(handle, "PRAGMA synchronous = NORMAL");
    if (migrate(handle) != SchemaState::current) {
        why = sqlite3_errmsg(handle);
        return Attempt::unusable;
    }
    out = std::move(database);
    return Attempt::opened;
}

}  // namespace

Database::~Database() { sqlite3_close_v2(handle); }

std::string data_directory() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/xinghe";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/share/xinghe";
    return {};
}

Opened open_database(const std::string& directory) {
    Opened opened;
    if (directory.empty()) {
        opened.log_line =
            "xinghe: no data folder (neither XDG_DATA_HOME nor HOME is set); nothing is remembered";
        return opened;
    }
    const std::string path = directory + '/' + file_name;
    if (!make_folder(directory) || !make_private_file(path)) {
        opened.log_line =
            "xinghe: cannot write " + path + " (" + std::strerror(errno) + "); nothing is remembered";
        return opened;
    }
    std::string why;
    Attempt attempt = try_open(path, opened.database, why);
    if (attempt == Attempt::damaged) {
        // Moved aside, never trusted nor deleted: the user may want it back. Its log and index
        // go, so the fresh file does not pick them up.
        const std::string aside = free_name(path + ".damaged-" + local_time_stamp());
        if (!aside.empty() && std::rename(path.c_str(), aside.c_str()) == 0) {
            unlink((path + "-wal").c_str());
            unlink((path + "-shm").c_str());
            opened.log_line = "xinghe: " + path + " was damaged (" + one_line(why) + "); moved to " + aside;
            if (make_private_file(path)) attempt = try_open(path, opened.database, why);
        }
    }
    if (attempt != Attempt::opened) {
        opened.database.reset();
        const std::string line =
            "xinghe: cannot use " + path + " (" + one_line(why) + "); nothing is remembered";
        opened.log_line = opened.log_line.empty() ? line : opened.log_line + "; " + line;
    }
    return opened;
}

std::string integrity_check(Database& database) {
    Statement check(database.handle, "PRAGMA integrity_check");
    std::string found;
    for (int answer = check.step(); answer == SQLITE_ROW; answer = check.step()) {
        if (!found.empty()) found += "; ";
        found += check.bytes(0);
    }
    return found.empty() ? std::string(sqlite3_errmsg(database.handle)) : found;
}

std::vector<std::string> history(Database& database, History kind) {
    Statement read(database.handle, "SELECT entry FROM history WHERE kind = ?1 ORDER BY seq DESC LIMIT ?2");
    read.bind(1, static_cast<std::int64_t>(kind)).bind(2, std::int64_t{history_limit});
    std::vector<std::string> entries;
    while (read.step() == SQLITE_ROW) entries.push_back(read.bytes(0));
    return entries;
}

void remember(Database& database, History kind, std::string_view entry) {
    if (entry.empty()) return;
    sqlite3* handle = database.handle;
    if (!execute(handle, "BEGIN IMMEDIATE")) return;
    Statement put(handle,
                  "INSERT OR REPLACE INTO history(kind, entry, seq) VALUES(?1, ?2,"
                  " (SELECT ifnull(max(seq), 0) + 1 FROM history WHERE kind = ?1))");
    put.bind(1, static_cast<std::int64_t>(kind)).bind(2, entry);
    Statement trim(handle,
                   "DELETE FROM history WHERE kind = ?1 AND seq <= (SELECT seq FROM history WHERE kind = ?1"
                   " ORDER BY seq DESC LIMIT 1 OFFSET ?2)");
    trim.bind(1, static_cast<std::int64_t>(kind)).bind(2, std::int64_t{history_limit});
    if (put.step() == SQLITE_DONE && trim.step() == SQLITE_DONE) {
        execute(handle, "COMMIT");
    } else {
        execute(handle, "ROLLBACK");
    }
}

void forget(Database& database, History kind, std::string_view entry) {
    Statement drop(database.handle, "DELETE FROM history WHERE kind = ?1 AND entry = ?2");
    drop.bind(1, static_cast<std::int64_t>(kind)).bind(2, entry).step();
}

void forget_all(Database& database, History kind) {
    Statement drop(database.handle, "DELETE FROM history WHERE kind = ?1");
    drop.bind(1, static_cast<std::int64_t>(kind)).step();
}

std::optional<std::string> choice(Database& database, std::string_view name) {
    Statement read(database.handle, "SELECT value FROM choices WHERE name = ?1");
    read.bind(1, name);
    if (read.step() != SQLITE_ROW) return std::nullopt;
    return read.bytes(0);
}

void set_choice(Database& database, std::string_view name, std::string_view value) {
    Statement put(database.handle, "INSERT OR REPLACE INTO choices(name, value) VALUES(?1, ?2)");
    put.bind(1, name).bind(2, value).step();
}

void record_action(Database& database, const Action& action) {
    if (action.key.empty()) return;
    Statement put(database.handle, "INSERT INTO actions(key, action, time) VALUES(?1, ?2, ?3)");
    put.bind(1, action.key).bind(2, action.action).bind(3, action.time).step();
}

void record_actions(Database& database, const std::vector<Action>& actions) {
    sqlite3* handle = database.handle;
    if (actions.empty() || !execute(handle, "BEGIN IMMEDIATE")) return;
    Statement put(handle, "INSERT INTO actions(key, action, time) VALUES(?1, ?2, ?3)");
    bool written = true;
    for (const Action& action : actions) {
        if (action.key.empty()) continue;
        put.reset();
        put.bind(1, action.key).bind(2, action.action).bind(3, action.time);
        written = written && put.step() == SQLITE_DONE;
    }
    execute(handle, written ? "COMMIT" : "ROLLBACK");
}

std::vector<Action> latest_actions(Database& database) {
    Statement read(database.handle,
                   "SELECT key, action, max(time), max(rowid) AS last FROM actions GROUP BY key, action"
                   " ORDER BY last");
    std::vector<Action> found;
    while (read.step() == SQLITE_ROW) found.push_back({read.bytes(0), read.bytes(1), read.number(2)});
    return found;
}

std::vector<Action> actions(Database& database, const std::vector<std::string>& keys) {
    std::vector<Action> found;
    Statement read(database.handle,
                   "SELECT key, action, time FROM actions WHERE key = ?1 ORDER BY time DESC, rowid DESC");
    for (const std::string& key : keys) {
        read.reset();
        read.bind(1, key);
        while (read.step() == SQLITE_ROW) found.push_back({read.bytes(0), read.bytes(1), read.number(2)});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Action& a, const Action& b) { return a.time > b.time; });
    return found;
}

}  // namespace store
