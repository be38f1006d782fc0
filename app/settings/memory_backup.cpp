#include "app/settings/memory_backup.h"

#include <QLocale>

namespace MemoryBackup {

QString summary(const QStringList& folders, const std::optional<QDateTime>& last) {
  QString s = QStringLiteral("Copiée chaque jour dans ") + QString::number(folders.size()) + QStringLiteral(" dossier(s)");
  if (last) {
    // Dates shown to users are Swiss French: the abbreviated date and the short time.
    const QLocale locale(QLocale::French, QLocale::Switzerland);
    const QDateTime local = last->toLocalTime();
    s += QStringLiteral(", dernière fois ") + locale.toString(local.date(), QStringLiteral("d MMM yyyy")) +
         QLatin1Char(' ') + locale.toString(local.time(), QLocale::ShortFormat) + QLatin1Char('.');
  } else {
    s += QLatin1Char('.');
  }
  return s;
}

void add(QStringList& folders, const QString& path) {
  if (!folders.contains(path)) folders.append(path);
}

void remove(QStringList& folders, const QString& path) { folders.removeAll(path); }

}  // namespace MemoryBackup
