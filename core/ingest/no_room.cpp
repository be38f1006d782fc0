/*
 * Answers only when the volume reports zero free files and more than zero free bytes.
 */
#include "core/ingest/no_room.h"

#include "common/french_counts.h"
#include "platform/volume_info.h"

namespace NoRoom {

std::optional<QString> forNewFiles(const QString& folder) {
  const VolumeInfo::Space space = VolumeInfo::space(folder);
  // Unknown free bytes count as zero, so the dereference below has a value.
  if (space.freeFiles != 0 || space.free.value_or(0) <= 0) return std::nullopt;
  return QStringLiteral(
             "plus de place pour de nouveaux fichiers : le disque ne peut plus en créer, même s'il lui "
             "reste ") +
         FrenchCounts::bytes(*space.free);
}

}  // namespace NoRoom
