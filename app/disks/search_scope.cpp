/*
 * Turns a search scope into its title and the set of volume UUIDs it covers, and works out which
 * holders' volumes to hide, all from the arguments with no state kept.
 */
#include "app/disks/search_scope.h"
#include "common/text_fold.h"

namespace SearchScopes {

QString title(SearchScope scope, const QString& team) {
  switch (scope) {
    case SearchScope::all: return QStringLiteral("Tout");
    case SearchScope::mine: return QStringLiteral("Mes fichiers");
    case SearchScope::team: break;
  }
  const QString name = TextFold::trimmedBlanks(team);
  return name.isEmpty() ? QStringLiteral("La boîte") : name;
}

std::optional<QSet<QString>> volumes(SearchScope scope, const QSet<QString>& holders, const QList<VolumeRecord>& known,
                                     const AppSettings& settings) {
  // Absent means no restriction, unlike an empty set, which names no volume.
  if (scope == SearchScope::all) return std::nullopt;
  QSet<QString> own, shared;
  for (const VolumeRecord& r : known)
    if (!holders.contains(r.uuid)) own.insert(r.uuid);
  for (const QString& uuid : own) {
    const auto it = settings.teamSharedDisks.constFind(uuid);
    // A disk's own entry wins over the default both ways: false keeps it unshared even when
    // sharing is the default.
    if (it != settings.teamSharedDisks.cend() ? *it : settings.teamShareByDefault) shared.insert(uuid);
  }
  // With A and B known, C in holders and only B shared, mine gives {A} and team {B, C}.
  if (scope == SearchScope::mine) return own - shared;
  return holders + shared;
}

QSet<QString> hiddenTeamVolumes(const QSet<QString>& holders, const QList<VolumeIdentity>& mounted,
                                const AppSettings& settings) {
  if (settings.showTeamDisks) return {};
  QSet<QString> hidden = holders;
  // A holder's disk mounted here stays visible.
  for (const VolumeIdentity& v : mounted) hidden.remove(v.uuid);
  return hidden - settings.roleUUIDs();
}

QMap<QString, QString> knownVolumeNames(const QList<VolumeRecord>& known) {
  QMap<QString, QString> names;
  for (const VolumeRecord& r : known) names.insert(r.uuid, r.displayName());
  return names;
}

}  // namespace SearchScopes
