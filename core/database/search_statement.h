#pragma once

#include "core/database/database_connection.h"

#include <QByteArray>
#include <QList>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

// The statements of a library search whose loops run once per match, read with SQLite's own calls, and the values
// they bind.
namespace SearchStatement {

// A bound value: text as its UTF-8 bytes, or an integer.
using Argument = std::variant<QByteArray, qint64>;

// A JSON array of the ids, for json_each.
std::string jsonList(const std::vector<qint64>& ids);

// Parts that the library's search and the choice of the next files to describe both state, so that they cannot
// drift apart: the present files with their disk row, those not described yet, and newest first, equal dates in id
// order.
inline constexpr char presentFiles[] = " CROSS JOIN volume ON volume.uuid = file.volumeUUID WHERE file.missing = 0";
inline constexpr char notDescribed[] = "file.id NOT IN (SELECT fileID FROM aiInfo)";
inline constexpr char newestFirst[] = " ORDER BY COALESCE(file.captureDate, file.modified) DESC, file.id";

// Binds `arguments` to `query` from the `first` place on.
void bindFrom(Query& query, int first, const QList<Argument>& arguments);

// Ids with their sort key, an integer or a text, put in order as SQLite would: texts byte by byte, integers by
// value, largest first, equal keys by id.
struct KeyedRows {
  struct Keyed {
    qint64 id;
    qint64 value;  // an integer key, or where a text key starts in `texts`
    int bytes;
  };
  int type;  // SQLITE_TEXT or SQLITE_INTEGER
  std::vector<Keyed> rows;
  std::string texts;

  // Keeps the first `limit` rows in order (all when none or negative, as in SQLite).
  void keepFirst(std::optional<int> limit);
  void append(const KeyedRows& other);
  std::vector<qint64> ids() const;
};

// A statement whose first column is an id or a count: its loop runs once per match. Text is bound without a copy
// and must outlive the statement.
class IdStatement {
 public:
  IdStatement(DatabaseConnection& db, const QByteArray& sql) : db_(db.sqlite().getHandle()) {
    check(sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &statement_, nullptr));
  }
  IdStatement(const IdStatement&) = delete;
  IdStatement& operator=(const IdStatement&) = delete;
  ~IdStatement() { sqlite3_finalize(statement_); }

  void bind(int index, const QByteArray& text) {
    check(sqlite3_bind_text(statement_, index, text.constData(), int(text.size()), SQLITE_STATIC));
  }
  void bind(int index, const std::string& text) {
    check(sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_STATIC));
  }
  void bind(int index, qint64 value) { check(sqlite3_bind_int64(statement_, index, value)); }
  void bindFrom(int first, const QList<Argument>& arguments) {
    for (const Argument& argument : arguments) std::visit([&](const auto& value) { bind(first++, value); }, argument);
  }

  void readInto(std::vector<qint64>& ids) {
    int status;
    while ((status = sqlite3_step(statement_)) == SQLITE_ROW) ids.push_back(sqlite3_column_int64(statement_, 0));
    if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
  }
  // Appends the (id, key) rows to `into`. False when a key is not of `into`'s type: only SQLite then knows their
  // order.
  bool readKeys(KeyedRows& into);
  // Makes the statement ready to run again, its bindings kept.
  void reset() { sqlite3_reset(statement_); }
  // Steps to the next row; false at the end.
  bool step() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_DONE) return false;
    if (status != SQLITE_ROW) throw SQLite::Exception(db_, status);
    return true;
  }
  // Steps to the next row and reads its first column; false at the end.
  bool next(qint64& value) {
    if (!step()) return false;
    value = id();
    return true;
  }
  // The current row's first column.
  qint64 id() const { return sqlite3_column_int64(statement_, 0); }
  // The current row's first column when it is a text.
  std::optional<std::string> text() const {
    if (sqlite3_column_type(statement_, 0) != SQLITE_TEXT) return std::nullopt;
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement_, 0)),
                       size_t(sqlite3_column_bytes(statement_, 0)));
  }
  sqlite3_stmt* handle() const { return statement_; }
  // The first column of the first row; none when there is no row.
  std::optional<qint64> first() {
    const int status = sqlite3_step(statement_);
    if (status == SQLITE_ROW) return sqlite3_column_int64(statement_, 0);
    if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
    return std::nullopt;
  }
  qint64 single() { return first().value_or(0); }

 private:
  void check(int status) const {
    if (status != SQLITE_OK) throw SQLite::Exception(db_, status);
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace SearchStatement
