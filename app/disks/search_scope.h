#pragma once

#include "app/state/app_settings.h"
#include "core/database/volume_record.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

// Which disks a library search covers: every disk, this computer's own disks not shared with the team, or the
// team's disks together with the ones shared from here.
enum class SearchScope { all = 0, mine = 1, team = 2 };

namespace SearchScopes {

inline const QList<SearchScope>& allCases() {
  static const QList<SearchScope> cases{SearchScope::all, SearchScope::mine, SearchScope::team};
  return cases;
}

// "Tout", "Mes fichiers", or the team's name trimmed ("La boîte" when nothing is left).
QString title(SearchScope scope, const QString& team);

// The volume uuids the scope covers; nothing for no restriction. `holders`: the uuids of the disks other computers
// of the team hold; `known`: every disk of the library.
std::optional<QSet<QString>> volumes(SearchScope scope, const QSet<QString>& holders, const QList<VolumeRecord>& known,
                                     const AppSettings& settings);

// The team's disks kept out of the lists: none while they are shown; else those neither mounted here nor given a
// role here.
QSet<QString> hiddenTeamVolumes(const QSet<QString>& holders, const QList<VolumeIdentity>& mounted,
                                const AppSettings& settings);

// Every known disk's label, else its name, by uuid.
QMap<QString, QString> knownVolumeNames(const QList<VolumeRecord>& known);

}  // namespace SearchScopes
