// What keeps a card from being imported, and the warnings of nearly full disks.
#include "app/import/tests/intake_fixture.h"
#include "common/french_counts.h"
#include "platform/fake_volume_source.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace intake_test;
using namespace vantel::test;

namespace {

// Checks the French sentences the card intake controller gives when an import cannot start, and
// the warnings it gives when one still may. Each fixture test sets disks and the one-copy or
// two-copy choice on the model, builds a small plan by hand and compares the answer with the text
// expected. The plans hold a byte total but no real media, so an import can be given whatever size
// a case needs. Where both disks have a problem, the work disk's sentence comes before the
// backup's. The clone test works on fake mounted volumes.
IngestPlan planOf(qint64 bytes, bool empty = false) {
  IngestPlan p{*ProjectName::existingFolder(QStringLiteral("FORE")), QStringLiteral("R5C"), {}, {}, bytes, {}};
  // The byte total is given apart from this list, so a plan can ask for 2^60 bytes with one blank
  // clip, or for 2^62 with none.
  if (!empty) p.copies.append(PlannedCopy{CardFile{}, QStringLiteral("2-RUSHS/A.MP4")});
  return p;
}

// Nothing left to copy because the card's one clip was found on the disks.
IngestPlan alreadyThere() {
  // The skipped file below is what tells a card already copied from a plan with nothing in it:
  // planOf(0, true) alone leaves both lists empty and gets the plain « Rien à copier. »
  IngestPlan p = planOf(0, true);
  CardFile f;
  f.relativePath = QStringLiteral("DCIM/A001.MP4");
  p.skipped.append(f);
  return p;
}

class BlockersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both folders come from the same temporary area, which these tests count as one disk. Tests
    // that need two disks put the backup under /dev/shm.
    work = makeTempDir(QStringLiteral("travail"));
    backup = makeTempDir(QStringLiteral("secours"));
  }
  IntakeModel& m() { return in.model; }
  // No card is passed, so the controller falls back on the shown one, if there is one. The flag
  // decides whether having nothing to copy is a blocker.
  QStringList blockers(const IngestPlan& plan, bool flag = true) { return in.c().blockers(plan, std::nullopt, flag); }

  Intake in;
  QString work, backup;
};

TEST_F(BlockersTest, AMissingDiskIsTheOnlyBlocker) {
  const QString noBackup = QStringLiteral(
      "Aucun disque de sauvegarde branché : branche-le, ou clique « Importer sur une seule copie » (à droite, sous "
      "« Disque de sauvegarde »).");
  const struct {
    const char* name;
    bool station, registered, hasWork, two;
    QString expected;
  } cases[] = {
      {"archive station without its disk", true, true, false, true, QStringLiteral("Branche le disque d'archive.")},
      {"work disks registered, none plugged", false, true, false, true,
       QStringLiteral("Aucun disque de travail branché.")},
      {"no work disk registered", false, false, false, false,
       QStringLiteral("Ajoute tes disques de travail dans les Réglages.")},
      {"backup wanted, not plugged", false, true, true, true, noBackup},
  };
  for (const auto& c : cases) {
    // A disk registered or mounted for one case would change the sentence the next one gets, so
    // each has its own model.
    Intake fresh;
    fresh.model.change([&](AppSettings& a) { a.archiveStation = c.station; });
    // Registers W-1 without mounting it, which separates « Aucun disque de travail branché » from
    // the request to add disks in the settings. setWork would not do it: the fixture gives a role
    // to network disks alone.
    if (c.registered)
      fresh.model.change([&](AppSettings& a) { a.workDisks = {DiskRole{QStringLiteral("W-1"), QString()}}; });
    if (c.hasWork) fresh.model.setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
    fresh.model.cards.setTwoDisks(c.two);
    // A plan too large for any disk, with nothing to copy: the missing disk still speaks alone.
    EXPECT_EQ(fresh.c().blockers(planOf(qint64(1) << 62, true), std::nullopt, true), QStringList{c.expected}) << c.name;
  }
  // With both disks there, the second one is checked too.
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), backup));
  m().cards.setTwoDisks(true);
  EXPECT_TRUE(blockers(planOf(1000)).isEmpty());
}

TEST_F(BlockersTest, EachDestinationGivesItsOwnProblemWorkFirst) {
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), backup));
  m().cards.setTwoDisks(true);
  // About 1.15 × 10^18 bytes, more than a test machine has free, so both real folders fail the
  // space check.
  const QStringList both = blockers(planOf(qint64(1) << 60));
  ASSERT_EQ(both.size(), 2);
  // Without fake volumes the disk is called by its folder's name, not by the TRAVAIL given to
  // setWork. The missing amount depends on the machine, so the comparison stops before it.
  EXPECT_TRUE(both[0].startsWith(QStringLiteral("Pas assez de place sur ") + QFileInfo(work).fileName() +
                                 QStringLiteral(" : il manque ")))
      << both[0].toStdString();
  EXPECT_TRUE(both[1].startsWith(QStringLiteral("Pas assez de place sur ") + QFileInfo(backup).fileName()))
      << both[1].toStdString();
  EXPECT_TRUE(both[0].endsWith(QStringLiteral(" nécessaires, marge de 5 % comprise).")));

  // A folder that does not exist, and one in the user's cloud storage.
  const QString cloud = makeTempDir(QStringLiteral("c")) + QStringLiteral("/Library/CloudStorage/Drive");
  // The folder has to exist, or the missing-folder sentence could come instead of the one about
  // synchronised storage.
  QDir().mkpath(cloud);
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work + QStringLiteral("/manque")));
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("NUAGE"), cloud));
  EXPECT_EQ(blockers(planOf(10)),
            (QStringList{QStringLiteral("Le dossier ") + work +
                             QStringLiteral("/manque n'existe pas. Vérifie le dossier des projets dans les Réglages."),
                         QStringLiteral("Le dossier ") + cloud +
                             QStringLiteral(" est dans un dossier synchronisé : choisis un SSD.")}));
}

TEST_F(BlockersTest, NothingToCopyBlocksOnlyWhenAsked) {
  const QString onThisDisk = QStringLiteral("Rien à copier : la carte est déjà sur ce disque.");
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  EXPECT_EQ(blockers(alreadyThere()), QStringList{onThisDisk});
  QTemporaryDir otherDisk(QStringLiteral("/dev/shm/vantel-XXXXXX"));  // another file system: another disk
  ASSERT_TRUE(otherDisk.isValid());
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), otherDisk.path()));
  m().cards.setTwoDisks(true);
  EXPECT_EQ(blockers(alreadyThere()),
            QStringList{QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques.")});
  // Same plan and same disks with the flag off: the empty list shows that the sentence above came
  // from the flag alone.
  EXPECT_TRUE(blockers(alreadyThere(), false).isEmpty());
  // Two folders of one disk are one disk.
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), backup));
  // Two copies are still asked for, but the sentence counts distinct disks and not that choice.
  EXPECT_EQ(blockers(alreadyThere()), QStringList{onThisDisk});
}

TEST_F(BlockersTest, NothingToCopySaysTheCardIsOnTheDisksOnlyWhenItIs) {
  QTemporaryDir otherDisk(QStringLiteral("/dev/shm/vantel-XXXXXX"));
  ASSERT_TRUE(otherDisk.isValid());
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), otherDisk.path()));
  m().cards.setTwoDisks(true);
  DetectedCard card;
  card.inspection.files.append(CardFile{});
  const QString unread = QStringLiteral(
      "Des dossiers de la carte n'ont pas pu être lus : leurs fichiers ne peuvent pas être copiés, ne formate pas la "
      "carte.");
  const struct {
    const char* name;
    // No selection and an empty one differ: nullopt sets no limit on the files, while an empty set
    // means nothing is ticked and asks for at least one rush.
    std::optional<QSet<QString>> selection;
    // An unread folder outranks « déjà sur les 2 disques »: its files were never compared with the
    // disks, so calling the card copied could lead the user to format it.
    QStringList unreadFolders;
    bool found;
    QString expected;
  } cases[] = {
      {"nothing ticked on a card never imported",
       QSet<QString>{},
       {},
       false,
       QStringLiteral("Choisis au moins un rush.")},
      {"a card with nothing to copy and nothing found", std::nullopt, {}, false, QStringLiteral("Rien à copier.")},
      {"everything read is on the disks, a folder unread", std::nullopt, {QStringLiteral("DCIM/101")}, true, unread},
      {"everything on the disks",
       std::nullopt,
       {},
       true,
       QStringLiteral("Rien à copier : la carte est déjà sur les 2 disques.")},
  };
  for (const auto& c : cases) {
    card.selection = c.selection;
    card.inspection.unreadFolders = c.unreadFolders;
    EXPECT_EQ(in.c().blockers(c.found ? alreadyThere() : planOf(0, true), card, true), QStringList{c.expected})
        << c.name;
  }
}

TEST_F(BlockersTest, TwoCopiesAskedForOnOneDiskAreAWarning) {
  const QStringList sameDisk{
      QStringLiteral("Travail et Sauvegarde sont sur le même disque : s'il lâche, les deux copies sont perdues. "
                     "L'import se fait quand "
                     "même ; prévois un autre disque de sauvegarde.")};
  QTemporaryDir otherDisk(QStringLiteral("/dev/shm/vantel-XXXXXX"));
  ASSERT_TRUE(otherDisk.isValid());
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), backup));
  const struct {
    const char* name;
    bool two;
    QString backupRoot;
    QStringList expected;
  } cases[] = {
      {"both folders on one disk", true, backup, sameDisk},
      {"one copy chosen", false, backup, {}},
      {"the backup on another disk", true, otherDisk.path(), {}},
  };
  for (const auto& c : cases) {
    // In the second case the backup folder is on the work disk too, but with one copy chosen it is
    // not used and no warning is due.
    m().cards.setTwoDisks(c.two);
    m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), c.backupRoot));
    EXPECT_EQ(in.c().diskWarnings(), c.expected) << c.name;
    EXPECT_TRUE(blockers(planOf(1000)).isEmpty()) << c.name;  // the import may start all the same
  }
}

TEST_F(BlockersTest, AFolderInsideTheChosenProject) {
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  const QString inside = work + QStringLiteral("/FORE/2-RUSHS/JOUR1");
  // As text, work/FORE2 begins with work/FORE. Comparing paths without the separator after the
  // project name would refuse this folder too.
  const QString sibling = work + QStringLiteral("/FORE2/RUSHS");
  QDir().mkpath(inside);
  QDir().mkpath(sibling);
  DetectedCard folder = plainCard(inside, {QStringLiteral("A.MP4")});
  folder.isFolder = true;
  EXPECT_EQ(in.c().blockers(planOf(10), folder, true),
            QStringList{
                QStringLiteral("Ce dossier est déjà dans FORE : choisis un autre projet ou un autre dossier.")});
  // The shown card stands in when none is given.
  m().cards.setCard(folder);
  EXPECT_EQ(blockers(planOf(10)).size(), 1);
  // A sibling project whose name begins like the chosen one is another project.
  DetectedCard other = plainCard(sibling, {QStringLiteral("A.MP4")});
  other.isFolder = true;
  // The folder inside FORE is still the shown card, so the empty list also proves that a card
  // passed in takes precedence over it.
  EXPECT_TRUE(in.c().blockers(planOf(10), other, true).isEmpty());
  // A mounted card is never "inside" a project.
  folder.isFolder = false;
  EXPECT_TRUE(in.c().blockers(planOf(10), folder, true).isEmpty());
}

TEST_F(BlockersTest, SpaceWarningsByDiskInOrder) {
  m().change([&](AppSettings& a) { a.spaceAlertGB = 1000; });
  m().setWork(disk(QStringLiteral("net:nas/rushs"), QStringLiteral("NAS"), work));
  m().setBackup(disk(QStringLiteral("net:nas/secours"), QStringLiteral("NAS-2"), backup));
  m().netFree.insert(QStringLiteral("net:nas/rushs"), 500'000'000'000);
  m().netFree.insert(QStringLiteral("net:nas/secours"), 300'000'000'000);
  const IngestPlan plan = planOf(100'000'000'000);
  // The alert is compared with what the import would leave: 500 Go less 100 is 400, under 1000.
  // The backup would fall to 200 but goes unmentioned while one copy is chosen.
  EXPECT_EQ(in.c().spaceWarnings(plan),
            QStringList{QStringLiteral("Il restera ~400 Go sur NAS, sous ton alerte de 1000 Go. L'import se fait "
                                       "quand même ; prévois un autre disque.")});
  m().cards.setTwoDisks(true);
  EXPECT_EQ(in.c().spaceWarnings(plan).size(), 2);
  EXPECT_TRUE(in.c().spaceWarnings(plan).last().contains(QStringLiteral("~200 Go sur NAS-2")));
  // A disk whose space is unknown says nothing; so does one without a mount point.
  m().netFree.remove(QStringLiteral("net:nas/rushs"));
  VolumeIdentity unmounted = disk(QStringLiteral("net:nas/secours"), QStringLiteral("NAS-2"), backup);
  // Its 300 Go entry stays in netFree, so the silence comes from the missing mount point and not
  // from an unknown amount.
  unmounted.rootPath.reset();
  m().setBackup(unmounted);
  EXPECT_TRUE(in.c().spaceWarnings(plan).isEmpty());

  // A local disk is measured on its root.
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  // Free space is now the machine's own, so the alert is raised to 2 × 10^18 bytes to be above it.
  // The backup is still unmounted, hence a single warning.
  m().change([&](AppSettings& a) { a.spaceAlertGB = 2'000'000'000; });
  const QStringList local = in.c().spaceWarnings(planOf(1));
  ASSERT_EQ(local.size(), 1);
  EXPECT_TRUE(local.first().contains(QStringLiteral(" sur TRAVAIL, sous ton alerte de 2000000000 Go.")));
}

// Units go by thousands, not 1024. In these cases Ko is rounded to a whole number (1500 gives 2),
// Mo shows one decimal and Go two, and trailing zeros are dropped.
TEST(ByteCountText, FrenchUnits) {
  const struct {
    qint64 bytes;
    const char* text;
  } cases[] = {{0, "0 octets"},
               {1, "1 octet"},
               {999, "999 octets"},
               {1500, "2 Ko"},
               {1'500'000, "1,5 Mo"},
               {2'350'000'000, "2,35 Go"},
               {4'000'000'000'000, "4 To"}};
  for (const auto& c : cases) EXPECT_EQ(FrenchCounts::bytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
  EXPECT_EQ(CardIntakeController::describe(DestinationProblem::notWritable(QStringLiteral("TRAVAIL"))),
            QStringLiteral("Impossible d'écrire sur TRAVAIL."));
  // Takes the bytes needed, the bytes free and the disk's name: 2 100 000 less 100 000 leaves 2
  // 000 000 missing. The needed amount already includes the margin, and describe adds none.
  EXPECT_EQ(CardIntakeController::describe(DestinationProblem::notEnoughSpace(2'100'000, 100'000, QStringLiteral("T"))),
            QStringLiteral("Pas assez de place sur T : il manque 2 Mo (2,1 Mo nécessaires, marge de 5 % comprise)."));
}

}  // namespace

// The work disk's clone plugged in beside it carries its UUID: the import waits until one of the two is unplugged,
// instead of copying to whichever comes first and calling it the work disk. The disk mounted again at a second path
// is the same disk and does not block.
TEST_F(BlockersTest, AWorkDiskWhoseCloneIsPluggedInBlocks) {
  InstalledFakeVolumes mounts;
  const QString clone = makeTempDir(QStringLiteral("travail-clone"));
  const QString bound = makeTempDir(QStringLiteral("travail-lie"));
  // Each volume has 2^40 bytes free, so space cannot block here and the device and UUID are what
  // count.
  auto plug = [&](const QString& root, const char* device, const char* uuid) {
    mounts.plug(root, QString::fromUtf8(device), QString::fromUtf8(uuid), {}, {qint64(1) << 40, qint64(1) << 41});
  };
  plug(work, "/dev/sdb1", "W-1");
  plug(backup, "/dev/sdd1", "B-1");
  plug(bound, "/dev/sdb1", "W-1");
  m().setWork(disk(QStringLiteral("W-1"), QStringLiteral("TRAVAIL"), work));
  m().setBackup(disk(QStringLiteral("B-1"), QStringLiteral("SECOURS"), backup));
  m().cards.setTwoDisks(true);
  EXPECT_TRUE(blockers(planOf(1000)).isEmpty());

  // The UUID is the work disk's but the device is new, /dev/sdc1 against /dev/sdb1. That tells a
  // clone from the second mount above, whose device matches.
  plug(clone, "/dev/sdc1", "W-1");
  EXPECT_EQ(blockers(planOf(1000)),
            QStringList{QStringLiteral("Un autre disque branché (") + clone +
                        QStringLiteral(") porte le même identifiant que celui où copier, un disque cloné sans doute : "
                                       "débranche l'un des deux avant d'importer.")});
  mounts.unmount(clone);
  // No disk was set again after the unmount, so the blocker follows the volumes mounted at the
  // time of the call.
  EXPECT_TRUE(blockers(planOf(1000)).isEmpty());
}
