/*
 * Checks how a smartctl answer becomes a disk status, and how facts about backups, archives, team
 * and errors become the French lines of the health report. The DiskHealth tests put a shell script
 * in smartctl's place; it leaves its arguments in a file beside it, so a test can compare the
 * status returned and also the command that ran, or see that none did. One test finds that script
 * through PATH and, as root, goes down from mounted loop devices to the whole disk. The
 * HealthReport tests need no disk: they fill an Input with fixed counts and times and compare
 * level, title and text exactly.
 */
#include "core/volumes/disk_health.h"
#include "core/volumes/health_report.h"

#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using Status = DiskHealth::Status;
using Level = HealthLine::Level;

namespace {

// A smartctl of the test's own: it notes its arguments beside itself, then prints its answer and exits.
QString stubSmartctl(const QString& folder, const QByteArray& body) {
  QString path = folder + "/smartctl";
  // "$0" is the script's own path, so args lands in the stub's folder whatever the working
  // directory. It is written before the body runs, so even a stub that is killed or hangs leaves
  // it.
  const QByteArray script = "#!/bin/sh\necho \"$@\" > \"$(dirname \"$0\")/args\"\n" + body + "\n";
  EXPECT_TRUE(vantel::test::writeFile(path, script));
  // A script without the execute bit cannot be started, so the bit is added to the permissions the
  // file already has.
  QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
  return path;
}

QByteArray answer(const char* json, int status) {
  // The quoted 'EOF' keeps the shell from expanding anything in the JSON. The process exit status
  // is given apart from the exit_status inside the JSON, so a case can set either one.
  return "cat <<'EOF'\n" + QByteArray(json) + "\nEOF\nexit " + QByteArray::number(status);
}

// Puts a folder first on PATH for the length of a test.
class PathFirst {
 public:
  // The old value is saved before the body overwrites it, and stays behind the new folder: the
  // stub still needs dirname and cat, and the test needs mount and losetup.
  explicit PathFirst(const QString& folder) : old_(qgetenv("PATH")) {
    qputenv("PATH", QFile::encodeName(folder) + ":" + old_);
  }
  // The environment belongs to the whole process. Restoring it in the destructor also covers a
  // test that returns early on a failed ASSERT or a skip.
  ~PathFirst() { qputenv("PATH", old_); }

 private:
  QByteArray old_;
};

}  // namespace

// Only a JSON boolean in smart_status.passed decides between verified and failing. The text
// "true", a plain PASSED sentence, silence, a killed process and a timeout all stay unknown, so a
// doubtful answer never passes a disk.
TEST(DiskHealth, SmartctlAnswersTable) {
  const struct {
    const char* name;
    QByteArray body;
    Status expected;
  } cases[] = {
      {"passed", answer(R"({"smartctl":{"exit_status":0},"smart_status":{"passed":true}})", 0), Status::verified},
      // A failing drive sets bit 3 of the exit status: the answer still counts.
      {"failing", answer(R"({"smartctl":{"exit_status":8},"smart_status":{"passed":false}})", 8), Status::failing},
      {"no SMART", answer(R"({"smartctl":{"exit_status":4},"smart_support":{"available":false}})", 4), Status::unknown},
      {"not readable",
       answer(R"({"smartctl":{"messages":[{"string":"Permission denied","severity":"error"}],"exit_status":2}})", 2),
       Status::unknown},
      {"passed as text", answer(R"({"smart_status":{"passed":"true"}})", 0), Status::unknown},
      {"garbage", "echo 'SMART overall-health self-assessment test result: PASSED'", Status::unknown},
      {"nothing", "exit 0", Status::unknown},
      {"killed", "kill -9 $$", Status::unknown},
      {"hangs", "exec sleep 600", Status::unknown},
  };
  for (const auto& c : cases) {
    const QString folder = vantel::test::makeTempDir("smartctl");
    const QString smartctl = stubSmartctl(folder, c.body);
    QElapsedTimer clock;
    clock.start();
    // The last argument is the time limit, kept small for the stub that hangs. That stub uses
    // exec, so the sleep takes the shell's place and stopping the one process ends it.
    EXPECT_EQ(DiskHealth::probe("sdz", smartctl, 1), c.expected) << c.name;
    // The hanging stub sleeps 600 seconds; the bound of 120 is loose enough for a slow machine and
    // still shows that the probe did not wait for it.
    EXPECT_LT(clock.elapsed(), 120'000) << c.name << ": the time limit did not hold";
    EXPECT_EQ(vantel::test::readFile(folder + "/args"), "-j -H /dev/sdz\n") << c.name;
  }
  EXPECT_EQ(DiskHealth::probe("sdz", std::nullopt), Status::unknown);
}

// The peak memory of this process, in kilobytes, since the last reset.
static qint64 peakKilobytes() {
  // For a line such as "VmHWM:  5120 kB", mid(6) drops the label, trimming drops the padding, and
  // the first field gives 5120.
  for (const QByteArray& line : vantel::test::readFile("/proc/self/status").split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
  return -1;
}

TEST(DiskHealth, ASmartctlThatPoursOutOutputIsStoppedBeforeItFillsTheMemory) {
  const struct {
    const char* name;
    QByteArray body;
  } cases[] = {
      {"then lingers", "head -c 209715200 /dev/zero\nexec sleep 600"},
      {"then exits", "echo '{\"smart_status\":{\"passed\":true}}'\nhead -c 209715200 /dev/zero\nexit 0"},
  };
  for (const auto& c : cases) {
    const QString folder = vantel::test::makeTempDir("smartctl");
    const QString smartctl = stubSmartctl(folder, c.body);
    // Without this, a higher peak left by an earlier test could hide the growth measured below.
    ASSERT_TRUE(vantel::test::writeFile("/proc/self/clear_refs", "5"));  // resets the peak
    const qint64 before = peakKilobytes();
    QElapsedTimer clock;
    clock.start();
    // The normal time limit is used, so ending within ten seconds shows that the amount of output
    // stopped the run. The second stub prints a passing answer first, and it still does not count.
    EXPECT_EQ(DiskHealth::probe("sdz", smartctl, DiskHealth::smartctlTimeout), Status::unknown) << c.name;
    EXPECT_LT(clock.elapsed(), 10'000) << c.name << ": waited for the time limit";
    // Both sides are in kilobytes: growth must stay under 64 MiB while the stub pours out 200 MiB.
    EXPECT_LT(peakKilobytes() - before, 64 * 1024) << c.name << ": the output was kept";
  }
}

TEST(DiskHealth, OnlyPlainDeviceNamesReachSmartctl) {
  const struct {
    const char* name;
    bool plain;
  } cases[] = {
      {"sda", true},    {"nvme0n1", true}, {"loop12", true},      {"dm-0", true},   {"mmcblk0", true},
      {"", false},      {"-d", false},     {".", false},          {"..", false},    {"../sda", false},
      {"sda/1", false}, {"sd a", false},   {"sda;reboot", false}, {"sda\n", false},
  };
  const QString folder = vantel::test::makeTempDir("smartctl");
  const QString smartctl = stubSmartctl(folder, answer(R"({"smart_status":{"passed":true}})", 0));
  for (const auto& c : cases) {
    // The name ends up in a /dev/ path on a command line, hence the refused dash, dots, slash and
    // space. The name ending in a newline catches a pattern closed with "$", which would let it
    // through.
    EXPECT_EQ(DiskHealth::isPlainDeviceName(c.name), c.plain) << c.name;
    // Plain names are not probed here: one run would create args and spoil the check after the
    // loop.
    if (!c.plain) {
      EXPECT_EQ(DiskHealth::probe(c.name, smartctl), Status::unknown) << c.name;
    }
  }
  EXPECT_FALSE(QFile::exists(folder + "/args")) << "smartctl ran for a name that is not plain";
}

TEST(DiskHealth, StatusWords) {
  for (Status s : {Status::verified, Status::failing, Status::unknown})
    EXPECT_EQ(DiskHealth::statusFromString(DiskHealth::toString(s)), s);
  EXPECT_EQ(DiskHealth::toString(Status::failing), "failing");
  EXPECT_FALSE(DiskHealth::statusFromString("Verified"));
}

TEST(DiskHealth, ChecksTheWholeDiskUnderAMountedVolume) {
  const QString folder = vantel::test::makeTempDir("smartctl");
  stubSmartctl(folder, answer(R"({"smart_status":{"passed":true}})", 0));
  PathFirst first(folder);
  EXPECT_EQ(DiskHealth::smartctl(), folder + "/smartctl");
  // A path with no volume behind it leads to no disk, so smartctl must not run at all.
  EXPECT_EQ(DiskHealth::check(vantel::test::tempHome() + "/nulle-part"), Status::unknown);
  EXPECT_FALSE(QFile::exists(folder + "/args"));

  if (!vantel::test::isRoot()) GTEST_SKIP() << "loop-mounted disks need root";
  // A file system on the whole loop device, and one on the first partition of another.
  const QString point = vantel::test::makeTempDir("media") + "/T7";
  LoopImage whole(point, "T7");
  ASSERT_TRUE(whole.ok());
  QByteArray source;
  // findmnt prints the mounted device, such as /dev/loop3 and a newline; trimming and fileName
  // leave loop3.
  vantel::test::runProgram("findmnt", {"-no", "SOURCE", point}, &source);
  const QString loop = QFileInfo(QString::fromUtf8(source).trimmed()).fileName();
  ASSERT_TRUE(loop.startsWith("loop")) << loop.toStdString();
  EXPECT_EQ(DiskHealth::wholeDisk(point), loop);
  EXPECT_EQ(DiskHealth::wholeDisk(point + "/"), loop);
  EXPECT_EQ(DiskHealth::check(point), Status::verified);
  EXPECT_EQ(vantel::test::readFile(folder + "/args"), "-j -H /dev/" + loop.toUtf8() + "\n");

  // A DOS partition table by hand: one Linux partition from sector 2048 to the end.
  const QString image = vantel::test::makeTempDir("img") + "/parts.img";
  // At 512 bytes a sector, 24 * 2048 sectors make the 24 MiB the image is grown to below, and the
  // partition gets 49152 - 2048 = 47104 of them.
  constexpr quint32 sectors = 24 * 2048, start = 2048;
  QByteArray mbr(512, '\0');
  mbr[446 + 4] = char(0x83);
  for (int i = 0; i < 4; ++i) {
    // Start and length are stored low byte first: 2048 is 0x800, so its four bytes are 00 08 00
    // 00.
    mbr[446 + 8 + i] = char((start >> (8 * i)) & 0xff);
    mbr[446 + 12 + i] = char(((sectors - start) >> (8 * i)) & 0xff);
  }
  // Without these two closing bytes the sector is not taken for a partition table.
  mbr[510] = char(0x55);
  mbr[511] = char(0xaa);
  ASSERT_TRUE(vantel::test::writeFile(image, mbr));
  ASSERT_EQ(vantel::test::runProgram("truncate", {"-s", "24M", image}), 0);
  QByteArray device;
  ASSERT_EQ(vantel::test::runProgram("losetup", {"-f", "-P", "--show", image}, &device), 0);
  const QString dev = QString::fromUtf8(device).trimmed();
  // A loop device's name ends in a digit, so its partitions take a "p" before their number:
  // loop5p1.
  const QString partition = dev + "p1";
  // Without udev, and on kernels that leave the table to user space, the partition is added and given its node here.
  const QString sysfs = "/sys/class/block/" + QFileInfo(partition).fileName() + "/dev";
  if (!QFile::exists(sysfs)) vantel::test::runProgram("partx", {"-a", dev});
  bool madeNode = false;
  if (!QFile::exists(partition)) {
    // sysfs gives the device numbers as "major:minor", which is what mknod needs.
    const QStringList numbers = QString::fromUtf8(vantel::test::readFile(sysfs)).trimmed().split(':');
    ASSERT_EQ(numbers.size(), 2) << "no partition on " << dev.toStdString();
    madeNode = ::mknod(QFile::encodeName(partition).constData(), S_IFBLK | 0600,
                       makedev(numbers[0].toUInt(), numbers[1].toUInt())) == 0;
  }
  const QString partPoint = vantel::test::makeTempDir("media") + "/SAUVEGARDE";
  QDir().mkpath(partPoint);
  const bool made = vantel::test::runProgram("mkfs.ext4", {"-q", "-F", partition}) == 0 &&
                    vantel::test::runProgram("mount", {partition, partPoint}) == 0;
  EXPECT_TRUE(made);
  if (made) {
    // The volume sits on the partition, but the answer must be its parent: loop5, not loop5p1.
    EXPECT_EQ(DiskHealth::wholeDisk(partPoint), QFileInfo(dev).fileName());
    vantel::test::runProgram("umount", {partPoint});
  }
  // Only a node made by this test is removed; one that was already there is left alone.
  if (madeNode) QFile::remove(partition);
  vantel::test::runProgram("losetup", {"-d", dev});
}

TEST(HealthReport, DefaultInputGivesThreeLines) {
  // With nothing set, the team and directory lines are left out, and having no backup folder is a
  // watch, not yet bad.
  HealthReport::Input in;
  EXPECT_EQ(HealthReport::lines(in),
            (QList<HealthLine>{
                {Level::watch, "Copie de la mémoire de l'app",
                 "Aucun dossier choisi (Réglages › Disques). Si l'ordinateur tombe en panne, la liste est perdue."},
                {Level::ok, "Disques d'archive", "Tous relus il y a moins de 6 mois."},
                {Level::ok, "Erreurs notées aujourd'hui", "Aucune."}}));
}

// Only an unexpected end of the application asks something of the user and turns the line orange; the log's notes
// are said for what they are, whatever their number.
TEST(HealthReport, TheErrorLineCountsWhatTheUserMustActOn) {
  // The leading space lets this sentence follow either « Aucune à traiter. » or the crash text.
  const QString notes61 = QStringLiteral(
      " Le fichier erreurs.log garde 61 notes techniques du jour, pour l'assistance : ce qui te demandait d'agir s'est "
      "affiché à l'écran.");
  const QString crashed =
      QStringLiteral(" de l'app : vérifie dans Importer que les copies en cours sont allées au bout.");
  const struct {
    const char* name;
    int notes, crashes;
    Level level;
    QString detail;
  } cases[] = {
      {"a quiet day", 0, 0, Level::ok, QStringLiteral("Aucune.")},
      {"a session of notes and no failed copy", 61, 0, Level::ok, QStringLiteral("Aucune à traiter.") + notes61},
      {"one note", 1, 0, Level::ok,
       QStringLiteral("Aucune à traiter. Le fichier erreurs.log garde 1 note technique du jour, pour l'assistance : ce "
                      "qui te demandait d'agir s'est affiché à l'écran.")},
      {"one crash", 0, 1, Level::watch, QStringLiteral("1 arrêt imprévu") + crashed},
      {"crashes and notes", 61, 2, Level::watch, QStringLiteral("2 arrêts imprévus") + crashed + notes61},
  };
  for (const auto& c : cases) {
    HealthReport::Input in;
    in.errorsToday = c.notes;
    in.crashesToday = c.crashes;
    EXPECT_EQ(HealthReport::errors(in), (HealthLine{c.level, QStringLiteral("Erreurs notées aujourd'hui"), c.detail}))
        << c.name;
  }
}

TEST(HealthReport, BackupLineByAgeOfTheLastCopy) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
  const struct {
    std::optional<qint64> hoursAgo;
    Level level;
    const char* detail;
  } cases[] = {
      {std::nullopt, Level::bad, "Jamais faite. Branche le disque choisi pour la copie."},
      {-48, Level::ok, "Faite aujourd'hui."},
      {23, Level::ok, "Faite aujourd'hui."},
      {47, Level::ok, "Faite il y a 1 jour(s)."},
      {71, Level::ok, "Faite il y a 2 jour(s)."},
      {72, Level::watch, "Dernière copie il y a 3 jours. Le disque de copie est-il branché ?"},
      {7 * 24 + 23, Level::watch, "Dernière copie il y a 7 jours. Le disque de copie est-il branché ?"},
      {8 * 24, Level::bad, "Dernière copie il y a 8 jours. Le disque de copie est-il branché ?"},
  };
  // Hours are cut down to whole days: 71 gives 2 days and is ok, 72 gives 3 and turns to watch,
  // 191 gives 7, and 192 gives 8 and turns bad. A copy dated two days ahead counts as today's.
  for (const auto& c : cases) {
    HealthReport::Input in;
    in.now = now;
    // With a folder chosen, an unset date means never copied, which is bad, instead of the « Aucun
    // dossier choisi » line.
    in.backupFolders = 1;
    if (c.hoursAgo) in.lastIndexBackup = now.addSecs(-*c.hoursAgo * 3600);
    EXPECT_EQ(HealthReport::backup(in), (HealthLine{c.level, "Copie de la mémoire de l'app", c.detail}))
        << c.hoursAgo.value_or(-1);
  }
}

TEST(HealthReport, ArchivesTeamDirectoryAndErrors) {
  const QDateTime now(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());
  HealthReport::Input in;
  in.now = now;
  in.archivesToCheck = 2;
  in.errorsToday = 5;
  // This computer hosts the directory but directoryRunning is not set, hence the bad line; with no
  // team connected, there is no team line.
  in.hostsDirectory = true;
  const QList<HealthLine> noTeam = HealthReport::lines(in);
  ASSERT_EQ(noTeam.size(), 4);
  EXPECT_EQ(noTeam[1],
            (HealthLine{Level::watch, "Disques d'archive",
                        "2 disque(s) à relire (plus de 6 mois). Une relecture repère les fichiers abîmés."}));
  EXPECT_EQ(noTeam[2], (HealthLine{Level::bad, "Annuaire sur cet ordinateur",
                                   "Il est éteint. Les autres ordinateurs ne peuvent plus partager."}));
  EXPECT_EQ(
      noTeam[3],
      (HealthLine{Level::ok, "Erreurs notées aujourd'hui",
                  "Aucune à traiter. Le fichier erreurs.log garde 5 notes techniques du jour, pour l'assistance : "
                  "ce qui te demandait d'agir s'est affiché à l'écran."}));

  in.teamConnected = true;
  in.directoryRunning = true;
  const QList<HealthLine> all = HealthReport::lines(in);
  ASSERT_EQ(all.size(), 5);
  // The team line goes in before the directory's, which moves from index 2 to 3.
  EXPECT_EQ(all[2].title, "Équipe à distance");
  EXPECT_EQ(all[3], (HealthLine{Level::ok, "Annuaire sur cet ordinateur",
                                "Il répond. Il se relance tout seul s'il s'arrête."}));

  const struct {
    bool offline;
    std::optional<qint64> hoursAgo;
    Level level;
    const char* detail;
  } team[] = {
      {true, 1, Level::watch, "L'annuaire ne répond pas. Les copies et les imports ne sont pas touchés."},
      {false, std::nullopt, Level::watch, "Pas encore de mise à jour reçue."},
      {false, 23, Level::ok, "À jour."},
      {false, 30, Level::watch, "Dernière mise à jour il y a 1 jour(s)."},
  };
  for (const auto& c : team) {
    in.teamOffline = c.offline;
    // The same Input serves each row, so without the reset the row with no sync would keep the
    // time of the row before. That first row also shows that being offline outweighs a sync one
    // hour old.
    in.teamLastSync.reset();
    if (c.hoursAgo) in.teamLastSync = now.addSecs(-*c.hoursAgo * 3600);
    EXPECT_EQ(HealthReport::team(in), (HealthLine{c.level, "Équipe à distance", c.detail})) << c.detail;
  }
  EXPECT_EQ(HealthLine::levelFromRaw(2), Level::bad);
  // A raw number past the last level gives no level instead of the nearest one.
  EXPECT_FALSE(HealthLine::levelFromRaw(3));
}
