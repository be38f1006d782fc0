/*
 * Judges a typed station folder and words the refusal; an empty one passes at once, without the
 * path check.
 */
#include "app/archives/station_folder.h"

#include "core/events/path_check.h"

namespace StationFolder {

bool isUsable(const QString& folder) { return folder.isEmpty() || PathCheck::isWellFormed(folder); }

QString refusal(const QString& folder) {
  return QStringLiteral("Le dossier ") + folder +
         QStringLiteral(" sort du disque : indique un dossier du disque, ou rien pour la racine.");
}

}  // namespace StationFolder
