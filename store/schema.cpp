#include "store/schema.h"

#include <iterator>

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
