#pragma once

#include "core/events/project_sync.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

// What the archive sheet derives from the model: the disks it offers, the disk it proposes, and whether the chosen
// disk has room for what the archive lacks.
namespace ArchiveSheetRules {

// The external disks less the project's own work disk and every work disk of the settings, in their order.
QList<VolumeIdentity> candidates(const QList<VolumeIdentity>& external, const std::optional<QString>& projectWorkDisk,
                                 const QSet<QString>& workDisks);
// The request's disk when offered, else the first mounted archive disk that is not the project's work disk, else
// the first candidate; nothing when none.
std::optional<QString> initialDisk(const std::optional<QString>& requested, const QList<VolumeIdentity>& candidates,
                                   const QList<VolumeIdentity>& mountedArchive,
                                   const std::optional<QString>& projectWorkDisk);
// Less free space than the bytes to copy and 5 % more.
bool shortOfSpace(std::optional<qint64> free, const std::optional<ProjectSync::Pending>& toCopy);
// "Valider la fin de projet": a disk, no other archive running, and not short of space (unknowns do not block).
bool canValidate(const std::optional<QString>& disk, bool otherArchiveRunning, std::optional<qint64> free,
                 const std::optional<ProjectSync::Pending>& toCopy);
// "12,3 Go · 40 fichier(s)", "calcul…" while measuring a chosen disk, "–" without one.
QString sizeText(const std::optional<ProjectSync::Pending>& toCopy, bool diskChosen,
                 const std::function<QString(qint64)>& bytes);
QString sentence(const QString& diskName, int year, const QString& project);

}  // namespace ArchiveSheetRules
