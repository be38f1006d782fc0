#include "core/database/app_data_reset.h"

#include "common/absent_disk_words.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace AppDataReset {

const QSet<QString>& keep() {
  static const QSet<QString> names{QStringLiteral("Sauvegardes de la mémoire"), requestName};
  return names;
}

void request(const QString& folder) {
  // Made in the empty folder of a disk that is not plugged in, the request would start over there, not on the disk.
  if (const std::optional<QString> disk = AppPaths::absentDisk(folder))
    throw Error(AbsentDiskWords::holdingAppFolder(*disk) + QStringLiteral(", branche-le."));
  if (!QDir().mkpath(folder))
    throw Error(QStringLiteral("le dossier « ") + folder + QStringLiteral(" » ne peut pas être créé."));
  QString why;
  if (!FileIO::replaceWhole(folder + u'/' + requestName, QByteArrayLiteral("{}"), &why))
    throw Error(QStringLiteral("« ") + requestName + QStringLiteral(" » ne peut pas être écrit : ") + why);
}

bool isRequested(const QString& folder) { return QFileInfo::exists(folder + u'/' + requestName); }

std::optional<QString> performIfRequested(const QString& folder, const QDateTime& now) {
  // The data lies on a disk that is not plugged in: nothing of it is here to set aside, and the settings stay.
  if (!AppPaths::mayWriteIn(folder)) return std::nullopt;
  const QString file = folder + u'/' + requestName;
  // A dangling link is an item too.
  if (!QFileInfo(file).exists() && !QFileInfo(file).isSymLink()) return std::nullopt;
  const QString aside = moveAside(folder, now);
  if (!QFile::remove(file))
    throw Error(QStringLiteral("la demande « ") + requestName + QStringLiteral(" » ne peut pas être retirée."));
  return aside;
}

QString moveAside(const QString& folder, const QDateTime& now) {
  const QString base = folder + u'/' + asidePrefix + now.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmm"));
  QString aside = base;
  for (int n = 2; QFileInfo(aside).exists() || QFileInfo(aside).isSymLink(); ++n)
    aside = base + u'_' + QString::number(n);
  if (!QDir().mkpath(aside))
    throw Error(QStringLiteral("le dossier « ") + aside + QStringLiteral(" » ne peut pas être créé."));
  QDir dir(folder);
  if (!dir.exists()) throw Error(QStringLiteral("le dossier « ") + folder + QStringLiteral(" » ne peut pas être lu."));
  const QStringList names =
      dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
  for (const QString& name : names) {
    if (keep().contains(name) || name.startsWith(asidePrefix)) continue;
    if (!dir.rename(name, aside + u'/' + name))
      throw Error(QStringLiteral("« ") + name + QStringLiteral(" » ne peut pas être rangé dans « ") +
                  QFileInfo(aside).fileName() + QStringLiteral(" »."));
  }
  return aside;
}

}  // namespace AppDataReset
