#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

class Query;
class Row;

// One shoot in event mode (library table "event"); open while closedAt is absent.
struct EventRecord {
  static constexpr const char* tableName = "event";
  static constexpr const char* primaryKey = "id";

  std::optional<qint64> id;
  QString project;  // the project's folder name
  QString workUUID;
  std::optional<QString> mirrorUUID;
  std::optional<QString> archiveUUID;
  QDateTime startedAt;
  std::optional<QDateTime> closedAt;

  static QList<const char*> columns();
  void bindColumns(Query& query) const;
  static EventRecord fromRow(const Row& row);

  friend bool operator==(const EventRecord&, const EventRecord&) = default;
};

size_t qHash(const EventRecord& e, size_t seed = 0);
