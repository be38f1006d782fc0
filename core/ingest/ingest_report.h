#pragma once

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The per-card CSV record of an import, kept in the project's "6-DOCUMENTS/LOGS INGEST".
namespace IngestReport {

// The disks of a report, as every report of a card orders them: the volume UUIDs of the results' verdicts, work
// disks (their names carry "travail") first, then the others, each group by name.
QStringList orderedDisks(const QList<CopyResult>& results, const QMap<QString, QString>& volumeNames);

// Writes the ";"-separated report of the results (one line per file, one OK/ÉCHEC column per disk, work disks
// first) into the project folder under a name that is still free; returns the written file's path.
// `volumeNames` maps a volume UUID to the disk's display name. Throws VantelError when the folder cannot be
// created or the file cannot be written.
QString writeCSV(const QList<CopyResult>& results, const IngestPlan& plan, const QDateTime& startedAt,
                 const QDateTime& endedAt, const QString& projectFolder, const QMap<QString, QString>& volumeNames);

}  // namespace IngestReport
