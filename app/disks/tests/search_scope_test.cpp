/*
 * Checks how a search scope turns into a title and a set of volume ids, and which team disks are
 * hidden or named. The sets are worked out from the ids held by the team, the known or mounted
 * volumes and the sharing settings, all built in memory here.
 */
#include "app/disks/search_scope.h"

#include <gtest/gtest.h>

namespace {

VolumeRecord record(const char* uuid, const char* name, std::optional<QString> label = std::nullopt) {
  VolumeRecord r;
  r.uuid = QString::fromUtf8(uuid);
  r.name = QString::fromUtf8(name);
  r.label = std::move(label);
  return r;
}

}  // namespace

TEST(SearchScope, TitlesAndTheDisksEachScopeCovers) {
  EXPECT_EQ(SearchScopes::title(SearchScope::all, "Studio"), QStringLiteral("Tout"));
  EXPECT_EQ(SearchScopes::title(SearchScope::mine, "Studio"), QStringLiteral("Mes fichiers"));
  // Tabs and spaces around the team's name are trimmed; a name left blank by that gives the
  // fallback title.
  EXPECT_EQ(SearchScopes::title(SearchScope::team, " \tStudio Nord \t"), QStringLiteral("Studio Nord"));
  EXPECT_EQ(SearchScopes::title(SearchScope::team, " \t "), QStringLiteral("La boîte"));

  const QList<VolumeRecord> known{record("A", "A"), record("B", "B"), record("T", "T")};
  const QSet<QString> holders{QStringLiteral("T"), QStringLiteral("U")};
  AppSettings s;
  s.teamSharedDisks = {{QStringLiteral("B"), true}};
  // No set at all means no restriction, unlike the empty set further down, which covers no disk.
  EXPECT_EQ(SearchScopes::volumes(SearchScope::all, holders, known, s), std::nullopt);
  // Of A, B and T, B is shared by its entry and T is held by the team, which leaves A.
  EXPECT_EQ(SearchScopes::volumes(SearchScope::mine, holders, known, s), (QSet<QString>{"A"}));
  // U counts although it is not among the known volumes.
  EXPECT_EQ(SearchScopes::volumes(SearchScope::team, holders, known, s), (QSet<QString>{"B", "T", "U"}));
  // Shared by default, with no entry of its own: nothing left for "mine"; an entry saying no keeps it.
  s.teamShareByDefault = true;
  s.teamSharedDisks = {{QStringLiteral("A"), false}};
  EXPECT_EQ(SearchScopes::volumes(SearchScope::mine, holders, known, s), (QSet<QString>{"A"}));
  s.teamSharedDisks.clear();
  // With the entry gone, A and B both follow the default and T is still held, so the set is empty.
  EXPECT_EQ(SearchScopes::volumes(SearchScope::mine, holders, known, s), QSet<QString>());
  EXPECT_EQ(SearchScopes::volumes(SearchScope::mine, {}, {}, s), QSet<QString>());
}

TEST(SearchScope, HiddenTeamDisksAndKnownNames) {
  AppSettings s;
  const QSet<QString> holders{QStringLiteral("T1"), QStringLiteral("T2"), QStringLiteral("T3")};
  EXPECT_TRUE(SearchScopes::hiddenTeamVolumes(holders, {}, s).isEmpty()) << "shown by default";
  s.showTeamDisks = false;
  s.backupDisks = {DiskRole{QStringLiteral("T3"), QString()}};
  const QList<VolumeIdentity> mounted{{QStringLiteral("T2"), QStringLiteral("T2"), true, QStringLiteral("/media/T2")}};
  // T2 stays visible because it is mounted and T3 because it has a backup role.
  EXPECT_EQ(SearchScopes::hiddenTeamVolumes(holders, mounted, s), QSet<QString>{"T1"});

  // An empty label counts as none, so A keeps its name.
  EXPECT_EQ(SearchScopes::knownVolumeNames(
                {record("A", "NOM", QString()), record("B", "NOM", QStringLiteral("Étiquette"))}),
            (QMap<QString, QString>{{"A", "NOM"}, {"B", "Étiquette"}}));
}
