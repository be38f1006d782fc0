#include "core/database/row.h"

#include "core/database/library_date.h"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstring>

RowDecodingError::RowDecodingError(const QString& message)
    : SQLite::Exception(message.toStdString(), SQLITE_MISMATCH) {}

Row::Row(const Query& query, int first, int count)
    : query_(query), first_(first), end_(count < 0 ? query.columnCount() : first + count), next_(first) {}

int Row::find(const char* name) const {
  if (next_ < end_ && std::strcmp(query_.columnName(next_), name) == 0) return next_++;
  for (int i = first_; i < end_; ++i)
    if (std::strcmp(query_.columnName(i), name) == 0) {
      next_ = i + 1;
      return i;
    }
  return -1;
}

int Row::present(const char* name) const {
  const int index = find(name);
  return index >= 0 && !query_.isNull(index) ? index : -1;
}

int Row::required(const char* name) const {
  const int index = present(name);
  if (index < 0)
    throw RowDecodingError(QStringLiteral("ligne illisible : la colonne %1 manque ou est vide").arg(QLatin1String(name)));
  return index;
}

qint64 Row::integerAt(int index, const char* name) const {
  SQLite::Statement& statement = query_.raw();
  const SQLite::Column column = statement.getColumn(index);
  if (column.isInteger()) return column.getInt64();
  if (column.isFloat()) {
    const double value = column.getDouble();
    if (std::trunc(value) == value && std::abs(value) < 9.2e18) return qint64(value);
  }
  throw RowDecodingError(QStringLiteral("ligne illisible : la colonne %1 n'est pas un nombre entier").arg(QLatin1String(name)));
}

QString Row::text(const char* name) const { return textAt(required(name), name); }

// Records read a column once: by name for a required one, by the index their presence check found otherwise.
QString Row::textAt(int index, const char* name) const {
  const SQLite::Column column = query_.raw().getColumn(index);
  if (!column.isText() && !column.isBlob())
    throw RowDecodingError(QStringLiteral("ligne illisible : la colonne %1 n'est pas un texte").arg(QLatin1String(name)));
  return query_.text(index);
}

std::optional<QString> Row::optionalText(const char* name) const {
  const int index = present(name);
  if (index < 0) return std::nullopt;
  return textAt(index, name);
}

qint64 Row::int64(const char* name) const { return integerAt(required(name), name); }

std::optional<qint64> Row::optionalInt64(const char* name) const {
  const int index = present(name);
  if (index < 0) return std::nullopt;
  return integerAt(index, name);
}

std::optional<int> Row::optionalInt(const char* name) const {
  const auto value = optionalInt64(name);
  if (!value) return std::nullopt;
  if (*value < INT_MIN || *value > INT_MAX)
    throw RowDecodingError(QStringLiteral("ligne illisible : la colonne %1 dépasse un entier").arg(QLatin1String(name)));
  return int(*value);
}

std::optional<double> Row::optionalReal(const char* name) const {
  const int index = present(name);
  if (index < 0) return std::nullopt;
  const SQLite::Column column = query_.raw().getColumn(index);
  if (!column.isInteger() && !column.isFloat())
    throw RowDecodingError(QStringLiteral("ligne illisible : la colonne %1 n'est pas un nombre").arg(QLatin1String(name)));
  return column.getDouble();
}

bool Row::boolean(const char* name) const { return int64(name) != 0; }

QDateTime Row::date(const char* name) const { return dateAt(required(name), name); }

QDateTime Row::dateAt(int index, const char* name) const {
  const auto value = LibraryDate::fromText(textAt(index, name));
  if (!value)
    throw RowDecodingError(QStringLiteral("ligne illisible : la colonne %1 n'est pas une date").arg(QLatin1String(name)));
  return *value;
}

std::optional<QDateTime> Row::optionalDate(const char* name) const {
  const int index = present(name);
  if (index < 0) return std::nullopt;
  return dateAt(index, name);
}
