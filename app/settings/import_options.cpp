/*
 * Works from the stored name pattern and the camera map alone and keeps no state, so results
 * depend only on the arguments.
 */
#include "app/settings/import_options.h"

#include "core/ingest/ingest_renamer.h"

#include <algorithm>

namespace ImportOptions {

bool customMode(bool customChosen, const QString& pattern) {
  if (customChosen) return true;
  const QList<IngestRenamer::Preset>& presets = IngestRenamer::presets();
  // The comparison is exact: a preset's pattern with one character changed already counts as
  // custom.
  return std::none_of(presets.begin(), presets.end(), [&](const auto& p) { return p.pattern == pattern; });
}

QString rawOnlyCount(const QMap<QString, bool>& cameras) {
  // Iterating a QMap yields its values, so this counts the cameras set to true.
  const qsizetype n = std::count(cameras.begin(), cameras.end(), true);
  if (n == 0) return QStringLiteral("aucun appareil");
  return QString::number(n) + QStringLiteral(" appareil") + (n >= 2 ? QStringLiteral("s") : QString());
}

QStringList sortedCameras(const QMap<QString, bool>& cameras) {
  QStringList names = cameras.keys();
  std::sort(names.begin(), names.end());  // UTF-16 order: capitals before small letters
  return names;
}

}  // namespace ImportOptions
