/*
 * Checks which destination folders are accepted for a copy of a given size, and the exact French
 * sentence shown for a refusal. The space rule is first tested as plain arithmetic, then through
 * whole calls on folders that are missing, synchronised, read-only or too small. Volumes come
 * either from a fake source installed for the whole process or from a real tmpfs, which needs
 * root. Both helpers undo their setup in their destructors, so an assertion that leaves a test
 * early doesn't carry a mount or a fake into the next one.
 */
#include "core/ingest/destination_check.h"
#include "platform/fake_volume_source.h"
#include "tests/support/test_support.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using vantel::test::isRoot;
using vantel::test::makeTempDir;
using vantel::test::runProgram;
using vantel::test::writeFile;

namespace {

// Passed to DestinationCheck::describe as its size formatter, so the expected sentences hold exact
// byte counts instead of rounded units.
QString bytes(qint64 n) { return QString::number(n) + QStringLiteral(" octets"); }

// Turns an absent problem into "(aucun)", so a check that unexpectedly passes shows up as a text
// mismatch instead of reading an empty optional.
QString describe(const std::optional<DestinationProblem>& p) {
  return p ? DestinationCheck::describe(*p, bytes) : QStringLiteral("(aucun)");
}

// A tmpfs of its own, mounted for the test and unmounted at the end of it.
struct TmpfsMount {
  QString point;
  bool ok = false;
  // The folder carrying the given name is itself the mount point, because the tests expect that
  // last path component as the disk's name in the messages.
  TmpfsMount(const QString& name, const QString& options) {
    point = makeTempDir() + QLatin1Char('/') + name;
    QDir().mkpath(point);
    ok = runProgram(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              options, QStringLiteral("tmpfs"), point}) == 0;
  }
  // Folders needed on the disk must be created before this call, since nothing can be added
  // afterwards.
  bool remountReadOnly() {
    return runProgram(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("remount,ro"), point}) == 0;
  }
  ~TmpfsMount() {
    // Only a mount that succeeded is undone; otherwise umount would run on a plain folder.
    if (ok) runProgram(QStringLiteral("umount"), {point});
  }
};

// Installs a fake volume source for the length of a test.
struct FakeVolumes {
  FakeVolumeSource source;
  FakeVolumes() { VolumeSource::install(&source); }
  // The destructor body runs before the member is destroyed, so the installed pointer is withdrawn
  // while the source still exists.
  ~FakeVolumes() { VolumeSource::install(nullptr); }
};

}  // namespace

TEST(DestinationCheck, SpaceRuleWithItsMargin) {
  // held: promised to copies running now; room: what the problem says is left.
  const struct {
    // The size gains 5 %, rounded up to a whole byte, and must fit in available minus held. With
    // 1000 available and 600 held, 400 are left: 380 bytes need 399 and pass, 381 need 400.05, so
    // 401, and fail. Even 1 byte needs 2. When held exceeds available the room is reported as 0,
    // not as a negative number, and a copy of 0 bytes still passes.
    qint64 bytes;
    qint64 available;
    qint64 held;
    qint64 needed;  // -1: no problem
    qint64 room;
  } cases[] = {
      {0, 0, 0, -1, 0},
      {1000000, 1050000, 0, -1, 0},
      {1000000, 1049999, 0, 1050000, 1049999},
      {1, 1, 0, 2, 1},
      {1, 2, 0, -1, 0},
      {380, 1000, 600, -1, 0},
      {381, 1000, 600, 401, 400},
      {1, 1000, 1200, 2, 0},
      {0, 1000, 1200, -1, 0},
  };
  for (const auto& c : cases) {
    const auto p = DestinationCheck::spaceProblem(c.bytes, c.available, QStringLiteral("D"), c.held);
    if (c.needed < 0) {
      EXPECT_FALSE(p.has_value()) << c.bytes << " " << c.available << " " << c.held;
    } else {
      EXPECT_EQ(p, DestinationProblem::notEnoughSpace(c.needed, c.room, QStringLiteral("D")))
          << c.bytes << " " << c.held;
    }
  }
  // The missing amount is counted against the size with its margin: 1050000 needed minus 1000000
  // available leaves 50000.
  EXPECT_EQ(describe(DestinationCheck::spaceProblem(1000000, 1000000, QStringLiteral("TRAVAIL-01"))),
            QStringLiteral("Pas assez de place sur TRAVAIL-01 : il manque 50000 octets (1050000 octets nécessaires, "
                           "marge de 5 % comprise)."));
}

TEST(DestinationCheck, MissingFoldersAndCloudFolders) {
  const QString base = makeTempDir();
  const QString missing = base + QStringLiteral("/Projets");
  // The trailing "/./" must not appear in the message: the path is cleaned before it is reported.
  EXPECT_EQ(describe(DestinationCheck::check({QStringLiteral("U"), missing + QStringLiteral("/./")}, 10)),
            QStringLiteral("Le dossier ") + missing +
                QStringLiteral(" n'existe pas. Vérifie le dossier des projets dans les Réglages."));

  // A regular file at the path counts as a missing folder.
  ASSERT_TRUE(writeFile(missing, "not a folder"));
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), missing}, 10), DestinationProblem::missing(missing));

  // The test creates neither this folder nor the next one, and asks for 0 bytes: the location
  // alone gives the refusal, ahead of the answer for a missing folder.
  const QString cloud = QDir::homePath() + QStringLiteral("/Library/CloudStorage/GoogleDrive-moi/Projets");
  EXPECT_EQ(describe(DestinationCheck::check({QStringLiteral("U"), cloud}, 0)),
            QStringLiteral("Le dossier ") + cloud +
                QStringLiteral(" est dans un dossier synchronisé : choisis un SSD."));
  const QString mobile = QDir::homePath() + QStringLiteral("/Library/Mobile Documents/com~apple~CloudDocs");
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), mobile}, 0), DestinationProblem::inICloud(mobile));

  // A folder on a FUSE mount of a cloud service is a cloud folder too; another FUSE mount is not.
  FakeVolumes fake;
  const QString mounted = makeTempDir(QStringLiteral("drive"));
  // The first number of the pair is the space available. 1 TiB rules out a space problem, so only
  // the type and the device name of the mount can decide.
  fake.source.mount(VolumeInfo{mounted, QStringLiteral("gdrive:"), QStringLiteral("fuse.rclone"), {}, {}, {}, {}},
                    {qint64(1) << 40, qint64(1) << 41});
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), mounted}, 10), DestinationProblem::inICloud(mounted));
  // Mounting on the same path again takes the place of the earlier volume, so the same folder now
  // gets the opposite answer.
  fake.source.mount(VolumeInfo{mounted, QStringLiteral("/dev/sdb1"), QStringLiteral("fuse.exfat"), {}, {}, {}, {}},
                    {qint64(1) << 40, qint64(1) << 41});
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), mounted}, 10), std::nullopt);
}

TEST(DestinationCheck, UnreadableFreeSpaceCountsAsNone) {
  FakeVolumes fake;
  const QString disk = makeTempDir(QStringLiteral("SANS-INFO"));
  // The empty last argument gives a volume whose free space is unknown. It is then treated as 0
  // available: 0 bytes pass, while 1 byte needs 2 and is refused.
  fake.source.mount(VolumeInfo{disk, QStringLiteral("/dev/sdz1"), QStringLiteral("exfat"), {}, {}, {}, {}}, {});
  EXPECT_EQ(DestinationCheck::available(disk), std::nullopt);
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), disk}, 0), std::nullopt);
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), disk}, 1),
            DestinationProblem::notEnoughSpace(2, 0, QFileInfo(disk).fileName()));
  // The label names the volume when there is one.
  fake.source.mount(
      VolumeInfo{disk, QStringLiteral("/dev/sdz1"), QStringLiteral("exfat"), {}, QStringLiteral("CARTE"), {}, {}},
      {std::optional<qint64>(100), std::optional<qint64>(1000)});
  // 100 bytes need 105 with the margin. The trailing slash on the path must not hinder finding the
  // volume.
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), disk + QStringLiteral("/")}, 100),
            DestinationProblem::notEnoughSpace(105, 100, QStringLiteral("CARTE")));
}

TEST(DestinationCheck, ReadOnlyVolumeGivesItsName) {
  // Root can write whatever the permission bits say, so the folder without write permission only
  // works for an ordinary user; root gets a disk that is really read-only.
  if (!isRoot()) {
    // Without root a folder without write permission stands for the read-only disk.
    FakeVolumes fake;
    const QString disk = makeTempDir(QStringLiteral("ARCHIVE-RO"));
    const QString projects = disk + QStringLiteral("/Projets");
    ASSERT_TRUE(QDir().mkpath(projects));
    fake.source.mount(VolumeInfo{disk, QStringLiteral("/dev/sdz1"), QStringLiteral("ext4"), {}, {}, {}, {}},
                      {qint64(1) << 40, qint64(1) << 41});
    QFile::setPermissions(projects, QFile::ReadOwner | QFile::ExeOwner);
    EXPECT_EQ(describe(DestinationCheck::check({QStringLiteral("U"), projects}, 10)),
              QStringLiteral("Impossible d'écrire sur ARCHIVE-RO."));
    // A failed EXPECT above doesn't leave the test, so the write permission is given back in
    // either case.
    QFile::setPermissions(projects, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return;
  }
  TmpfsMount disk(QStringLiteral("ARCHIVE-RO"), QStringLiteral("size=1m"));
  ASSERT_TRUE(disk.ok);
  const QString projects = disk.point + QStringLiteral("/Projets");
  ASSERT_TRUE(QDir().mkpath(projects));
  ASSERT_TRUE(disk.remountReadOnly());
  EXPECT_EQ(describe(DestinationCheck::check({QStringLiteral("U"), projects}, 10)),
            QStringLiteral("Impossible d'écrire sur ARCHIVE-RO."));
}

TEST(DestinationCheck, TooLittleSpaceOnARealVolume) {
  if (!isRoot()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  TmpfsMount disk(QStringLiteral("PETIT"), QStringLiteral("size=1m"));
  ASSERT_TRUE(disk.ok);
  const auto free = DestinationCheck::available(disk.point);
  ASSERT_TRUE(free.has_value());
  // An empty tmpfs of size=1m offers exactly 1048576 bytes, which the amounts below rely on.
  EXPECT_EQ(*free, 1024 * 1024);
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), disk.point}, 2000000),
            DestinationProblem::notEnoughSpace(2100000, *free, QStringLiteral("PETIT")));
  // 2000000 bytes need 2100000 with the margin; less the 1048576 available, 1051424 are missing.
  EXPECT_EQ(describe(DestinationCheck::check({QStringLiteral("U"), disk.point}, 2000000)),
            QStringLiteral("Pas assez de place sur PETIT : il manque 1051424 octets (2100000 octets nécessaires, "
                           "marge de 5 % comprise)."));
  // 900000 bytes need 945000 with the margin, which fits.
  EXPECT_EQ(DestinationCheck::check({QStringLiteral("U"), disk.point}, 900000), std::nullopt);
}
