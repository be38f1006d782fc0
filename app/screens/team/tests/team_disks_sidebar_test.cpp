/*
 * Checks which teammates' disks the sidebar lists under each role, and the French wording of where
 * a disk is and when it was seen. The first tests feed hand-built holders to static functions. The
 * last one applies a teammate's changes to a real database, has the controller reload its holders,
 * then clicks the resulting row and follows it to the library.
 */
#include "app/screens/team/team_disks_sidebar.h"

#include "app/root/tests/model_fixture.h"
#include "app/team/team_controller.h"
#include "core/team/team_library.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Builds a holder seen just now, with a computer id derived from the disk's: "T1" gives "C-T1". A
// test that depends on the time seen must overwrite seenAt.
TeamHolder holder(const QString& uuid, std::optional<TeamDiskRole> role, std::optional<QString> computer = std::nullopt,
                  std::optional<QString> person = std::nullopt) {
  TeamHolder h;
  h.volumeUUID = uuid;
  h.computerID = QStringLiteral("C-") + uuid;
  h.computerName = std::move(computer);
  h.person = std::move(person);
  h.role = role;
  h.seenAt = QDateTime::currentDateTimeUtc();
  return h;
}

QStringList uuids(const QList<TeamHolder>& list) {
  QStringList out;
  for (const TeamHolder& h : list) out << h.volumeUUID;
  return out;
}

TEST(TeamDisksSidebar, EachGroupListsTheTeamDisksOfItsRoleThatAreNotThisComputers) {
  QHash<QString, TeamHolder> holders;
  for (const TeamHolder& h :
       {holder(QStringLiteral("T1"), TeamDiskRole::travail), holder(QStringLiteral("T2"), TeamDiskRole::travail),
        holder(QStringLiteral("S1"), TeamDiskRole::sauvegarde), holder(QStringLiteral("N1"), std::nullopt),
        holder(QStringLiteral("N2"), std::nullopt), holder(QStringLiteral("M"), std::nullopt),
        holder(QStringLiteral("R"), TeamDiskRole::archive)})
    holders.insert(h.volumeUUID, h);
  // M is both reported by the team and mounted here, so it must drop out of the group without a
  // role.
  const QList<VolumeIdentity> mounted{{QStringLiteral("M"), QStringLiteral("Monté"), true, QStringLiteral("/media/M")}};
  AppSettings settings;
  settings.showTeamDisks = true;
  settings.archiveDisks = {DiskRole{QStringLiteral("R"), QString()}};  // an archive disk of this computer
  // S1 and N2 are left without a name, to cover disks the library cannot name.
  const QMap<QString, QString> names{{QStringLiteral("T1"), QStringLiteral("Zèbre")},
                                     {QStringLiteral("T2"), QStringLiteral("Alpha")},
                                     {QStringLiteral("N1"), QStringLiteral("Beta")}};
  // Sorting by uuid would give T1, T2 and N1, N2. The expected lists are the reverse: Alpha (T2)
  // comes before Zèbre (T1), and the nameless N2 before Beta (N1).
  const struct {
    std::optional<TeamDiskRole> role;
    QStringList listed;
  } cases[] = {
      {TeamDiskRole::travail, {QStringLiteral("T2"), QStringLiteral("T1")}},  // by name
      {TeamDiskRole::sauvegarde, {QStringLiteral("S1")}},
      {TeamDiskRole::archive, {}},                                   // it has a role here
      {std::nullopt, {QStringLiteral("N2"), QStringLiteral("N1")}},  // unknown name first; the mounted one is ours
  };
  // Comparing whole lists checks the order as well as the content, whatever order the hash yields
  // its holders in.
  for (const auto& c : cases)
    EXPECT_EQ(uuids(TeamDisksSidebar::disks(holders, mounted, settings, names, c.role)), c.listed)
        << (c.role ? toString(*c.role).toStdString() : "sans rôle");
  // The setting overrides everything else: the same holders now give an empty list for each role,
  // and for no role.
  settings.showTeamDisks = false;
  for (const auto& c : cases) EXPECT_TRUE(TeamDisksSidebar::disks(holders, mounted, settings, names, c.role).isEmpty());
}

TEST(TeamDisksSidebar, ChezNamesTheComputerThenThePersonThenAnotherComputer) {
  // An empty name counts as a missing one, so both QString() and nullopt fall through to the next
  // choice.
  const struct {
    std::optional<QString> computer, person;
    QString chez;
  } cases[] = {
      {QStringLiteral("iMac du studio"), QStringLiteral("Léa"), QStringLiteral("chez iMac du studio")},
      {QString(), QStringLiteral("Léa"), QStringLiteral("chez Léa")},
      {std::nullopt, QStringLiteral("Léa"), QStringLiteral("chez Léa")},
      {QString(), QString(), QStringLiteral("chez un autre ordinateur")},
      {std::nullopt, std::nullopt, QStringLiteral("chez un autre ordinateur")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TeamDisksSidebar::chez(holder(QStringLiteral("X"), std::nullopt, c.computer, c.person)), c.chez);
}

TEST(TeamDisksSidebar, TheHelpSaysWhoHoldsItAndWhenItWasSeen) {
  // The current time is passed in, so the wording does not depend on the clock. At 15:00, three
  // hours earlier is still the same day.
  const QDateTime now = QDateTime(QDate(2026, 12, 28), QTime(15, 0));
  // Units are rounded down: 15 days make 2 weeks and 400 days 1 year. Under a minute, as with 20
  // seconds, reads as now, and 60 seconds is the first to be counted.
  const struct {
    QDateTime seen;
    QString said;
  } cases[] = {
      {now.addSecs(-20), QStringLiteral("maintenant")},
      {now.addSecs(-60), QStringLiteral("il y a 1 minute")},
      {now.addSecs(qint64(-5) * 60), QStringLiteral("il y a 5 minutes")},
      {now.addSecs(qint64(-3) * 3600), QStringLiteral("il y a 3 heures")},
      {now.addDays(-1), QStringLiteral("hier")},
      {now.addDays(-2), QStringLiteral("avant-hier")},
      {now.addDays(-3), QStringLiteral("il y a 3 jours")},
      {now.addDays(-15), QStringLiteral("il y a 2 semaines")},
      {now.addDays(-400), QStringLiteral("il y a 1 an")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TeamDisksSidebar::seenText(c.seen, now), c.said) << c.seen.toString().toStdString();
  TeamHolder h = holder(QStringLiteral("X"), std::nullopt, QStringLiteral("iMac"), QStringLiteral("Léa"));
  // Replaces the real time set by holder(), which has no relation to the fixed one used here.
  h.seenAt = now.addDays(-1);
  EXPECT_EQ(TeamDisksSidebar::help(h, now),
            QStringLiteral(
                "Disque chez Léa (iMac), vu hier : voir ses dossiers et fichiers. Branché sur cet ordinateur, "
                "il devient un disque de cet ordinateur."));
}

// GoogleTest refuses TEST and TEST_F in one suite, so the test that needs a model gets a suite
// name of its own.
class TeamDisksSidebarRows : public ModelTest {};

// A disk reported by a teammate shows under its role with where it is; a click opens the library on it.
TEST_F(TeamDisksSidebarRows, ATeammatesDiskOpensTheLibraryOnIt) {
  AppModel& m = startWith([](AppSettings& s) { s.showTeamDisks = true; });
  TeamChange computer = TeamChange::of(TeamChange::Kind::computer);
  computer.person = QStringLiteral("Léa");
  computer.computerName = QStringLiteral("iMac du studio");
  TeamChange disk = TeamChange::of(TeamChange::Kind::volume);
  disk.volume = QStringLiteral("U-LEA");
  disk.volumeName = QStringLiteral("T7 Léa");
  disk.modified = QDateTime::currentDateTimeUtc();
  disk.role = TeamDiskRole::travail;
  // Both changes are applied under the id C-LEA, which ties the disk to Léa and her computer. The
  // second id stands for this computer and differs, so the disk counts as someone else's.
  TeamLibrary::apply(*m.db(), {computer, disk}, QStringLiteral("C-LEA"), QStringLiteral("C-MOI"), std::nullopt);
  bool refreshed = false;
  m.teamController().refreshHolders([&refreshed] { refreshed = true; });
  // The holders are reloaded asynchronously; reading them before the callback has run could miss
  // the new disk.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return refreshed; }, 10000));
  ASSERT_TRUE(m.teamController().holders().contains(QStringLiteral("U-LEA")));
  EXPECT_EQ(TeamDisksSidebar::whoHolds(m.teamController(), QStringLiteral("U-LEA")),
            QStringLiteral("Léa (iMac du studio)"));
  EXPECT_FALSE(TeamDisksSidebar::whoHolds(m.teamController(), QStringLiteral("U-AUTRE")));

  TeamDisksSidebar::Parts parts{m.teamController(), m.settingsModel(),  m.disksModel(),
                                m.libraryModel(),   m.libraryBrowser(), m.windowModel()};
  std::unique_ptr<TeamDisksSidebar> others(
      TeamDisksSidebar::forGroup(parts, QStringLiteral("Autres disques"), false, nullptr));
  std::unique_ptr<TeamDisksSidebar> work(TeamDisksSidebar::forGroup(parts, QStringLiteral("Travail"), true, nullptr));
  // A group that has no team disks gets no widget at all, so callers must expect null.
  EXPECT_FALSE(TeamDisksSidebar::forGroup(parts, QStringLiteral("Cartes"), false, nullptr));
  work->show();
  settle();
  // The disk was reported with the work role, so it belongs to one group and must not appear in
  // the other.
  EXPECT_TRUE(others->rows().isEmpty());
  ASSERT_EQ(work->rows().size(), 1);
  TeamDiskRow* row = work->rows()[0];
  EXPECT_EQ(row->chez(), QStringLiteral("chez iMac du studio"));
  // The row itself names the computer, while its help starts with the person. Only the start is
  // compared, as the full sentence is checked above.
  EXPECT_TRUE(row->toolTip().startsWith(QStringLiteral("Disque chez Léa (iMac du studio), vu maintenant")))
      << row->toolTip().toStdString();
  QTest::mouseClick(row, Qt::LeftButton);
  EXPECT_EQ(m.libraryBrowser().libraryVolume(), QStringLiteral("U-LEA"));
  EXPECT_EQ(m.windowModel().screen(), Screen::library);

  // Switched off in the sidebar: no team disk at all.
  m.settingsModel().changeSettings([](AppSettings& s) { s.showTeamDisks = false; });
  settle();
  // Turning the setting off empties a widget already on screen and hides it, with no need to build
  // it again.
  EXPECT_TRUE(work->rows().isEmpty());
  EXPECT_FALSE(work->isVisible());
}

}  // namespace
