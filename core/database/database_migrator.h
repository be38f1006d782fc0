#pragma once

#include "core/database/database_connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class DatabaseQueue;

// An ordered list of named schema steps. Each pending step runs in its own transaction with foreign keys
// suspended; the whole database's foreign keys are checked before it commits, and its identifier is recorded in
// the bookkeeping table in the same transaction.
class DatabaseMigrator {
 public:
  static constexpr const char* bookkeepingTable = "vantelMigration";

  using Step = std::function<void(DatabaseConnection&)>;

  void registerMigration(const QString& identifier, Step step);

  QStringList identifiers() const;
  // The recorded identifiers, in registration order.
  QStringList appliedIdentifiers(DatabaseConnection& db) const;
  bool hasCompletedMigrations(DatabaseConnection& db) const;

  // Applies every pending step in order, or only those up to and including `upTo`; the first failure rolls its
  // own step back and is thrown.
  void migrate(DatabaseQueue& queue, const std::optional<QString>& upTo = std::nullopt) const;

 private:
  struct Migration {
    QString identifier;
    Step step;
  };
  QList<Migration> migrations_;
};
