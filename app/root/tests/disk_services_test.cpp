// The model reaches the disk services: the periodic jobs run them, a staged restore is in place before the library
// opens, and a disk check asked of the model runs.
#include "app/root/tests/model_fixture.h"

#include "core/database/index_backup.h"

#include <QDir>
#include <QSignalSpy>

namespace {

// Sorts the names, so the lists the tests compare don't depend on the order in which the library
// returns its volumes.
QStringList volumeNames(AppDatabase& db) {
  QStringList names;
  for (const VolumeRecord& r : db.volumes()) names.append(r.name);
  names.sort();
  return names;
}

}  // namespace

// The jobs read the time given to tick(), so an hour goes by without waiting. By 30 seconds
// neither job has run, after the tick at 61 the night check has ended, and after the one at 3601
// there is one copy of the library.
TEST_F(ModelTest, ThePeriodicJobsCopyTheLibraryAndRunTheNightCheck) {
  AppModel& m = start();
  const QString copies = vantel::test::makeTempDir(QStringLiteral("copies"));
  const QString disk = volumeFolder(QStringLiteral("Rushs"), false);
  mount(disk, QStringLiteral("R1"));
  m.changeSettings([&](AppSettings& s) {
    s.indexBackupFolders = {copies};
    s.nightPolicy.enabled = true;
  });
  // Listens before the first tick: a pass that ended earlier would not be counted.
  QSignalSpy nightChecks(&m.diskServices().sleep(), &DiskSleep::passEnded);

  const QDateTime now = QDateTime::currentDateTimeUtc();
  m.heartbeat().tick(now.addSecs(30));
  settle();
  EXPECT_EQ(nightChecks.size(), 0);
  EXPECT_TRUE(IndexBackup::copies(copies).isEmpty());

  m.heartbeat().tick(now.addSecs(61));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return nightChecks.size() == 1; }));
  EXPECT_TRUE(m.diskServices().sleep().diskLastUse().contains(QStringLiteral("R1")));
  EXPECT_TRUE(m.settings().sleepingDisks.isEmpty());  // just seen: in use

  m.heartbeat().tick(now.addSecs(3601));
  settle();
  // One copy in all, after three ticks.
  EXPECT_EQ(IndexBackup::copies(copies).size(), 1);
  EXPECT_TRUE(m.settings().lastIndexBackup);
}

TEST_F(ModelTest, ARestoreChosenInOneRunIsInPlaceWhenTheNextOneOpensTheLibrary) {
  AppModel& m = start();
  const QString copies = vantel::test::makeTempDir(QStringLiteral("copies"));
  m.db()->upsertVolume({QStringLiteral("A"), QStringLiteral("AVANT"), true, QStringLiteral("/media/A")}, std::nullopt);
  m.changeSettings([&](AppSettings& s) { s.indexBackupFolders = {copies}; });
  // Taken between the two upserts, so the copy holds AVANT and not APRES. That difference tells a
  // restored library from the running one.
  m.diskServices().copies().backupIndex();
  settle();
  ASSERT_EQ(IndexBackup::copies(copies).size(), 1);
  m.db()->upsertVolume({QStringLiteral("B"), QStringLiteral("APRES"), true, QStringLiteral("/media/B")}, std::nullopt);

  QSignalSpy staged(&m.diskServices().copies(), &IndexCopies::restoreStaged);
  m.diskServices().copies().restoreIndex(IndexBackup::copies(copies).first());
  settle();
  ASSERT_EQ(staged.size(), 1);
  // Staging leaves the open library as it was: APRES, added after the copy, is still there.
  EXPECT_EQ(volumeNames(*m.db()), (QStringList{"APRES", "AVANT"}));

  // The first model goes before start() makes the next, so the library is opened anew and the
  // staged copy can take its place.
  model_.reset();
  settle();
  AppModel& next = start();
  ASSERT_TRUE(next.db());
  EXPECT_EQ(volumeNames(*next.db()), QStringList{"AVANT"});
  EXPECT_EQ(next.windowModel().lastError(), std::nullopt);
}

TEST_F(ModelTest, ADiskCheckAskedOfTheModelRunsAndKeepsItsReport) {
  AppModel& m = start();
  plugArchiveOfOneClip();
  // The check needs the clip in the library, so the scan that follows the plugging in has to end
  // first.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.disksModel().scans().isEmpty(); }));
  settle();
  ASSERT_EQ(m.db()->files(QStringLiteral("A1")).size(), 1);

  const VolumeIdentity volume = m.volumes().first();
  m.disksModel().verifyDisk(volume);
  // The check counts as running as soon as verifyDisk() returns. Otherwise the wait below could
  // pass before it had begun.
  EXPECT_TRUE(m.disksModel().diskCheckRunning(QStringLiteral("A1")));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !m.disksModel().diskCheckRunning(QStringLiteral("A1")); }));
  settle();
  const DiskCheckState check = m.diskServices().checks().diskChecks().value(QStringLiteral("A1"));
  ASSERT_TRUE(check.report);
  EXPECT_TRUE(check.report->ok());
  // The archive's single clip had never been checked, hence 1.
  EXPECT_EQ(check.report->firstTime, 1);
  EXPECT_TRUE(m.settings().diskChecked.contains(QStringLiteral("A1")));
}

// A disk pulled out ends its scan and its check at the same moment: the window keeps both messages, the one that
// says files were left unchecked as well as the scan's.
TEST_F(ModelTest, ADiskPulledOutDuringItsScanAndItsCheckLeavesBothMessagesOnScreen) {
  AppModel& m = start();
  const QString disk = plugArchiveOfOneClip();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.disksModel().scans().isEmpty(); }));
  settle();
  ASSERT_EQ(m.db()->files(QStringLiteral("A1")).size(), 1);
  // Copied while the disk is still mounted, because the calls after the unmount need its identity.
  const VolumeIdentity volume = m.volumes().first();

  fake_.unmount(disk);
  ASSERT_TRUE(QDir(disk).removeRecursively());
  settle();
  // The check ends first and the scan second, each settled in turn, so a scan message that
  // replaced the alert would lose the check's.
  m.disksModel().verifyDisk(volume);
  settle();
  m.disksModel().startScan(volume);
  settle();
  const QString shown = m.windowModel().lastError().value_or(QString());
  EXPECT_TRUE(shown.contains(QStringLiteral("Archive : vérification incomplète."))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("Scan interrompu (Archive)"))) << shown.toStdString();

  // The same text again adds nothing.
  m.windowModel().setLastError(std::nullopt);
  m.disksModel().startScan(volume);
  settle();
  // The alert was cleared above, so the first of these two scans writes the text and the second
  // must find it already there.
  m.disksModel().startScan(volume);
  settle();
  EXPECT_EQ(m.windowModel().lastError().value_or(QString()).count(QStringLiteral("Scan interrompu")), 1);

  // Left alone while disks come and go, the alert keeps the newest three.
  m.windowModel().setLastError(QStringLiteral("un\n\ndeux\n\ntrois"));
  // The scan's message makes a fourth paragraph after "un", "deux" and "trois". The oldest, "un",
  // drops out and "deux" comes first.
  m.disksModel().startScan(volume);
  settle();
  const QStringList kept = m.windowModel().lastError().value_or(QString()).split(QStringLiteral("\n\n"));
  ASSERT_EQ(kept.size(), 3);
  EXPECT_EQ(kept.first(), QStringLiteral("deux"));
  EXPECT_TRUE(kept.last().startsWith(QStringLiteral("Scan interrompu (Archive)"))) << kept.last().toStdString();
}

TEST_F(ModelTest, ARoleChangeIsOneSavedChangeAndNoChangeIsNoneSaved) {
  AppModel& m = start();
  m.changeSettings([](AppSettings& s) {
    s.backupDisks = {{QStringLiteral("B1"), QString()}, {QStringLiteral("X"), QStringLiteral("Projets")}};
  });
  QSignalSpy changed(&m.settingsModel(), &SettingsModel::settingsChanged);
  // X moves from the backup disks to the work disks and keeps its folder, "Projets".
  m.setDiskRole(QStringLiteral("X"), DiskUse::travail);
  EXPECT_EQ(changed.size(), 1);
  EXPECT_EQ(m.settings().workDisks, (QList<DiskRole>{{QStringLiteral("X"), QStringLiteral("Projets")}}));
  // Reads the settings back from where they are saved, so a change made only in memory would fail
  // here.
  EXPECT_EQ(AppSettings::load().workDisks, m.settings().workDisks);
  // N has no role yet, so taking its role away changes nothing and the signal count stays at 1.
  m.setDiskRole(QStringLiteral("N"), std::nullopt);
  EXPECT_EQ(changed.size(), 1);
  m.setDiskRole(QStringLiteral("N"), DiskUse::archive);
  EXPECT_EQ(m.archiveDiskUUIDs(), QSet<QString>{QStringLiteral("N")});
  EXPECT_EQ(m.allArchiveDisks(), (QList<DiskRole>{{QStringLiteral("N"), QString()}}));
}

TEST_F(ModelTest, EveryNewListOfVolumesAsksTheHealthOfItsLocalDisks) {
  AppModel& m = start();
  m.changeSettings([](AppSettings& s) { s.diskHealthOn = true; });
  mount(volumeFolder(QStringLiteral("Rushs"), false), QStringLiteral("R1"));
  // A volume with a host and no UUID stands for the network share.
  mount(volumeFolder(QStringLiteral("Partage"), false), std::nullopt, 64'000'000'000, QStringLiteral("nas.local"));
  // Nothing here asks for the health directly; the answer for R1 has to come from the mounts.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.diskServices().health().diskHealth().contains("R1"); }));
  EXPECT_EQ(m.diskServices().health().diskHealth().size(), 1);  // not the network share
}
