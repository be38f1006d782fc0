#pragma once

#include "core/database/database_connection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <SQLiteCpp/Exception.h>

#include <functional>
#include <optional>

class DatabaseQueue;

// A pending step that failed: SQLite's error as it came (codes and text), with the step it stopped.
class MigrationError : public SQLite::Exception {
 public:
  // `finding`: the runner's own French sentence, when it found the fault itself.
  MigrationError(const SQLite::Exception& cause, QString identifier, std::optional<QString> finding = std::nullopt)
      : SQLite::Exception(cause), identifier_(std::move(identifier)), finding_(std::move(finding)) {}
  const QString& identifier() const { return identifier_; }
  const std::optional<QString>& finding() const { return finding_; }

 private:
  QString identifier_;
  std::optional<QString> finding_;
};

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
  // own step back and is thrown, a SQLite error as a MigrationError.
  void migrate(DatabaseQueue& queue, const std::optional<QString>& upTo = std::nullopt) const;

 private:
  struct Migration {
    QString identifier;
    Step step;
  };
  QList<Migration> migrations_;
};
