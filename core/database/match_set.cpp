#include "core/database/match_set.h"

#include "core/database/database_connection.h"

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

namespace MatchSet {

namespace {

// A connection runs one statement at a time on one thread; the set is the calling thread's.
thread_local const QByteArray* current = nullptr;

void inMatches(sqlite3_context* context, int, sqlite3_value** argv) {
  const sqlite3_int64 id = sqlite3_value_int64(argv[0]);
  sqlite3_result_int(context, current && id >= 1 && id <= current->size() && (*current)[qsizetype(id - 1)] != 0);
}

}  // namespace

void install(DatabaseConnection& db) {
  sqlite3* handle = db.sqlite().getHandle();
  const int status = sqlite3_create_function_v2(handle, "inMatches", 1, SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr,
                                                inMatches, nullptr, nullptr, nullptr);
  if (status != SQLITE_OK) throw SQLite::Exception(handle, status);
}

Scope::Scope(const QByteArray& members) : previous_(current) { current = &members; }

Scope::~Scope() { current = previous_; }

}  // namespace MatchSet
