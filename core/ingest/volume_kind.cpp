/*
 * Converts a volume's kind to and from its stored word and decides whether a volume counts as a
 * card; words match exactly, so "Card" gives no kind.
 */
#include "core/ingest/volume_kind.h"

QString toString(VolumeKind kind) { return kind == VolumeKind::card ? QStringLiteral("card") : QStringLiteral("disk"); }

std::optional<VolumeKind> volumeKindFromString(const QString& text) {
  if (text == QLatin1String("card")) return VolumeKind::card;
  if (text == QLatin1String("disk")) return VolumeKind::disk;
  return std::nullopt;
}

namespace VolumeKinds {

bool isCard(bool hasCardFolders, bool hasDiskRole, std::optional<VolumeKind> override) {
  if (override) return *override == VolumeKind::card;
  return hasCardFolders && !hasDiskRole;
}

}  // namespace VolumeKinds
