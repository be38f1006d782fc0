#pragma once

#include <QDateTime>
#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

class Query;
class Row;

// A disk known to the library (table "volume"), keyed by its identity key.
struct VolumeRecord {
  static constexpr const char* tableName = "volume";
  static constexpr const char* primaryKey = "uuid";
  // The key prefix of a disk the user declared before it was ever connected.
  static inline const QString declaredPrefix = QStringLiteral("a-brancher-");

  QString uuid;
  QString name;
  std::optional<qint64> capacity;
  std::optional<QDateTime> lastSeen;
  std::optional<QDateTime> lastScan;
  std::optional<QString> label;

  bool isDeclared() const { return uuid.startsWith(declaredPrefix); }
  QString displayName() const { return label && !label->isEmpty() ? *label : name; }

  static QList<const char*> columns();
  void bindColumns(Query& query) const;
  static VolumeRecord fromRow(const Row& row);

  friend bool operator==(const VolumeRecord&, const VolumeRecord&) = default;
};

size_t qHash(const VolumeRecord& v, size_t seed = 0);
