#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

class Query;
class Row;

// A sub-project a user created inside a project (library table "subProject"), stored once per pair.
struct SubProjectRecord {
  static constexpr const char* tableName = "subProject";

  QString project;  // the project's folder name
  QString name;
  QDateTime created;

  static QList<const char*> columns();
  void bindColumns(Query& query) const;
  static SubProjectRecord fromRow(const Row& row);

  friend bool operator==(const SubProjectRecord&, const SubProjectRecord&) = default;
};
