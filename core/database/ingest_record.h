#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class Query;
class Row;

// One card offload (table "ingest"), over the columns of the first schema version only: the work disk, the card
// operator and the card's file list are set by their own statements and ignored when reading.
struct IngestRecord {
  static constexpr const char* tableName = "ingest";
  static constexpr const char* primaryKey = "id";

  enum class Status { running, complete, backupPending, failed, single };

  std::optional<qint64> id;
  QDateTime date;
  QString camera;
  QString project;  // the project's folder name
  std::optional<QString> cardLabel;
  int mode = 1;  // the number of destination disks
  Status status = Status::running;
  std::optional<double> duration;

  static QList<const char*> columns();
  void bindColumns(Query& query) const;
  static IngestRecord fromRow(const Row& row);
  friend bool operator==(const IngestRecord&, const IngestRecord&) = default;
};

QString toString(IngestRecord::Status status);
std::optional<IngestRecord::Status> ingestStatusFromString(const QString& text);
inline size_t qHash(IngestRecord::Status status, size_t seed = 0) { return ::qHash(toString(status), seed); }
