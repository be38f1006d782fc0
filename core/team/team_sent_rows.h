#pragma once

#include "core/team/team_change.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class DatabaseConnection;

// What this computer recorded of its files as known to the team (the teamSent rows).
namespace TeamLibrary {

// Records one file-level change as known to the team; inside the caller's write transaction.
void noteSent(DatabaseConnection& c, const TeamChange& change);
// noteSent for many changes, the rows of files and gone files written many to a statement, in the changes' order.
// Rows wait until flush(), or until a change of another kind needs the ones before it: flush before the
// transaction ends. A change without volume or path has no row to record and is passed over.
class SentRows {
 public:
  explicit SentRows(DatabaseConnection& c) : c_(c) {}
  void add(const TeamChange& change);
  void flush();

 private:
  struct Row {
    QString volume, path;
    std::optional<QString> meta, words;
    std::optional<QDateTime> goneSince;
  };
  DatabaseConnection& c_;
  QList<Row> rows_;
};

}  // namespace TeamLibrary
