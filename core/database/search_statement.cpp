/*
 * Builds the values a search binds, and reads, orders and merges its matches outside SQLite.
 * `readKeys` collects ids with their sort keys, `append` joins two such sets, and `keepFirst`
 * sorts and cuts the result. Text keys lie end to end in one string, each row holding an offset
 * and a length.
 */
#include "core/database/search_statement.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace SearchStatement {

// Ids 4 and 17 give "[4,17]"; no ids give "[]", for which json_each yields no row.
std::string jsonList(const std::vector<qint64>& ids) {
  std::string list = "[";
  list.reserve(ids.size() * 8 + 2);
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) list += ',';
    list += std::to_string(ids[i]);
  }
  list += ']';
  return list;
}

void bindFrom(Query& query, int first, const QList<Argument>& arguments) {
  for (const Argument& argument : arguments)
    std::visit(
        [&](const auto& value) {
          // Bound as text, not as a blob; SQLiteCpp copies a std::string, so the temporary may go
          // at once.
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, QByteArray>)
            query.raw().bind(first++, value.toStdString());
          else
            query.bindOne(first++, value);
        },
        argument);
}

void KeyedRows::keepFirst(std::optional<int> limit) {
  const auto before = [this](const Keyed& a, const Keyed& b) {
    int order;
    if (type == SQLITE_TEXT) {
      order = std::memcmp(texts.data() + a.value, texts.data() + b.value, size_t(std::min(a.bytes, b.bytes)));
      // When one text begins the other, the longer counts as larger: "abc" comes before "ab".
      if (order == 0) order = a.bytes - b.bytes;
    } else {
      order = a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
    }
    return order != 0 ? order > 0 : a.id < b.id;
  };
  // A limit of 0 keeps nothing, -1 everything.
  const size_t kept = limit && *limit >= 0 ? std::min(rows.size(), size_t(*limit)) : rows.size();
  std::partial_sort(rows.begin(), rows.begin() + std::ptrdiff_t(kept), rows.end(), before);
  rows.resize(kept);
}

void KeyedRows::append(const KeyedRows& other) {
  // Taken before the texts are joined: with 5 bytes here, a key at 2 in `other` moves to 7. The
  // rows are not sorted again.
  const auto base = qint64(texts.size());
  texts += other.texts;
  for (Keyed row : other.rows) {
    if (type == SQLITE_TEXT) row.value += base;
    rows.push_back(row);
  }
}

std::vector<qint64> KeyedRows::ids() const {
  std::vector<qint64> ids;
  ids.reserve(rows.size());
  for (const Keyed& row : rows) ids.push_back(row.id);
  return ids;
}

bool IdStatement::readKeys(KeyedRows& into) {
  int status;
  while ((status = sqlite3_step(statement_)) == SQLITE_ROW) {
    // A null key also ends the reading here. The rows before it are already in `into`, which is
    // then incomplete.
    if (sqlite3_column_type(statement_, 1) != into.type) return false;
    KeyedRows::Keyed row{sqlite3_column_int64(statement_, 0), 0, 0};
    if (into.type == SQLITE_TEXT) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, 1));
      row.bytes = sqlite3_column_bytes(statement_, 1);
      row.value = qint64(into.texts.size());
      into.texts.append(text, size_t(row.bytes));
    } else {
      row.value = sqlite3_column_int64(statement_, 1);
    }
    into.rows.push_back(row);
  }
  if (status != SQLITE_DONE) throw SQLite::Exception(db_, status);
  return true;
}

}  // namespace SearchStatement
