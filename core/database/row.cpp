/*
 * Reads typed fields by column name from the row a query stands on. A getter goes through present,
 * which looks the column up and asks its type, then through a converter that accepts or refuses
 * that type. Required getters throw on a missing or NULL column and optional ones return nullopt,
 * but a value of the wrong kind throws in both. The Row keeps a reference to the query, which must
 * outlive it.
 */
#include "core/database/row.h"

#include "core/database/library_date.h"

#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <cstring>

// Carries SQLITE_MISMATCH, so code that catches SQLite::Exception also receives unreadable rows.
RowDecodingError::RowDecodingError(const QString& message)
    : SQLite::Exception(message.toStdString(), SQLITE_MISMATCH) {}

// A negative count takes the columns from first up to the query's last.
Row::Row(const Query& query, int first, int count)
    : query_(query), first_(first), end_(count < 0 ? query.columnCount() : first + count), next_(first) {}

int Row::find(const char* name) const {
  // Reading id, name, folderName in column order costs one comparison each. Any other order scans
  // the range from its start, and the guess then moves behind the column found; a miss leaves it
  // where it was.
  if (next_ < end_ && std::strcmp(query_.columnName(next_), name) == 0) return next_++;
  for (int i = first_; i < end_; ++i)
    if (std::strcmp(query_.columnName(i), name) == 0) {
      next_ = i + 1;
      return i;
    }
  return -1;
}

// Each field is read through one column handle whose type is asked once.
std::optional<Row::Field> Row::present(const char* name) const {
  const int index = find(name);
  if (index < 0) return std::nullopt;
  const SQLite::Column& column = query_.column(index);
  const int type = column.getType();
  if (type == SQLITE_NULL) return std::nullopt;
  return Field{column, type, index};
}

Row::Field Row::required(const char* name) const {
  auto column = present(name);
  if (!column)
    throw RowDecodingError(
        QStringLiteral("ligne illisible : la colonne %1 manque ou est vide").arg(QLatin1String(name)));
  return *column;
}

qint64 Row::integerOf(const Field& field, const char* name) {
  if (field.type == SQLITE_INTEGER) return field.column.getInt64();
  if (field.type == SQLITE_FLOAT) {
    const double value = field.column.getDouble();
    // 3.0 is read as 3 and 3.5 is refused. The bound stays below 2^63, about 9.22e18, past which
    // the conversion to qint64 is undefined; NaN fails the first test and infinity the second.
    if (std::trunc(value) == value && std::abs(value) < 9.2e18) return qint64(value);
  }
  throw RowDecodingError(
      QStringLiteral("ligne illisible : la colonne %1 n'est pas un nombre entier").arg(QLatin1String(name)));
}

QString Row::text(const char* name) const { return textOf(required(name), name); }

QString Row::textOf(const Field& field, const char* name) const {
  if (field.type != SQLITE_TEXT && field.type != SQLITE_BLOB)
    throw RowDecodingError(
        QStringLiteral("ligne illisible : la colonne %1 n'est pas un texte").arg(QLatin1String(name)));
  // getText comes before getBytes because it may convert the value; the length must be that of the
  // converted bytes.
  const char* data = field.column.getText(nullptr);
  // Names keep their own bytes; decoding copies them, so SQLite's buffer is read in place.
  return data ? query_.decodedText(field.index, data, field.column.getBytes()) : QString();
}

std::optional<QString> Row::optionalText(const char* name) const {
  const auto field = present(name);
  if (!field) return std::nullopt;
  return textOf(*field, name);
}

qint64 Row::int64(const char* name) const { return integerOf(required(name), name); }

std::optional<qint64> Row::optionalInt64(const char* name) const {
  const auto field = present(name);
  if (!field) return std::nullopt;
  return integerOf(*field, name);
}

std::optional<int> Row::optionalInt(const char* name) const {
  const auto value = optionalInt64(name);
  if (!value) return std::nullopt;
  // 3000000000 fits the 64-bit read but not an int: it throws instead of wrapping to a negative
  // number.
  if (*value < INT_MIN || *value > INT_MAX)
    throw RowDecodingError(
        QStringLiteral("ligne illisible : la colonne %1 dépasse un entier").arg(QLatin1String(name)));
  return int(*value);
}

std::optional<double> Row::optionalReal(const char* name) const {
  const auto field = present(name);
  if (!field) return std::nullopt;
  // Integers pass too, since a whole number may be stored as one: 25 reads as 25.0.
  if (field->type != SQLITE_INTEGER && field->type != SQLITE_FLOAT)
    throw RowDecodingError(
        QStringLiteral("ligne illisible : la colonne %1 n'est pas un nombre").arg(QLatin1String(name)));
  return field->column.getDouble();
}

// Any non-zero integer is true; NULL throws rather than counting as false.
bool Row::boolean(const char* name) const { return int64(name) != 0; }

QDateTime Row::date(const char* name) const { return dateOf(required(name), name); }

// A stored date is ASCII; it is read from its bytes without making a text first.
QDateTime Row::dateOf(const Field& field, const char* name) {
  if (field.type != SQLITE_TEXT && field.type != SQLITE_BLOB)
    throw RowDecodingError(
        QStringLiteral("ligne illisible : la colonne %1 n'est pas un texte").arg(QLatin1String(name)));
  const char* data = field.column.getText(nullptr);
  const auto value = LibraryDate::fromText(QLatin1StringView(data ? data : "", data ? field.column.getBytes() : 0));
  if (!value)
    throw RowDecodingError(
        QStringLiteral("ligne illisible : la colonne %1 n'est pas une date").arg(QLatin1String(name)));
  return *value;
}

std::optional<QDateTime> Row::optionalDate(const char* name) const {
  const auto field = present(name);
  if (!field) return std::nullopt;
  return dateOf(*field, name);
}
