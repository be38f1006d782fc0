/*
 * Works out, from values passed in, which disks can take an archive, which one is proposed first
 * and whether the request may be validated. initialDisk takes a list such as the one candidates
 * returns, and canValidate leans on shortOfSpace. Nothing is kept between calls, so the answers
 * are as fresh as the arguments.
 */
#include "app/archives/archive_sheet_rules.h"

namespace ArchiveSheetRules {

QList<VolumeIdentity> candidates(const QList<VolumeIdentity>& external, const std::optional<QString>& projectWorkDisk,
                                 const QSet<QString>& workDisks) {
  // An absent projectWorkDisk differs from every uuid, so then only workDisks filters.
  QList<VolumeIdentity> offered;
  for (const VolumeIdentity& v : external)
    if (v.uuid != projectWorkDisk && !workDisks.contains(v.uuid)) offered.append(v);
  return offered;
}

std::optional<QString> initialDisk(const std::optional<QString>& requested, const QList<VolumeIdentity>& candidates,
                                   const QList<VolumeIdentity>& mountedArchive,
                                   const std::optional<QString>& projectWorkDisk) {
  // A requested disk that is not among the candidates is passed over without a word, and the
  // choice goes on below.
  if (requested)
    for (const VolumeIdentity& v : candidates)
      if (v.uuid == *requested) return v.uuid;
  for (const VolumeIdentity& v : mountedArchive)
    if (v.uuid != projectWorkDisk) return v.uuid;
  if (!candidates.isEmpty()) return candidates.first().uuid;
  return std::nullopt;
}

bool shortOfSpace(std::optional<qint64> free, const std::optional<ProjectSync::Pending>& toCopy) {
  // An unknown on either side gives false. With 100 GB to copy the limit is about 105 GB: 104 GB
  // free is short, 106 GB is enough.
  return free && toCopy && double(*free) < 1.05 * double(toCopy->bytes());
}

bool canValidate(const std::optional<QString>& disk, bool otherArchiveRunning, std::optional<qint64> free,
                 const std::optional<ProjectSync::Pending>& toCopy) {
  // An empty uuid counts as no disk chosen.
  return disk && !disk->isEmpty() && !otherArchiveRunning && !shortOfSpace(free, toCopy);
}

QString sizeText(const std::optional<ProjectSync::Pending>& toCopy, bool diskChosen,
                 const std::function<QString(qint64)>& bytes) {
  // A known size is shown first, whether or not a disk is chosen.
  if (toCopy)
    return bytes(toCopy->bytes()) + QStringLiteral(" · ") + QString::number(toCopy->count()) +
           QStringLiteral(" fichier(s)");
  return diskChosen ? QStringLiteral("calcul…") : QStringLiteral("–");
}

QString sentence(const QString& diskName, int year, const QString& project) {
  return QStringLiteral("Tout le projet (fichiers, sons, projet, exports) sera copié dans ") + diskName +
         QLatin1Char('/') + QString::number(year) + QLatin1Char('/') + project +
         QStringLiteral(
             " : seulement ce qui manque ou a changé, chaque fichier relu et comparé. Rien n'est supprimé, "
             "ni ici ni là-bas.");
}

}  // namespace ArchiveSheetRules
