#pragma once

#include <QString>

// The folder of the archive station's projects on its disk, as typed in the set-up: it must stay on the disk.
namespace StationFolder {
// Empty (the disk's root), or a relative path of named folders: no leading "/", no "." or ".." nor empty part.
bool isUsable(const QString& folder);
// "Le dossier ../x sort du disque : indique un dossier du disque, ou rien pour la racine."
QString refusal(const QString& folder);
}  // namespace StationFolder
