#pragma once

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <optional>

class Query;
class Row;

// A project folder (table "project"); ingests, events and sub-projects refer to it by its folder name.
struct ProjectRecord {
  static constexpr const char* tableName = "project";
  static constexpr const char* primaryKey = "id";

  std::optional<qint64> id;
  QString name;
  QString folderName;
  bool validated = false;

  static QList<const char*> columns();
  void bindColumns(Query& query) const;
  static ProjectRecord fromRow(const Row& row);

  friend bool operator==(const ProjectRecord&, const ProjectRecord&) = default;
};

size_t qHash(const ProjectRecord& p, size_t seed = 0);
