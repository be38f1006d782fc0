/*
 * Words the backup status line and edits the folder list in place; the caller owns the list and
 * its saving.
 */
#include "app/settings/memory_backup.h"

#include "common/french_dates.h"

#include <QLocale>

namespace MemoryBackup {

QString summary(const QStringList& folders, const std::optional<QDateTime>& last) {
  QString s =
      QStringLiteral("Copiée chaque jour dans ") + QString::number(folders.size()) + QStringLiteral(" dossier(s)");
  // Without a last copy the sentence ends right after the folder count.
  if (last) {
    s += QStringLiteral(", dernière fois ") + FrenchDates::day(*last) + QLatin1Char(' ') + FrenchDates::time(*last) +
         QLatin1Char('.');
  } else {
    s += QLatin1Char('.');
  }
  return s;
}

void add(QStringList& folders, const QString& path) {
  // Paths are compared as plain text, so "/a" and "/a/" are two entries.
  if (!folders.contains(path)) folders.append(path);
}

void remove(QStringList& folders, const QString& path) { folders.removeAll(path); }

}  // namespace MemoryBackup
