#include "store/schema.h"

#include <iterator>
#include <optional>
#include <string>

#include "store/statement.h"
#include "store/store.h"

namespace store {

namespace {

// Step n brings a file from version n to version n + 1. A new version appends a step and never
// changes an old one: a file of any earlier version walks every step after its own.
constexpr const char* steps[] = {
    // 0 -> 1: the histories, the choices, the actions on resources.
    "CREATE TABLE history(kind INTEGER NOT NULL, entry BLOB NOT NULL, seq INTEGER NOT NULL,"
    "  PRIMARY KEY(kind, entry)) WITHOUT ROWID;"
    "CREATE INDEX history_by_seq ON history(kind, seq);"
    "CREATE TABLE choices(name BLOB PRIMARY KEY, value BLOB NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE actions(key BLOB NOT NULL, action BLOB NOT NULL, time INTEGER NOT NULL);"
    "CREATE INDEX actions_by_key ON actions(key, time);",
};
static_assert(std::size(steps) == schema_version);

// The tables a file of each version holds (version n at n - 1), by name in order: a file that
// says it is of a version and holds other tables is another program's, as SQLite's version
// field is free for any program to set.
constexpr const char* tables_of_version[] = {
    "actions,choices,history",
};
static_assert(std::size(tables_of_version) == schema_version);

// None when the file could not be read (busy, or no database at all).
std::optional<std::string> table_names(sqlite3* handle) {
    Statement read(handle,
                   "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
                   " ORDER BY name");
    std::string names;
    int answer = read.step();
    for (; answer == SQLITE_ROW; answer = read.step()) names += (names.empty() ? "" : ",") + read.bytes(0);
    if (answer != SQLITE_DONE) return std::nullopt;
    return names;
}

int user_version(sqlite3* handle) {
    Statement read(handle, "PRAGMA user_version");
    return read.step() == SQLITE_ROW ? static_cast<int>(read.number(0)) : -1;
}

bool has_tables(sqlite3* handle) {
    Statement read(handle, "SELECT count(*) FROM sqlite_master");
    return read.step() == SQLITE_ROW && read.number(0) > 0;
}

}  // namespace

SchemaState check_schema(sqlite3* handle) {
    const int found = user_version(handle);
    if (found < 0) return SchemaState::not_ours;
    if (found > schema_version) return SchemaState::newer;
    if (found == 0 && has_tables(handle)) return SchemaState::not_ours;
    if (found > 0) {
        const std::optional<std::string> tables = table_names(handle);
        if (!tables) return SchemaState::failed;
        if (*tables != tables_of_version[found - 1]) return SchemaState::not_ours;
    }
    return SchemaState::current;
}

SchemaState migrate(sqlite3* handle) {
    const int found = user_version(handle);
    if (found < 0) return SchemaState::failed;
    for (int version = found; version < schema_version; ++version) {
        if (!execute(handle, "BEGIN IMMEDIATE")) return SchemaState::failed;
        const std::string bump = "PRAGMA user_version = " + std::to_string(version + 1);
        if (!execute(handle, steps[version]) || !execute(handle, bump.c_str()) ||
            !execute(handle, "COMMIT")) {
            execute(handle, "ROLLBACK");
            return SchemaState::failed;
        }
    }
    return SchemaState::current;
}

}  // namespace store
