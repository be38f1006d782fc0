#include "core/database/search_readers.h"

#include "core/database/fan_out.h"

#include <algorithm>
#include <string>
#include <utility>

using SearchStatement::Argument;
using SearchStatement::IdStatement;
using SearchStatement::jsonList;
using SearchStatement::KeyedRows;

SearchReaders::SearchReaders(DatabaseConnection& db, const std::vector<DatabaseConnection*>& helpers, int fileColumns,
                             int volumeColumns, const QSet<QString>& mounted) {
  connections_.push_back(&db);
  connections_.insert(connections_.end(), helpers.begin(), helpers.end());
  for (DatabaseConnection* connection : connections_)
    builders_.push_back(std::make_unique<RowBuilder>(*connection, fileColumns, volumeColumns, mounted));
}

size_t SearchReaders::rowParts(size_t rows) const {
  return std::clamp<size_t>(rows / leastRows, 1, connections_.size());
}

void SearchReaders::split(size_t parts,
                          const std::function<void(size_t, DatabaseConnection&, RowBuilder&)>& part) const {
  FanOut::run(parts, [&](size_t i) { part(i, *connections_[i], *builders_[i]); });
}

// The rows of the chosen ids, in their order. Each part reads its ids in id order: SQLite then steps from one
// row to the next instead of searching the table from its root for each. Each row is decoded in its place in
// the list, which is only closed up should some file have lost its disk.
QList<FileRow> SearchReaders::rowsOf(const std::vector<qint64>& ids) const {
  std::vector<std::pair<qint64, size_t>> chosen;  // (id, place), by id
  chosen.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) chosen.emplace_back(ids[i], i);
  std::sort(chosen.begin(), chosen.end());
  QList<FileRow> rows(qsizetype(ids.size()));
  FileRow* const placed = rows.data();
  const size_t parts = rowParts(chosen.size());
  // Which of its ids each part built, by its place among the chosen: marks of the parts side by side in one list
  // would share cache lines between their threads.
  std::vector<std::vector<char>> builtBy(parts);
  split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder& builder) {
    const size_t from = chosen.size() * part / parts, to = chosen.size() * (part + 1) / parts;
    std::vector<qint64> ascending;
    ascending.reserve(to - from);
    for (size_t i = from; i < to; ++i) ascending.push_back(chosen[i].first);
    const std::string list = jsonList(ascending);
    IdStatement query(db,
                      "SELECT file.id, file.* FROM json_each(?) AS chosen CROSS JOIN file ON file.id = chosen.value");
    query.bind(1, list);
    std::vector<char> built(to - from, 0);
    size_t next = from;
    while (query.step()) {
      const qint64 id = query.id();
      while (next < to && chosen[next].first != id) ++next;
      if (next == to) break;
      built[next - from] = builder.fill(query.handle(), placed[chosen[next].second], 1) ? 1 : 0;
      ++next;
    }
    builtBy[part] = std::move(built);
  });
  std::vector<char> built(ids.size(), 0);
  for (size_t part = 0; part < parts; ++part) {
    const size_t from = chosen.size() * part / parts;
    for (size_t i = 0; i < builtBy[part].size(); ++i) built[chosen[from + i].second] = builtBy[part][i];
  }
  if (std::find(built.begin(), built.end(), 0) != built.end()) {
    // Files whose disk is gone, or that are not in the table, leave no row.
    qsizetype kept = 0;
    for (size_t i = 0; i < built.size(); ++i)
      if (built[i]) {
        if (kept != qsizetype(i)) rows[kept] = std::move(rows[qsizetype(i)]);
        ++kept;
      }
    rows.resize(kept);
  }
  return rows;
}

std::vector<qint64> SearchReaders::keptOf(const QByteArray& sql, const std::vector<qint64>& ids,
                                          const QList<Argument>& arguments) const {
  const size_t parts = rowParts(ids.size());
  std::vector<std::vector<qint64>> found(parts);
  split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder&) {
    // In id order: SQLite steps along the table.
    std::vector<qint64> ascending(ids.begin() + std::ptrdiff_t(ids.size() * part / parts),
                                  ids.begin() + std::ptrdiff_t(ids.size() * (part + 1) / parts));
    std::sort(ascending.begin(), ascending.end());
    const std::string list = jsonList(ascending);
    IdStatement statement(db, sql);
    statement.bind(1, list);
    statement.bindFrom(2, arguments);
    // Read apart and handed over at the end: the parts' lists lie side by side and would share cache lines.
    std::vector<qint64> passed;
    statement.readInto(passed);
    found[part] = std::move(passed);
  });
  std::vector<qint64> passed;
  for (const std::vector<qint64>& some : found) passed.insert(passed.end(), some.begin(), some.end());
  std::sort(passed.begin(), passed.end());
  std::vector<qint64> kept;
  for (qint64 id : ids)
    if (std::binary_search(passed.begin(), passed.end(), id)) kept.push_back(id);
  return kept;
}

bool SearchReaders::firstByKey(const QByteArray& sql, const std::vector<qint64>& ids, const QList<Argument>& arguments,
                               int type, std::optional<int> limit, std::vector<qint64>& kept) const {
  const size_t parts = rowParts(ids.size());
  std::vector<KeyedRows> found(parts, KeyedRows{type, {}, {}});
  std::vector<char> known(parts, 1);
  split(parts, [&](size_t part, DatabaseConnection& db, RowBuilder&) {
    const size_t from = ids.size() * part / parts, to = ids.size() * (part + 1) / parts;
    const std::string list =
        jsonList(std::vector<qint64>(ids.begin() + std::ptrdiff_t(from), ids.begin() + std::ptrdiff_t(to)));
    IdStatement keyed(db, sql);
    keyed.bind(1, list);
    keyed.bindFrom(2, arguments);
    // Read apart and handed over at the end, as above.
    KeyedRows rows{type, {}, {}};
    if (!keyed.readKeys(rows)) {
      known[part] = 0;
      return;
    }
    rows.keepFirst(limit);
    found[part] = std::move(rows);
  });
  if (std::find(known.begin(), known.end(), 0) != known.end()) return false;
  KeyedRows all = std::move(found.front());
  for (size_t i = 1; i < parts; ++i) all.append(found[i]);
  if (parts > 1) all.keepFirst(limit);
  kept = all.ids();
  return true;
}
