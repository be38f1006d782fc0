#include "core/volumes/volume_scanner.h"

#include <QStringList>

std::optional<QString> VolumeScanner::projectFolder(const QString& relativePath) {
  QStringList folders = relativePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  if (folders.isEmpty()) return std::nullopt;
  folders.removeLast();
  for (const QString& folder : folders)
    if (folder.startsWith(QLatin1String("P-"))) return folder;
  for (const QString& folder : folders)
    if (!isNumbered(folder)) return folder;
  return std::nullopt;
}

bool VolumeScanner::isNumbered(const QString& name) {
  const qsizetype dash = name.indexOf(QLatin1Char('-'));
  if (dash <= 0) return false;
  for (qsizetype i = 0; i < dash; ++i)
    if (!name.at(i).isNumber()) return false;
  return true;
}
