/*
 * Compares the two copies of a project and words the result as a French sentence for the user.
 * compare checks the name, lists both copies through ProjectCompare and passes the four lists to
 * the longer text, which falls back on the shorter one when no folder was unreadable.
 */
#include "app/projects/project_completeness.h"

#include "core/ingest/project_compare.h"
#include "core/ingest/project_name.h"

#include <QDir>

namespace ProjectCompleteness {

QStringList folders() { return {QStringLiteral("2-RUSHS"), QStringLiteral("7-PHOTOS/BRUTES")}; }

QString text(const QStringList& missingOnBackup, const QStringList& missingOnWork) {
  if (missingOnBackup.isEmpty() && missingOnWork.isEmpty())
    return QStringLiteral("Complet : mêmes fichiers et photos sur les deux disques.");
  QString out = QString::number(missingOnBackup.size()) + QStringLiteral(" fichier(s) manquant(s) sur Sauvegarde, ") +
                QString::number(missingOnWork.size()) + QStringLiteral(" sur Travail.");
  const QStringList both = missingOnBackup + missingOnWork;
  // At most three paths are named, the backup's first: with 4 missing there and 1 on the work
  // disk, the counts say 4 and 1 but all three paths come from the backup's list.
  for (qsizetype i = 0; i < both.size() && i < 3; ++i) out += QStringLiteral("\n· ") + both[i];
  return out;
}

// The missing lists come backup first, the unreadable ones work first. All four have the same
// type, so swapped arguments would still compile.
QString text(const QStringList& missingOnBackup, const QStringList& missingOnWork, const QStringList& unreadableOnWork,
             const QStringList& unreadableOnBackup) {
  if (unreadableOnWork.isEmpty() && unreadableOnBackup.isEmpty()) return text(missingOnBackup, missingOnWork);
  // What an unreadable folder holds is unknown: the copies are never called complete then.
  QString out = QStringLiteral("Comparaison incomplète : ") + QString::number(unreadableOnWork.size()) +
                QStringLiteral(" dossier(s) illisible(s) sur Travail, ") + QString::number(unreadableOnBackup.size()) +
                QStringLiteral(" sur Sauvegarde (droits d'accès ou disque abîmé).");
  const QStringList both = unreadableOnWork + unreadableOnBackup;
  for (qsizetype i = 0; i < both.size() && i < 3; ++i) out += QStringLiteral("\n· ") + both[i];
  // With nothing missing the shorter text would call the copies complete, so it is left out.
  if (!missingOnBackup.isEmpty() || !missingOnWork.isEmpty())
    out += QLatin1Char('\n') + text(missingOnBackup, missingOnWork);
  return out;
}

std::optional<QString> compare(const QString& workRoot, const QString& backupRoot, const QString& project) {
  // The name becomes a path: only a real project folder name.
  if (!ProjectName::existingFolder(project)) return std::nullopt;
  const QString work = QDir(workRoot).filePath(project);
  const QString backup = QDir(backupRoot).filePath(project);
  const ProjectCompare::Both found = ProjectCompare::compare(work, backup, folders());
  // The work copy was passed first and the backup second, so missingInSecond is what the backup
  // lacks.
  return text(found.missingInSecond, found.missingInFirst, found.unreadableInFirst, found.unreadableInSecond);
}

}  // namespace ProjectCompleteness
