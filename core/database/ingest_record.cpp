/*
 * Moves one import row between the table and its struct: the column list, the bound values and the
 * decoder cover the same eight columns. The status travels as text, written by toString() and read
 * back by ingestStatusFromString().
 */
#include "core/database/ingest_record.h"

#include "core/database/database_connection.h"
#include "core/database/row.h"

QList<const char*> IngestRecord::columns() {
  return {"id", "date", "camera", "project", "cardLabel", "mode", "status", "duration"};
}

// Binds in the order of columns(), so a field added to one list must take the same place in the
// other.
void IngestRecord::bindColumns(Query& query) const {
  query.bind(id, date, camera, project, cardLabel, mode, toString(status), duration);
}

IngestRecord IngestRecord::fromRow(const Row& row) {
  IngestRecord r;
  r.id = row.optionalInt64("id");
  r.date = row.date("date");
  r.camera = row.text("camera");
  r.project = row.text("project");
  r.cardLabel = row.optionalText("cardLabel");
  r.mode = int(row.int64("mode"));
  const QString status = row.text("status");
  const auto parsed = ingestStatusFromString(status);
  // An unknown status rejects the whole row rather than passing for the struct's default, running.
  if (!parsed) throw RowDecodingError(QStringLiteral("ligne illisible : état d'import inconnu « %1 »").arg(status));
  r.status = *parsed;
  r.duration = row.optionalReal("duration");
  return r;
}

QString toString(IngestRecord::Status status) {
  switch (status) {
    case IngestRecord::Status::running: return QStringLiteral("running");
    case IngestRecord::Status::complete: return QStringLiteral("complete");
    case IngestRecord::Status::backupPending: return QStringLiteral("backupPending");
    case IngestRecord::Status::failed: return QStringLiteral("failed");
    case IngestRecord::Status::single: return QStringLiteral("single");
  }
  return {};
}

// Compares with what toString() gives, so the spellings live in one place and case matters. A
// status left out of this list could be written but not read back.
std::optional<IngestRecord::Status> ingestStatusFromString(const QString& text) {
  for (auto s : {IngestRecord::Status::running, IngestRecord::Status::complete, IngestRecord::Status::backupPending,
                 IngestRecord::Status::failed, IngestRecord::Status::single})
    if (toString(s) == text) return s;
  return std::nullopt;
}
