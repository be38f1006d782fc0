#pragma once

#include "core/database/file_row.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// Where the library's files lie on the disks mounted now.
namespace MountedPlaces {

std::optional<QString> rootOf(const QList<VolumeIdentity>& volumes, const QString& uuid);
// Where the row's file lies on its mounted disk; none when that disk is not mounted or has no root.
std::optional<QString> sourcePath(const QList<VolumeIdentity>& volumes, const FileRow& row);
QSet<QString> uuids(const QList<VolumeIdentity>& volumes);

}  // namespace MountedPlaces
