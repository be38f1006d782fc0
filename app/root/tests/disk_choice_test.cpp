/*
 * Checks which disks the model picks for work, backup and import out of those mounted. The answer
 * depends on the registered roles, the disks chosen by hand, the selected project's memory and the
 * current event. Each test registers roles, mounts a made-up set of volumes through setVolumes(),
 * then reads the choice back from disksModel(). Selecting a project may itself change the chosen
 * disks, and the search for the backup disk that holds it runs in the background, so the order of
 * the setters matters and some results have to be waited for.
 */
#include "app/root/tests/model_fixture.h"

namespace {

class DiskChoiceTest : public ModelTest {
 protected:
  // The base SetUp() runs before start(), and the tests then use model() without starting it
  // themselves.
  void SetUp() override {
    ModelTest::SetUp();
    start();
  }
  // Without a name the uuid serves as the name, so disk("W1") is also called W1. The tests call
  // this again for a disk already mounted just to get its root path, so the same name must keep
  // giving the same folder.
  VolumeIdentity disk(const QString& uuid, const QString& name = QString()) {
    const QString n = name.isEmpty() ? uuid : name;
    return {uuid, n, true, volumeFolder(n, false)};
  }
  // Replaces all three role lists at once and keeps the other settings. Leaving out the archive
  // list empties it.
  void roles(const QList<DiskRole>& work, const QList<DiskRole>& backup, const QList<DiskRole>& archive = {}) {
    AppSettings s = model().settings();
    s.workDisks = work;
    s.backupDisks = backup;
    s.archiveDisks = archive;
    model().settingsModel().setSettings(s);
  }
  // Keeps the order of the disks, so comparing the result also checks how they are sorted.
  static QStringList uuids(const QList<VolumeIdentity>& disks) {
    QStringList out;
    for (const VolumeIdentity& d : disks) out << d.uuid;
    return out;
  }
  // Turns a missing disk into "-", so that a failed comparison still prints something readable.
  static QString uuid(const std::optional<VolumeIdentity>& d) { return d ? d->uuid : QStringLiteral("-"); }
};

}  // namespace

TEST_F(DiskChoiceTest, NothingMountedGivesNoDisk) {
  // Both roles are registered but neither disk is mounted: a role alone must not yield a disk.
  roles({{"W", ""}}, {{"B", ""}});
  AppModel& m = model();
  EXPECT_TRUE(m.disksModel().externalDisks().isEmpty());
  EXPECT_FALSE(m.disksModel().work().has_value());
  EXPECT_FALSE(m.disksModel().backup().has_value());
  const DisksModel& disks = m.disksModel();
  EXPECT_TRUE(disks.mountedWork().isEmpty() && disks.mountedBackup().isEmpty() && disks.mountedArchive().isEmpty());
  EXPECT_FALSE(m.disksModel().importDestinations().has_value());
}

TEST_F(DiskChoiceTest, WorkAndBackupFollowTheChoiceTheProjectAndTheRoles) {
  AppModel& m = model();
  // The second field of a role is a folder on that disk: W1 keeps its projects under Projets, and
  // an empty field means the root of the disk. X is mounted below without any role.
  roles({{"W1", "Projets"}, {"W2", ""}}, {{"B1", ""}, {"B2", "Copies"}});
  m.disksModel().setVolumes({disk("W1"), disk("W2"), disk("B1"), disk("B2"), disk("X")});
  // B2 holds the project under its role's folder while B1 does not, so a result of B2 comes from
  // the project and not from the role order, which would give B1.
  QDir().mkpath(*disk("B2").rootPath + QStringLiteral("/Copies/P-Mariage"));
  QDir().mkpath(*disk("W1").rootPath + QStringLiteral("/Projets/P-Mariage"));

  // An empty optional means nothing chosen or no project selected. In the third row the chosen
  // NONE is not mounted, so work falls to W1, first in the role order, although the project
  // remembers W2; the backup is B2 because it holds P-Mariage. In the last row W1 may be the
  // backup despite its work role, because X is the work disk.
  const struct {
    const char* name;
    std::optional<QString> chosenWork, chosenBackup, project;
    QMap<QString, QString> projectDisk;
    const char* work;
    const char* backup;
  } cases[] = {
      {"role order", {}, {}, {}, {}, "W1", "B1"},
      {"chosen disks", "W2", "B2", {}, {}, "W2", "B2"},
      {"a chosen work disk not mounted falls to the role order, not the project's disk",
       "NONE",
       {},
       "P-Mariage",
       {{"P-Mariage", "W2"}},
       "W1",
       "B2"},
      {"the project's remembered disk; the backup disk that holds the project",
       {},
       {},
       "P-Mariage",
       {{"P-Mariage", "W2"}},
       "W2",
       "B2"},
      {"a chosen backup equal to the work disk is ignored", {}, "W1", "P-Mariage", {}, "W1", "B2"},
      {"a chosen backup equal to the work disk, no project", {}, "W1", {}, {}, "W1", "B1"},
      {"a disk without role can be chosen", "X", "W1", {}, {}, "X", "W1"},
  };
  for (const auto& c : cases) {
    // The project is selected before the disks are chosen, because selecting another project
    // resets both choices. Setting the remembered disks can also fill in the work disk, so the
    // row's own choices come last and overwrite whatever those steps left.
    m.cardsModel().setSelectedProject(c.project);
    if (c.project) {  // which disks hold the project is read in the background
      // Without this wait, backup() could still answer by role order and give B1 where the row
      // expects B2.
      EXPECT_TRUE(vantel::test::waitUntil([&] { return m.disksModel().backupHolding(*c.project).has_value(); }));
    }
    m.projectsModel().setProjectDisk(c.projectDisk);
    m.cardsModel().setChosenWorkUUID(c.chosenWork);
    m.cardsModel().setChosenBackupUUID(c.chosenBackup);
    EXPECT_EQ(uuid(m.disksModel().work()), QString::fromLatin1(c.work)) << c.name;
    EXPECT_EQ(uuid(m.disksModel().backup()), QString::fromLatin1(c.backup)) << c.name;
  }

  // The last row left X and W1 chosen; clearing them brings back the role order for the checks
  // below.
  m.cardsModel().setSelectedProject(std::nullopt);
  m.cardsModel().setChosenWorkUUID(std::nullopt);
  m.cardsModel().setChosenBackupUUID(std::nullopt);
  // W1's destination ends in its role folder Projets, while B1, whose role folder is empty, is
  // copied to at its root.
  EXPECT_EQ(m.disksModel().importDestinations(),
            (Destinations{{"W1", *disk("W1").rootPath + "/Projets"}, Destination{"B1", *disk("B1").rootPath}}));
  // B1 is still mounted, yet with two disks turned off the second destination is empty.
  m.cardsModel().setTwoDisks(false);
  EXPECT_EQ(m.disksModel().importDestinations(),
            (Destinations{{"W1", *disk("W1").rootPath + "/Projets"}, std::nullopt}));

  // Role disks first in their order, then the disks without role; disks of the other roles left out.
  EXPECT_EQ(uuids(m.disksModel().mountedWork()), (QStringList{"W1", "W2", "X"}));
  EXPECT_EQ(uuids(m.disksModel().mountedBackup()), (QStringList{"B1", "B2", "X"}));
  EXPECT_EQ(uuids(m.disksModel().mountedArchive()), (QStringList{"X"}));
  // The registered list holds role disks only, so X, which mountedBackup() includes, is missing
  // here.
  EXPECT_EQ(uuids(m.disksModel().registeredBackup()), (QStringList{"B1", "B2"}));
}

TEST_F(DiskChoiceTest, TheBackupIsNeverTheWorkDiskItself) {
  AppModel& m = model();
  // One disk listed as work and as backup: copying "twice" to it would be a single copy.
  roles({{"D", ""}}, {{"D", ""}});
  m.disksModel().setVolumes({disk("D")});
  EXPECT_EQ(uuid(m.disksModel().work()), QStringLiteral("D"));
  EXPECT_FALSE(m.disksModel().backup().has_value());
  // Having no backup does not cancel the import: the destinations exist and count one disk, the
  // work disk.
  ASSERT_TRUE(m.disksModel().importDestinations().has_value());
  EXPECT_EQ(m.disksModel().importDestinations()->size(), 1);

  // The same with a second backup disk mounted: that one is taken.
  roles({{"D", ""}}, {{"D", ""}, {"B", ""}});
  m.disksModel().setVolumes({disk("D"), disk("B")});
  EXPECT_EQ(uuid(m.disksModel().backup()), QStringLiteral("B"));

  // An event whose mirror disk is its work disk has no backup either.
  EventRecord event;
  event.project = QStringLiteral("P-Gala");
  event.workUUID = QStringLiteral("D");
  event.mirrorUUID = QStringLiteral("D");
  m.libraryModel().setEvent(event);
  // B is still mounted and still has the backup role, but it does not step in for the event's
  // mirror disk.
  EXPECT_EQ(uuid(m.disksModel().work()), QStringLiteral("D"));
  EXPECT_FALSE(m.disksModel().backup().has_value());
}

TEST_F(DiskChoiceTest, AnEventNamesItsOwnDisks) {
  AppModel& m = model();
  roles({{"W", ""}}, {{"B", ""}});
  // The event's work disk is mounted outside the mount roots: still found among all volumes.
  const QString elsewhere = vantel::test::makeTempDir(QStringLiteral("ailleurs"));
  // EW and EM have no role, while W and B have one and are mounted too. The event's disks must win
  // over the role order.
  m.disksModel().setVolumes({disk("W"), disk("B"), {"EW", "EW", true, elsewhere}, disk("EM")});
  EventRecord event;
  event.project = QStringLiteral("P-Gala");
  event.workUUID = QStringLiteral("EW");
  event.mirrorUUID = QStringLiteral("EM");
  m.libraryModel().setEvent(event);
  EXPECT_EQ(uuid(m.disksModel().work()), QStringLiteral("EW"));
  EXPECT_EQ(uuid(m.disksModel().backup()), QStringLiteral("EM"));
  // A missing event disk gives no disk at all: W and B are mounted but are not used instead. This
  // differs from a disk chosen by hand, which falls back to the role order when it is not mounted.
  event.workUUID = QStringLiteral("ABSENT");
  event.mirrorUUID.reset();
  m.libraryModel().setEvent(event);
  EXPECT_FALSE(m.disksModel().work().has_value());
  EXPECT_FALSE(m.disksModel().backup().has_value());
}

TEST_F(DiskChoiceTest, CardsAndForeignNetworkSharesAreNoDestinations) {
  AppModel& m = model();
  roles({{"W", ""}, {"net:nas/Projets", ""}}, {});
  const VolumeIdentity work = disk("W");
  m.disksModel().setVolumes({work,
                             disk("X"),
                             {"net:nas/Vantel-Reseau", "Vantel-Reseau", true, volumeFolder("Vantel-Reseau", false)},
                             {"net:nas/Projets", "Projets", true, volumeFolder("Projets", false)}});
  // X has no role and is still listed, but a network share needs one: net:nas/Projets is
  // registered and kept, net:nas/Vantel-Reseau is not and is left out.
  EXPECT_EQ(uuids(m.disksModel().externalDisks()), (QStringList{"W", "X", "net:nas/Projets"}));

  // The registered work disk is also the card being shown (same mount path): not a destination.
  DetectedCard card;
  // The added slash makes the card's path differ from the disk's root path as text, and the two
  // must still be matched.
  card.volumePath = *work.rootPath + QStringLiteral("/");
  m.cardsModel().setCard(card);
  EXPECT_EQ(uuids(m.disksModel().externalDisks()), (QStringList{"X", "net:nas/Projets"}));
  // With W taken out as the card, work moves on to the next disk in the role order, the registered
  // share.
  EXPECT_EQ(uuid(m.disksModel().work()), QStringLiteral("net:nas/Projets"));
}

TEST_F(DiskChoiceTest, ChoosingAProjectTakesItsRememberedDisks) {
  AppModel& m = model();
  // W2 comes second in the role order, so finding it chosen below shows that the project's memory
  // was used.
  roles({{"W1", ""}, {"W2", ""}}, {{"B1", ""}});
  m.disksModel().setVolumes({disk("W1"), disk("W2"), disk("B1")});
  QDir().mkpath(*disk("B1").rootPath + QStringLiteral("/P-Mariage"));
  m.projectsModel().setProjectDisk({{"P-Mariage", "W2"}});

  m.cardsModel().setSelectedProject(QStringLiteral("P-Mariage"));
  // The remembered work disk is set within the call itself, so no wait is needed here, unlike for
  // the backup.
  EXPECT_EQ(m.cardsModel().chosenWorkUUID(), QStringLiteral("W2"));
  // The backup disk that holds the project is looked for in the background.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return m.cardsModel().chosenBackupUUID().has_value(); }));
  EXPECT_EQ(m.cardsModel().chosenBackupUUID(), QStringLiteral("B1"));

  // The same project again changes neither disk.
  m.cardsModel().setChosenWorkUUID(QStringLiteral("W1"));
  m.cardsModel().setSelectedProject(QStringLiteral("P-Mariage"));
  EXPECT_EQ(m.cardsModel().chosenWorkUUID(), QStringLiteral("W1"));

  // A project with no remembered disk and whose folder is on no other disk clears both.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Autre"));
  EXPECT_FALSE(m.cardsModel().chosenWorkUUID().has_value());
  EXPECT_FALSE(m.cardsModel().chosenBackupUUID().has_value());

  m.cardsModel().setChosenWorkUUID(QStringLiteral("W1"));
  m.cardsModel().setChosenBackupUUID(QStringLiteral("B1"));
  // Selecting no project clears both disks in the same way as selecting an unknown one.
  m.cardsModel().setSelectedProject(std::nullopt);
  EXPECT_FALSE(m.cardsModel().chosenWorkUUID().has_value());
  EXPECT_FALSE(m.cardsModel().chosenBackupUUID().has_value());

  // During an event the chosen disks stay as they are.
  EventRecord event;
  event.project = QStringLiteral("P-Gala");
  event.workUUID = QStringLiteral("W1");
  m.libraryModel().setEvent(event);
  m.cardsModel().setChosenWorkUUID(QStringLiteral("W1"));
  // P-Mariage remembers W2 and B1 holds its folder, yet the event keeps W1 as chosen and leaves
  // the backup unset.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Mariage"));
  EXPECT_EQ(m.cardsModel().chosenWorkUUID(), QStringLiteral("W1"));
  EXPECT_FALSE(m.cardsModel().chosenBackupUUID().has_value());
}

TEST_F(DiskChoiceTest, TheCurrentProjectsFoldersGiveItsDayFoldersAndBase) {
  AppModel& m = model();
  // In importBase an empty string means the root of the project, while nullopt means that video
  // and photo folders share no base. In the fourth row they start with Jour 1 and Jour 2, so there
  // is no import base, but rememberedBase still gives the video's Jour 1. In the second row the
  // video folder lacks {date}, which is enough to make byDay false.
  const struct {
    const char* video;
    const char* photo;
    bool rootInstead;
    bool byDay;
    std::optional<QString> importBase;
    const char* rememberedBase;
  } cases[] = {
      {"2-RUSHS/{date}_{camera}", "7-PHOTOS/BRUTES/{date}_{camera}", false, true, QString(), ""},
      {"2-RUSHS/{camera}", "7-PHOTOS/BRUTES/{date}_{camera}", false, false, QString(), ""},
      {"Jour 1/2-RUSHS/{date}_{camera}", "Jour 1/7-PHOTOS/BRUTES/{date}_{camera}", false, true, "Jour 1", "Jour 1"},
      {"Jour 1/{date}_{camera}", "Jour 2/{date}_{camera}", false, true, std::nullopt, "Jour 1"},
      {"Jour 1/{date}_{camera}", "Jour 1/{date}_{camera}", true, true, QString(), "Jour 1"},  // copied to the root
  };
  for (const auto& c : cases) {
    AppSettings s = m.settings();
    // The memory is emptied first so that folders from the previous row cannot count. The last
    // argument of set() is false for the video folder and true for the photo folder.
    s.folderMemory = {};
    s.folderMemory.set(QString::fromUtf8(c.video), QStringLiteral("P-Mariage"), false);
    s.folderMemory.set(QString::fromUtf8(c.photo), QStringLiteral("P-Mariage"), true);
    s.rootInstead = c.rootInstead ? QStringList{QStringLiteral("P-Mariage")} : QStringList{};
    m.settingsModel().setSettings(s);
    // From the second row on this project is already selected, so the values must follow the new
    // settings and not a new selection.
    m.cardsModel().setSelectedProject(QStringLiteral("P-Mariage"));
    EXPECT_EQ(m.projectsModel().byDay(), c.byDay) << c.video;
    EXPECT_EQ(m.projectsModel().importBase(), c.importBase) << c.video;
    EXPECT_EQ(m.projectsModel().rememberedBase(), QString::fromUtf8(c.rememberedBase)) << c.video;
  }
}

// After a restart the last project comes back before the projects are listed and the disks read: its remembered
// work disk and the disk that holds it become the chosen ones once known, unless the user has chosen meanwhile.
TEST_F(DiskChoiceTest, AProjectChosenBeforeItsDisksAreKnownTakesThemWhenTheyAre) {
  AppModel& m = model();
  roles({{"W1", ""}, {"W2", ""}}, {{"B1", ""}});
  // X has no role and W2 has the work role; both hold the project, and neither is mounted yet.
  QDir().mkpath(*disk("X").rootPath + QStringLiteral("/P-Mariage"));
  QDir().mkpath(*disk("W2").rootPath + QStringLiteral("/P-Mariage"));
  m.cardsModel().setSelectedProject(QStringLiteral("P-Mariage"));
  // The condition never holds, so this uses up the whole limit of 200 and gives background work
  // time to set a disk too early.
  vantel::test::waitUntil([] { return false; }, 200);
  EXPECT_FALSE(m.cardsModel().chosenWorkUUID().has_value());
  EXPECT_FALSE(m.cardsModel().chosenBackupUUID().has_value());

  m.projectsModel().setProjectDisk({{"P-Mariage", "W2"}});
  // W2 becomes the chosen work disk as soon as it is remembered, even before it is mounted.
  EXPECT_EQ(m.cardsModel().chosenWorkUUID(), QStringLiteral("W2"));
  m.disksModel().setVolumes({disk("W1"), disk("W2"), disk("B1"), disk("X")});
  EXPECT_TRUE(vantel::test::waitUntil([&] { return m.cardsModel().chosenBackupUUID().has_value(); }));
  // W2 holds the project too but is the work disk, so X is taken, ahead of B1, which has the
  // backup role but not the project.
  EXPECT_EQ(m.cardsModel().chosenBackupUUID(), QStringLiteral("X"));
  EXPECT_EQ(uuid(m.disksModel().work()), QStringLiteral("W2"));
  EXPECT_EQ(uuid(m.disksModel().backup()), QStringLiteral("X"));

  // A disk the user chose stays chosen when disks come and go.
  m.cardsModel().setChosenBackupUUID(QStringLiteral("B1"));
  m.disksModel().setVolumes({disk("W1"), disk("W2"), disk("B1")});
  // X comes back with the project's folder on it, which is what got it chosen before. The wait
  // that follows leaves time for the search to replace B1 if it were going to.
  m.disksModel().setVolumes({disk("W1"), disk("W2"), disk("B1"), disk("X")});
  vantel::test::waitUntil([] { return false; }, 200);
  EXPECT_EQ(m.cardsModel().chosenBackupUUID(), QStringLiteral("B1"));
  m.cardsModel().setChosenWorkUUID(QStringLiteral("W1"));
  // P-Mariage still remembers W2, so setting the map again must not overwrite the W1 chosen by
  // hand.
  m.projectsModel().setProjectDisk({{"P-Mariage", "W2"}, {"P-Autre", "W1"}});
  EXPECT_EQ(m.cardsModel().chosenWorkUUID(), QStringLiteral("W1"));
}

TEST_F(DiskChoiceTest, ABackupDiskAloneNeverStandsInForTheWorkDisk) {
  AppModel& m = model();
  roles({{"W", ""}}, {{"B", ""}});
  m.disksModel().setVolumes({disk("B")});
  m.cardsModel().setTwoDisks(true);
  EXPECT_FALSE(m.disksModel().work().has_value());
  // The backup is still reported on its own; it is the missing work disk that leaves the import
  // without destinations.
  EXPECT_EQ(uuid(m.disksModel().backup()), QStringLiteral("B"));
  // The first destination is the work disk: with none plugged in there is nothing to copy to.
  EXPECT_FALSE(m.disksModel().importDestinations().has_value());
  // With a single destination asked for, B is not moved up to take the place of the work disk
  // either.
  m.cardsModel().setTwoDisks(false);
  EXPECT_FALSE(m.disksModel().importDestinations().has_value());
}
