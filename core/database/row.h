#pragma once

#include "core/database/database_connection.h"

#include <QDateTime>
#include <QString>

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>

#include <optional>

// A stored value that a record cannot take: a missing or NULL required column, or a value of the wrong kind.
class RowDecodingError : public SQLite::Exception {
 public:
  explicit RowDecodingError(const QString& message);
};

// The columns [first, first + count) of the current row of a query, found by name. A record reads its fields
// from here, so columns it does not know (added by later migrations, or of a joined table) are ignored.
class Row {
 public:
  explicit Row(const Query& query, int first = 0, int count = -1);

  int find(const char* name) const;  // -1 when the row has no such column

  QString text(const char* name) const;
  std::optional<QString> optionalText(const char* name) const;
  qint64 int64(const char* name) const;
  std::optional<qint64> optionalInt64(const char* name) const;
  std::optional<int> optionalInt(const char* name) const;
  std::optional<double> optionalReal(const char* name) const;
  bool boolean(const char* name) const;
  QDateTime date(const char* name) const;
  std::optional<QDateTime> optionalDate(const char* name) const;

 private:
  struct Field {
    const SQLite::Column& column;
    int type;
    int index;
  };
  Field required(const char* name) const;
  std::optional<Field> present(const char* name) const;  // none when missing or NULL
  static qint64 integerOf(const Field& field, const char* name);
  QString textOf(const Field& field, const char* name) const;
  static QDateTime dateOf(const Field& field, const char* name);

  const Query& query_;
  int first_;
  int end_;
  mutable int next_;  // records read their fields in column order: try the column after the last one found
};
