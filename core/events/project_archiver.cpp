/*
 * Chains the project sync, the copy of empty folders and a full verification into one archiving
 * run, and finds the year that names the archive folder. What must be held back is worked out
 * first, because it becomes the filter of the sync. Errors pass straight through, so a Result
 * exists only when all the steps have ended.
 */
#include "core/events/project_archiver.h"

#include "core/copy/card_hash_check.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/library_date.h"
#include "core/events/mirror_sync.h"
#include "core/events/path_check.h"
#include "core/events/project_sync.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectArchiver {

QString relativeFolder(const QString& project, int year) { return QString::number(year) + QLatin1Char('/') + project; }

Result run(const QString& projectDir, const Destination& archive, int year, const VerifiedCopier::Progress& progress,
           const EventClosing::Progress& verifying, const std::stop_token& stop,
           const QHash<QString, QString>& cardHashes, const QSet<QString>& damaged) {
  // cleanPath drops a trailing "/", which would leave fileName() empty: "/w/P-Noces/" with 2025
  // gives "2025/P-Noces".
  const QString source = QDir::cleanPath(projectDir);
  const QString folder = relativeFolder(QFileInfo(source).fileName(), year);
  PathCheck::requireSafeFolder(folder);
  const QString target = QDir::cleanPath(archive.rootPath + QLatin1Char('/') + folder);

  // Asked before the sync: once a changed file is swapped in, the older copy no longer stands at
  // the target to be compared.
  const QStringList held = ProjectSync::keptFromReplacing(source, target, cardHashes, damaged, stop);
  const ProjectSync::Result sync =
      ProjectSync::run(source, archive, folder, ProjectSync::leaving(held, source, target), progress, stop);
  // The year folder exists once a file was copied into it: the empty folders can now follow.
  MirrorSync::copyFolders(source, target);
  QStringList notAsOnTheCard;
  const auto hashed = [&](const QString& relativePath, quint64 hash) {
    if (CardHashCheck::differs(cardHashes, relativePath, hash)) notAsOnTheCard.append(relativePath);
  };
  Result result{target, EventClosing::verify(source, target, verifying, stop, hashed), sync.copied, {}, held};
  // Moved in only now, since verify() fills the list through the callback while the Result is
  // being built.
  result.notAsOnTheCard = std::move(notAsOnTheCard);
  return result;
}

std::optional<int> projectYear(AppDatabase& db, const QString& folderName) {
  const std::optional<QString> earliest = db.queue().read([&](DatabaseConnection& c) {
    // Each file counts by its capture date, or its modification date without one. MIN over no rows
    // still yields one row, holding NULL.
    Query q = c.prepare(
        "SELECT MIN(COALESCE(f.captureDate, f.modified)) FROM file f JOIN project p ON p.id = f.projectID "
        "WHERE p.folderName = ?");
    q.bind(folderName);
    return q.step() ? q.optionalText(0) : std::nullopt;
  });
  if (!earliest) return std::nullopt;
  const auto date = LibraryDate::fromText(*earliest);
  if (!date) return std::nullopt;
  // Local time can change the year: 23:30 UTC on 31 December 2024 is already 2025 at UTC+1.
  return date->toLocalTime().date().year();
}

}  // namespace ProjectArchiver
