#pragma once
// The schema and its history. Internal to the store.

#include <sqlite3.h>

namespace store {

enum class SchemaState { current, not_ours, newer, failed };

// What the open file is, read before anything is written to it: an empty file is version 0, a
// file with tables of its own but no version of ours is not ours. `current` when it can be
// brought up to date.
SchemaState check_schema(sqlite3* handle);

// Brings a file that check_schema found usable up to the newest schema, one version a transaction.
SchemaState migrate(sqlite3* handle);

}  // namespace store
