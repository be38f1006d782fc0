#pragma once

#include "core/database/database_connection.h"
#include "core/database/row.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <type_traits>

// The record operations over a table whose columns carry the record's field names. A record type R gives, or its
// Mapping<R> gives for it (a record declared below the library, whose table is the library's):
//   static constexpr const char* tableName, primaryKey;
//   static QList<const char*> columns();           // in field order
//   void bindColumns(Query&) const;                 // binds every field, in that order, from argument 1
//   static R fromRow(const Row&);
// and for an integer key: std::optional<qint64> id;
namespace Records {

template <class R>
struct Mapping {
  static constexpr const char* tableName = R::tableName;
  static constexpr const char* primaryKey = R::primaryKey;
  static QList<const char*> columns() { return R::columns(); }
  static void bind(const R& record, Query& query) { record.bindColumns(query); }
  static R fromRow(const Row& row) { return R::fromRow(row); }
};

namespace detail {
template <class R>
concept HasIntegerId = requires(R r) {
  r.id = qint64();
};

template <class R>
QByteArray columnList() {
  QByteArray list;
  for (const char* c : Mapping<R>::columns()) list += (list.isEmpty() ? "" : ", ") + QByteArray(c);
  return list;
}
template <class R>
const QByteArray& insertSql() {
  static const QByteArray sql = [] {
    QByteArray marks;
    for (qsizetype i = 0; i < Mapping<R>::columns().size(); ++i) marks += i ? ", ?" : "?";
    return "INSERT INTO " + QByteArray(Mapping<R>::tableName) + "(" + columnList<R>() + ") VALUES (" + marks + ")";
  }();
  return sql;
}
// Every column but the key: setting a key, even to its own value, makes SQLite check every row that refers to it.
// Numbered arguments keep the binding order of bindColumns; the key's own slot is bound and left unused.
template <class R>
const QByteArray& updateSql() {
  static const QByteArray sql = [] {
    QByteArray sets;
    const QList<const char*> columns = Mapping<R>::columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
      if (QByteArray(columns[i]) == Mapping<R>::primaryKey) continue;
      sets += (sets.isEmpty() ? "" : ", ") + QByteArray(columns[i]) + " = ?" + QByteArray::number(i + 1);
    }
    return "UPDATE " + QByteArray(Mapping<R>::tableName) + " SET " + sets + " WHERE " + Mapping<R>::primaryKey +
           " = ?" + QByteArray::number(columns.size() + 1);
  }();
  return sql;
}
}  // namespace detail

// Every row of the table, in the given order ("name ASC"; a literal of the program) or the database's order.
template <class R>
QList<R> fetchAll(DatabaseConnection& db, const char* orderBy = nullptr) {
  const QByteArray sql =
      "SELECT * FROM " + QByteArray(Mapping<R>::tableName) + (orderBy ? " ORDER BY " + QByteArray(orderBy) : "");
  Query query = db.prepare(sql.constData());
  QList<R> records;
  while (query.step()) records.append(Mapping<R>::fromRow(Row(query)));
  return records;
}

// The rows whose `column` (a literal of the program) equals `value`.
template <class R, class V>
QList<R> fetchWhere(DatabaseConnection& db, const char* column, const V& value, const char* orderBy = nullptr) {
  const QByteArray sql = "SELECT * FROM " + QByteArray(Mapping<R>::tableName) + " WHERE " + column + " = ?" +
                         (orderBy ? " ORDER BY " + QByteArray(orderBy) : "");
  Query query = db.prepare(sql.constData());
  query.bind(value);
  QList<R> records;
  while (query.step()) records.append(Mapping<R>::fromRow(Row(query)));
  return records;
}

template <class R, class K>
std::optional<R> fetchOne(DatabaseConnection& db, const K& key) {
  static const QByteArray sql =
      "SELECT * FROM " + QByteArray(Mapping<R>::tableName) + " WHERE " + Mapping<R>::primaryKey + " = ?";
  Query query = db.prepare(sql.constData());
  query.bind(key);
  if (!query.step()) return std::nullopt;
  return Mapping<R>::fromRow(Row(query));
}

// Inserts without a conflict clause; a record with an absent id gets the id SQLite chose.
template <class R>
void insert(DatabaseConnection& db, R& record) {
  Query query = db.prepare(detail::insertSql<R>().constData());
  Mapping<R>::bind(record, query);
  query.run();
  if constexpr (detail::HasIntegerId<R>) {
    if (!record.id) record.id = db.lastInsertRowid();
  }
}

// Updates every other column of the row with that key; false when no row has it.
template <class R, class K>
bool update(DatabaseConnection& db, const R& record, const K& key) {
  Query query = db.prepare(detail::updateSql<R>().constData());
  Mapping<R>::bind(record, query);
  query.bindOne(int(Mapping<R>::columns().size()) + 1, key);
  query.run();
  return query.changes() > 0;
}

template <class R, class K>
bool remove(DatabaseConnection& db, const K& key) {
  static const QByteArray sql =
      "DELETE FROM " + QByteArray(Mapping<R>::tableName) + " WHERE " + Mapping<R>::primaryKey + " = ?";
  Query query = db.prepare(sql.constData());
  query.bind(key);
  query.run();
  return query.changes() > 0;
}

}  // namespace Records
