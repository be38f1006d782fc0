#include "app/disks/disk_sleep.h"

#include "app/disks/tests/disks_fixture.h"
#include "core/volumes/sleep_log.h"
#include "platform/fake_volume_source.h"

#include <QDir>

#include <mutex>

using vantel::test::makeTempDir;
using vantel::test::waitUntil;

namespace {

class DiskSleepTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mountRoot = makeTempDir(QStringLiteral("Volumes"));
    qputenv("VANTEL_MOUNT_ROOTS", mountRoot.toUtf8());
    QFile::remove(SleepLog::path());
    host.settings_.nightPolicy.enabled = true;
    host.settings_.nightPolicy.idleMinutes = std::nullopt;
    now = QDateTime(QDate(2026, 12, 21), QTime(23, 0), Qt::UTC);
    sleep = std::make_unique<DiskSleep>(
        host.inputs(), [this] { return scanning; }, controller, [this] { return now; }, QTimeZone::utc());
  }
  void TearDown() override {
    sleep.reset();
    settle();
    qunsetenv("VANTEL_MOUNT_ROOTS");
  }

  VolumeIdentity plug(const QString& name, const QString& uuid) {
    const QString root = mountRoot + QLatin1Char('/') + name;
    QDir().mkpath(root);
    controller->mounted.insert(uuid);
    return host.addDisk(root, uuid);
  }
  // One check, ended; the disks it put to sleep leave the mounted list as the refresh would find.
  void tick() {
    sleep->nightTick();
    settle();
    for (const QString& uuid : host.settings().sleepingDisks)
      if (!controller->isMounted(uuid)) host.unplug(uuid);
  }
  QStringList log() {
    QStringList lines = SleepLog::recent(100);
    for (QString& l : lines) l = l.mid(13);  // "dd.MM HH:mm  "
    std::reverse(lines.begin(), lines.end());
    return lines;
  }

  QString mountRoot;
  DisksRecorder host;
  std::shared_ptr<MemoryDisks> controller = std::make_shared<MemoryDisks>();
  QDateTime now;
  QStringList scanning;
  std::unique_ptr<DiskSleep> sleep;
};

}  // namespace

// At night a disk sleeps after ten quiet minutes, not before; by day only the idle time counts, and only when set.
TEST_F(DiskSleepTest, NightWindowAndIdleMinutes) {
  const VolumeIdentity a = plug(QStringLiteral("NUIT"), QStringLiteral("UUID-A"));
  tick();  // first seen: in use now
  now = now.addSecs(599);
  tick();
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty());
  now = now.addSecs(1);
  tick();
  EXPECT_EQ(host.settings().sleepingDisks, QStringList{a.uuid});
  EXPECT_TRUE(sleep->isSleeping(a.uuid));
  EXPECT_EQ(sleep->offLabel(a.uuid), QStringLiteral("en veille"));
  EXPECT_EQ(sleep->offLabel(std::nullopt), QStringLiteral("débranché"));
  EXPECT_EQ(log(), QStringList{"NUIT mis en veille"});
  EXPECT_GE(host.refreshes, 1);

  // 07:00 is outside the window: a disk idle for hours stays, until the idle rule is set.
  now = QDateTime(QDate(2026, 12, 22), QTime(7, 0), Qt::UTC);
  const VolumeIdentity b = plug(QStringLiteral("JOUR"), QStringLiteral("UUID-B"));
  tick();
  now = now.addSecs(3LL * 3600);
  tick();
  EXPECT_FALSE(host.settings().sleepingDisks.contains(b.uuid));
  host.settings_.nightPolicy.idleMinutes = 30;
  tick();
  EXPECT_TRUE(host.settings().sleepingDisks.contains(b.uuid));
  EXPECT_EQ(host.settings().sleepingDisks, (QStringList{a.uuid, b.uuid}));  // sorted
}

// The clock set back (an hour, a day) does not keep a quiet disk awake until the clock comes back to its last use:
// its quiet time counts from the new time.
TEST_F(DiskSleepTest, AClockSetBackCountsTheQuietTimeFromTheNewTime) {
  for (const int back : {3600, 86400}) {
    SCOPED_TRACE(back);
    const QString uuid = QStringLiteral("UUID-%1").arg(back);
    plug(QStringLiteral("NUIT-%1").arg(back), uuid);
    now = QDateTime(QDate(2026, 12, 21), QTime(23, 30), Qt::UTC);
    tick();  // first seen: in use now
    now = now.addSecs(-back);
    tick();
    now = now.addSecs(599);
    tick();
    EXPECT_FALSE(host.settings().sleepingDisks.contains(uuid)) << "ten quiet minutes not yet";
    now = now.addSecs(1);
    tick();
    EXPECT_TRUE(host.settings().sleepingDisks.contains(uuid));
  }
}

// The clock set forward (an hour, a year: a wrong clock set right) does not put a disk to sleep at once as if it had
// been quiet all along: only the time that passed counts.
TEST_F(DiskSleepTest, AClockSetForwardCountsOnlyTheTimeThatPassed) {
  qint64 elapsed = 0;
  sleep = std::make_unique<DiskSleep>(
      host.inputs(), [this] { return scanning; }, controller, [this] { return now; }, QTimeZone::utc(),
      [&elapsed] { return elapsed; });
  for (const qint64 ahead : {qint64(3600), qint64(365) * 86400}) {
    SCOPED_TRACE(ahead);
    const QString uuid = QStringLiteral("UUID-%1").arg(ahead);
    plug(QStringLiteral("NUIT-%1").arg(ahead), uuid);
    now = QDateTime(QDate(2026, 12, 21), QTime(23, 30), Qt::UTC);
    tick();  // first seen: in use now
    const auto pass = [&](qint64 seconds, qint64 jump = 0) {
      now = now.addSecs(seconds + jump);
      elapsed += seconds * 1000;
      tick();
    };
    pass(60, ahead);
    EXPECT_FALSE(host.settings().sleepingDisks.contains(uuid)) << "a minute quiet, put to sleep at once";
    pass(539);
    EXPECT_FALSE(host.settings().sleepingDisks.contains(uuid)) << "ten quiet minutes not yet";
    pass(1);
    EXPECT_TRUE(host.settings().sleepingDisks.contains(uuid));
  }
}

// A disk on the never-sleep list, a disk of the running shoot and every disk while a copy or a scan runs stay
// awake, and their quiet time starts again.
TEST_F(DiskSleepTest, NeverSleepShootDisksAndTransfersKeepDisksAwake) {
  const VolumeIdentity kept = plug(QStringLiteral("GARDE"), QStringLiteral("UUID-K"));
  const VolumeIdentity shoot = plug(QStringLiteral("TOURNAGE"), QStringLiteral("UUID-S"));
  const VolumeIdentity other = plug(QStringLiteral("AUTRE"), QStringLiteral("UUID-O"));
  host.settings_.nightPolicy.neverSleep = {kept.uuid};
  EventRecord event;
  event.workUUID = shoot.uuid;
  host.event_ = event;
  tick();

  now = now.addSecs(3600);
  host.transfer = true;
  tick();
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty());
  host.transfer = false;
  scanning = {shoot.uuid};
  tick();
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty());
  scanning.clear();
  now = now.addSecs(599);
  tick();
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty()) << "the transfer made every disk busy again";
  now = now.addSecs(1);
  tick();
  EXPECT_EQ(host.settings().sleepingDisks, QStringList{other.uuid});

  // By hand, the never-sleep list does not hold; a disk of the shoot is refused.
  EXPECT_EQ(sleep->sleepNow(shoot.uuid), QStringLiteral("Disque du tournage en cours."));
  EXPECT_EQ(sleep->sleepNow(kept.uuid), std::nullopt);
  settle();
  EXPECT_TRUE(host.settings().sleepingDisks.contains(kept.uuid));
  EXPECT_TRUE(log().contains(QStringLiteral("GARDE mis en veille à la main")));
}

// Sleeping by hand: refused at once for what is no external disk or while a copy runs; a disk a program holds is
// not unmounted, and the message names the program.
TEST_F(DiskSleepTest, SleepByHandRefusalsNameTheProgramHoldingTheDisk) {
  const VolumeIdentity busy = plug(QStringLiteral("OCCUPE"), QStringLiteral("UUID-BUSY"));
  VolumeIdentity share{QStringLiteral("net:nas/rushs"), QStringLiteral("rushs"), true,
                       mountRoot + QStringLiteral("/rushs")};
  host.volumes_.append(share);
  EXPECT_EQ(sleep->sleepNow(share.uuid), QStringLiteral("Ce disque n'est pas un disque externe branché."));
  EXPECT_EQ(sleep->sleepNow(QStringLiteral("UUID-ABSENT")),
            QStringLiteral("Ce disque n'est pas un disque externe branché."));
  host.transfer = true;
  EXPECT_EQ(sleep->sleepNow(busy.uuid), QStringLiteral("Une copie ou une lecture est en cours."));
  host.transfer = false;

  controller->holders.insert(*busy.rootPath, {QStringLiteral("resolve")});
  EXPECT_EQ(sleep->sleepNow(busy.uuid), std::nullopt);
  settle();
  EXPECT_EQ(host.reports,
            QStringList{"OCCUPE n'a pas été mis en veille : un fichier est ouvert dessus (resolve). Vantel "
                        "réessaiera plus tard."});
  EXPECT_EQ(log(), QStringList{"OCCUPE pas mis en veille : un fichier est ouvert dessus (resolve)"});
  EXPECT_TRUE(controller->mounted.contains(busy.uuid));
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty());

  // And the check never sleeps it either while the program holds it.
  now = now.addSecs(3600);
  tick();
  now = now.addSecs(3600);
  tick();
  EXPECT_TRUE(controller->calls.isEmpty()) << controller->calls.join(", ").toStdString();
}

// A disk asked for by hand while its clone is mounted beside it is left mounted, and so is the clone: the user is
// told which disk to unplug, and not that a retry will come.
TEST_F(DiskSleepTest, ADiskWithItsCloneMountedBesideIsNotPutToSleepByHand) {
  const VolumeIdentity disk = plug(QStringLiteral("RUSHS"), QStringLiteral("UUID-CLONE"));
  const VolumeIdentity clone = plug(QStringLiteral("RUSHS-COPIE"), QStringLiteral("UUID-CLONE"));
  InstalledFakeVolumes volumes;
  volumes.plug(*disk.rootPath, QStringLiteral("/dev/sdb1"), disk.uuid, disk.name);
  volumes.plug(*clone.rootPath, QStringLiteral("/dev/sdc1"), clone.uuid, clone.name);

  EXPECT_EQ(sleep->sleepNow(disk.uuid), std::nullopt);
  settle();
  const QString why = QStringLiteral("les disques branchés en ") + *disk.rootPath + QStringLiteral(" et ") +
                      *clone.rootPath +
                      QStringLiteral(
                          " portent le même identifiant (un disque cloné ?). Débranche l'un des deux "
                          "pour que la mise en veille démonte le bon disque.");
  EXPECT_EQ(host.reports.join(QLatin1Char('\n')).toStdString(),
            (QStringLiteral("RUSHS n'a pas été mis en veille : ") + why).toStdString());
  EXPECT_EQ(log(), QStringList{QStringLiteral("RUSHS pas mis en veille : ") + why});
  EXPECT_TRUE(controller->calls.isEmpty()) << controller->calls.join(", ").toStdString();
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty());
}

// A disk asleep that the disk tools will not mount, since its clone is plugged in too, stays asleep; the user is
// told what the tools said, and the action that waited runs all the same.
TEST_F(DiskSleepTest, AWakeTheToolsRefuseIsToldToTheUser) {
  const VolumeIdentity disk = plug(QStringLiteral("RUSHS"), QStringLiteral("UUID-CLONE"));
  tick();
  now = now.addSecs(600);
  tick();
  ASSERT_EQ(host.settings().sleepingDisks, QStringList{disk.uuid});
  const QString why = QStringLiteral(
      "/dev/sdb1, /dev/sdc1 porte le même identifiant (un disque cloné ?). Débranche l'un des deux pour que le réveil "
      "monte le bon disque.");
  controller->refuseMount.insert(disk.uuid, why);
  host.db()->upsertVolume(disk, std::nullopt);

  bool ran = false;
  sleep->wakeIfSleeping(disk.uuid, QStringLiteral("à la main"), [&] { ran = true; });
  settle();
  EXPECT_TRUE(ran);
  EXPECT_EQ(host.reports.join(QLatin1Char('\n')).toStdString(),
            (QStringLiteral("RUSHS n'a pas été réveillé : ") + why).toStdString());
  EXPECT_EQ(host.settings().sleepingDisks, QStringList{disk.uuid});
  EXPECT_FALSE(log().contains(QStringLiteral("RUSHS réveillé à la main")));
}

// A disk that stays asleep because its mount failed is said, with what to do, when it is still plugged in; one
// unplugged while asleep is not, as the next check forgets it. The action runs in both cases.
TEST_F(DiskSleepTest, AWakeWhoseMountFailsOnADiskStillPluggedInIsTold) {
  const struct {
    const char* name;
    bool unplugged;
    QStringList reports;
  } cases[] = {
      {"still plugged in",
       false,
       {"RUSHS n'a pas été réveillé : udisksctl a échoué (1). Débranche-le puis rebranche-le pour t'en servir."}},
      {"unplugged while asleep", true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString uuid = QStringLiteral("UUID-W-") + QString::fromUtf8(c.name).left(5);
    const VolumeIdentity disk = plug(QStringLiteral("RUSHS"), uuid);
    tick();
    now = now.addSecs(600);
    tick();
    ASSERT_EQ(host.settings().sleepingDisks, QStringList{uuid});
    controller->failMount.insert(uuid, QStringLiteral("udisksctl a échoué (1)"));
    if (c.unplugged) controller->unplugged.insert(uuid);
    host.db()->upsertVolume(disk, std::nullopt);
    host.reports.clear();

    bool ran = false;
    sleep->wakeIfSleeping(uuid, QStringLiteral("à la main"), [&] { ran = true; });
    settle();
    EXPECT_TRUE(ran);
    EXPECT_EQ(host.reports, c.reports);
    EXPECT_EQ(host.settings().sleepingDisks, QStringList{uuid}) << "a disk whose mount failed stays asleep";

    controller->unplugged.insert(uuid);  // out of the way of the next case
    tick();
    ASSERT_TRUE(host.settings().sleepingDisks.isEmpty());
  }
}

// Before an action, every sleeping disk is woken and the action runs after, whatever the mounts gave; with none
// asleep it runs at once. A sleeping disk that was unplugged is forgotten at the next check.
TEST_F(DiskSleepTest, WakingBeforeAnActionAndForgettingUnpluggedDisks) {
  bool ran = false;
  sleep->withNightDisk(QStringLiteral("pour l'import"), [&] { ran = true; });
  EXPECT_TRUE(ran) << "nothing asleep: at once";

  const VolumeIdentity a = plug(QStringLiteral("UN"), QStringLiteral("UUID-1"));
  const VolumeIdentity b = plug(QStringLiteral("DEUX"), QStringLiteral("UUID-2"));
  tick();
  now = now.addSecs(600);
  tick();
  ASSERT_EQ(host.settings().sleepingDisks, (QStringList{a.uuid, b.uuid}));

  // Unmounted, a disk is named by the library, else by the start of its uuid.
  host.db()->upsertVolume(a, std::nullopt);
  ran = false;
  sleep->withNightDisk(QStringLiteral("pour la Sauvegarde"), [&] { ran = true; });
  EXPECT_FALSE(ran);
  settle();
  EXPECT_TRUE(ran);
  EXPECT_TRUE(host.settings().sleepingDisks.isEmpty());
  EXPECT_TRUE(sleep->wokenBySleep().contains(a.uuid));
  EXPECT_TRUE(controller->mounted.contains(a.uuid) && controller->mounted.contains(b.uuid));
  const QStringList lines = log();
  EXPECT_TRUE(lines.contains(QStringLiteral("UN réveillé pour la Sauvegarde")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Disque UUID-2… réveillé pour la Sauvegarde")));

  // Back in the list, asleep again; then unplugged while asleep: forgotten, policy on or off.
  host.volumes_.append(a);
  host.volumes_.append(b);
  now = now.addSecs(600);
  tick();
  ASSERT_EQ(host.settings().sleepingDisks, (QStringList{a.uuid, b.uuid}));
  controller->unplugged.insert(a.uuid);
  host.settings_.nightPolicy.enabled = false;
  tick();
  EXPECT_EQ(host.settings().sleepingDisks, QStringList{b.uuid});
  EXPECT_FALSE(sleep->isSleeping(a.uuid));

  ran = false;
  sleep->wakeIfSleeping(a.uuid, QStringLiteral("pour l'ouvrir"), [&] { ran = true; });
  EXPECT_TRUE(ran) << "not asleep: at once";
}
