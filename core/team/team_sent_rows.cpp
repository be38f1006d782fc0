#include "core/team/team_sent_rows.h"

#include "core/database/database_connection.h"
#include "core/team/team_library.h"

#include <string>

namespace TeamLibrary {

void noteSent(DatabaseConnection& c, const TeamChange& change) {
  const std::optional<QString> words =
      change.keywords ? std::optional<QString>(wordsDigest(*change.keywords)) : std::nullopt;
  switch (change.kind) {
    case TeamChange::Kind::file:
      c.prepare(
           "INSERT INTO teamSent(volumeUUID, relativePath, meta, words, goneSince) VALUES (?, ?, ?, ?, NULL)"
           " ON CONFLICT(volumeUUID, relativePath) DO UPDATE SET meta = excluded.meta, words = excluded.words,"
           " goneSince = NULL")
          .bind(change.volume, change.path, digest(change), words)
          .run();
      break;
    case TeamChange::Kind::gone:
      c.prepare(
           "INSERT INTO teamSent(volumeUUID, relativePath, goneSince) VALUES (?, ?, ?)"
           " ON CONFLICT(volumeUUID, relativePath) DO UPDATE SET goneSince = excluded.goneSince")
          .bind(change.volume, change.path, change.date)
          .run();
      break;
    case TeamChange::Kind::keywords:
      c.prepare("UPDATE teamSent SET words = ? WHERE volumeUUID = ? AND relativePath = ?")
          .bind(words, change.volume, change.path)
          .run();
      break;
    case TeamChange::Kind::thumbnail:
      c.prepare("UPDATE teamSent SET thumb = 1 WHERE volumeUUID = ? AND relativePath = ?")
          .bind(change.volume, change.path)
          .run();
      break;
    case TeamChange::Kind::computer:
    case TeamChange::Kind::volume:
    case TeamChange::Kind::project:
    case TeamChange::Kind::setting: break;
  }
}

namespace {

// The upsert of noteSent for files and gone files in one: a row with goneSince is a gone file, which keeps what
// was recorded of the file; a row without is a file, present again. OR FAIL: a statement of many rows that could
// be undone alone would open a savepoint, and with it have the full-text index write out what it holds; a failure
// undoes the caller's whole transaction anyway.
constexpr int sentColumns = 5;
const char* sentStatement(int rows) {
  static const auto make = [](int n) {
    std::string sql = "INSERT OR FAIL INTO teamSent(volumeUUID, relativePath, meta, words, goneSince) VALUES ";
    for (int i = 0; i < n; ++i) sql += i == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
    sql +=
        " ON CONFLICT(volumeUUID, relativePath) DO UPDATE SET"
        " meta = CASE WHEN excluded.goneSince IS NULL THEN excluded.meta ELSE meta END,"
        " words = CASE WHEN excluded.goneSince IS NULL THEN excluded.words ELSE words END,"
        " goneSince = excluded.goneSince";
    return sql;
  };
  static const std::string many = make(64), some = make(8), one = make(1);
  return rows == 64 ? many.c_str() : rows == 8 ? some.c_str() : one.c_str();
}

}  // namespace

void SentRows::add(const TeamChange& change) {
  switch (change.kind) {
    case TeamChange::Kind::file:
    case TeamChange::Kind::gone: {
      if (!change.volume || !change.path) return;
      Row row{*change.volume, *change.path, std::nullopt, std::nullopt, std::nullopt};
      if (change.kind == TeamChange::Kind::file) {
        row.meta = digest(change);
        if (change.keywords) row.words = wordsDigest(*change.keywords);
      } else {
        row.goneSince = change.date;
      }
      rows_.append(std::move(row));
      if (rows_.size() >= 256) flush();
      return;
    }
    case TeamChange::Kind::keywords:
    case TeamChange::Kind::thumbnail:
      // An update of a row that may still wait here.
      flush();
      noteSent(c_, change);
      return;
    case TeamChange::Kind::computer:
    case TeamChange::Kind::volume:
    case TeamChange::Kind::project:
    case TeamChange::Kind::setting: return;
  }
}

void SentRows::flush() {
  qsizetype at = 0;
  while (at < rows_.size()) {
    const qsizetype left = rows_.size() - at;
    const int n = left >= 64 ? 64 : left >= 8 ? 8 : 1;
    Query q = c_.prepare(sentStatement(n));
    for (int i = 0; i < n; ++i) {
      const Row& r = rows_[at + i];
      const int base = i * sentColumns;
      q.bindOne(base + 1, r.volume);
      q.bindOne(base + 2, r.path);
      q.bindOne(base + 3, r.meta);
      q.bindOne(base + 4, r.words);
      q.bindOne(base + 5, r.goneSince);
    }
    q.run();
    at += n;
  }
  rows_.clear();
}

}  // namespace TeamLibrary
