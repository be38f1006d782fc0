// AppDatabase: copies verified on a disk after their import: second copies, mirrors, receipts.
#include "core/database/app_database.h"

void AppDatabase::markVerified(const QString& project, const QStringList& relativeTargets, const QString& on) {
  if (relativeTargets.isEmpty() || on.isEmpty()) return;
  queue_->write([&](DatabaseConnection& db) {
    // The element test is instr() on the list wrapped in commas: plain bytes, so "_" and "%" in a network disk's
    // name are only characters and two UUIDs that differ in case stay two disks, as the readers of the list see
    // them. Each update tests the list again inside the one writer, so a disk is never added twice.
    for (const QString& target : relativeTargets) {
      db.prepare(
            "UPDATE ingestFile SET verifiedOn = CASE WHEN verifiedOn = '' THEN ?1 ELSE verifiedOn || ',' || ?1 END "
            "WHERE relativeTarget = ?2 AND ingestID IN (SELECT id FROM ingest WHERE project = ?3) "
            "AND instr(',' || verifiedOn || ',', ',' || ?1 || ',') = 0")
          .bind(on, target, project)
          .run();
      // A copy verified again is no longer the bad one a disk check found there.
      db.prepare("DELETE FROM damagedCopy WHERE volumeUUID = ? AND project = ? AND relativeTarget = ?")
          .bind(on, project, target)
          .run();
    }
  });
}

QStringList AppDatabase::targetsNotVerifiedOn(const QString& project, const QString& on) const {
  return queue_->read([&](DatabaseConnection& db) {
    QStringList targets;
    Query q = db.prepare(
        "SELECT DISTINCT f.relativeTarget FROM ingestFile f JOIN ingest i ON i.id = f.ingestID WHERE i.project = ?2 "
        "AND f.relativeTarget IS NOT NULL AND instr(',' || f.verifiedOn || ',', ',' || ?1 || ',') = 0");
    q.bind(on, project);
    while (q.step()) targets << q.text(0);
    return targets;
  });
}
