#pragma once

#include "core/ingest/copy_progress.h"
#include "core/ingest/ingest_plan.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

// The per-card CSV record of an import, kept in the project's "6-DOCUMENTS/LOGS INGEST".
namespace IngestReport {

// What a card's reports say beyond its copy results.
struct Card {
  QSet<QString> workDisks;     // volume UUIDs of the import's work disks, whatever their names
  QStringList unreadFolders;   // card folders that could not be read ("" for the whole card): nothing in them is copied
  QStringList leftAside = {};  // card entries that are neither a file nor a folder (links, pipes…): never copied
};

// The disks of a report, as every report of a card orders them: the volume UUIDs of the results' verdicts, the work
// disks first, then the others, each group by name.
QStringList orderedDisks(const QList<CopyResult>& results, const QMap<QString, QString>& volumeNames,
                         const QSet<QString>& workDisks);

// How a card folder that could not be read is named in the reports: its path with a final "/", "/" for the card.
QString unreadFolderText(const QString& folder);

// Writes the ";"-separated report of the results (one line per file, one OK/ÉCHEC column per disk, work disks
// first, then one line per unread card folder, ÉCHEC on every disk) into the project folder under a name that is
// still free; returns the written file's path. `volumeNames` maps a volume UUID to the disk's display name. Throws
// VantelError when the folder cannot be created or the file cannot be written.
QString writeCSV(const QList<CopyResult>& results, const IngestPlan& plan, const QDateTime& startedAt,
                 const QDateTime& endedAt, const QString& projectFolder, const QMap<QString, QString>& volumeNames,
                 const Card& card = {});

}  // namespace IngestReport
