/*
 * Converts an event between its struct and its library row, and hashes it with the same fields
 * that equality compares.
 */
#include "core/events/event_record.h"

#include "core/database/database_connection.h"
#include "core/database/row.h"

QList<const char*> EventRecord::columns() {
  return {"id", "project", "workUUID", "mirrorUUID", "archiveUUID", "startedAt", "closedAt"};
}

// Same order as columns(): the values are bound by position, so a new field goes at the same place
// in both.
void EventRecord::bindColumns(Query& query) const {
  query.bind(id, project, workUUID, mirrorUUID, archiveUUID, startedAt, closedAt);
}

EventRecord EventRecord::fromRow(const Row& row) {
  return {row.optionalInt64("id"),
          row.text("project"),
          row.text("workUUID"),
          row.optionalText("mirrorUUID"),
          row.optionalText("archiveUUID"),
          row.date("startedAt"),
          row.optionalDate("closedAt")};
}

// An absent id hashes like -1 and an absent text like an empty one; such collisions are harmless,
// as operator== tells them apart.
size_t qHash(const EventRecord& e, size_t seed) {
  return qHashMulti(seed, e.id.value_or(-1), e.project, e.workUUID, e.mirrorUUID.value_or(QString()),
                    e.archiveUUID.value_or(QString()), e.startedAt, e.closedAt.value_or(QDateTime()));
}
