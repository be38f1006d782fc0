#pragma once

#include "core/copy/copy_coordinator.h"
#include "core/database/app_database.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/project_template.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

// The owed second copies of card imports: each pending import's files are read back from its work disk, copied
// with verification to a backup disk and checked against the digests recorded from the card; only then are they
// marked verified there and the import complete. Stateless; run() blocks its worker thread.
namespace SecondCopies {

// A mounted backup disk of the settings, in the settings' order: where its projects live.
struct Candidate {
  QString uuid;
  QString name;
  QString root;  // the volume root, followed by the disk's role folder when it has one
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// Ingest id → where its second copy goes: the first candidate that already holds the project's folder, else the
// first candidate; never the import's own work disk. Imports without a candidate are absent. Reads the disks.
QMap<qint64, Destination> backupTargets(const QList<AppDatabase::PendingBackup>& pending,
                                        const QList<Candidate>& candidates);

// The copy of one import, read from its work disk: none when a file is missing there or the name is no project.
// Reads the disks.
std::optional<IngestPlan> pendingPlan(const AppDatabase::PendingBackup& pending);

// A second copy that was made but did not read back the same from the backup disk: nothing of it is marked.
// It is not copied again to that disk until the disk comes back or the user asks.
struct Unverified {
  qint64 ingestID = 0;
  QString diskUUID;
  QString project;
  QString failure;  // "project : N fichier(s) non vérifié(s) sur <disk>", as the pass's failures read
  QString line;     // for the project's row of the backups screen
  friend bool operator==(const Unverified&, const Unverified&) = default;
};

// The key an unverified copy is held under: the import and the disk.
QString heldKey(qint64 ingestID, const QString& diskUUID);

struct Pass {
  QList<AppDatabase::PendingBackup> pending;
  QSet<QString> held;     // heldKey() of the copies not to try again on the same disk
  QSet<QString> mounted;  // UUIDs of the volumes mounted when the pass began
  QList<Candidate> candidates;
  std::shared_ptr<AppDatabase> db;
  CopyCoordinator* copies = nullptr;
  ProjectTemplate projectTree = ProjectTemplate::standard();  // for a project the backup disk does not have yet
  // The verified copy of one plan to the destination's project folder, ending at the stop; absent:
  // MirrorSync::copyPlan.
  std::function<QList<CopyResult>(const IngestPlan&, const Destination&, const QString& project,
                                  const std::stop_token& stop)>
      copy;
  // The end of the run: the copy under way stops where it is (its partial file kept for the next pass, nothing
  // marked) and no other import's copy starts.
  std::stop_token stop;
  // Called from the pass's thread: the message for the main window, and a line for the error log.
  std::function<void(const QString&)> report;
  std::function<void(const QString&)> log;
};

struct Outcome {
  QStringList failures;  // "project : description"
  QList<qint64> completed;
  QList<Unverified> unverified;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome run(const Pass& pass);

// "2e copie arrêtée pour …. Rien n'est marqué sauvegardé : elle sera retentée."; none without failures.
std::optional<QString> problem(const QStringList& failures);
QString mismatchMessage(int count, const QString& project);

}  // namespace SecondCopies
