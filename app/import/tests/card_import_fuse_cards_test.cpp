// Camera cards as a Debian computer without the kernel's exfat and vfat modules mounts them, through their FUSE
// drivers: an SDXC or CFexpress card on exFAT (exfat-fuse), an SDHC card on FAT32 (fusefat). Root only; each runs in
// the test process's own mount namespace.
#include "app/import/tests/import_fixture.h"

#include "core/copy/card_file_hashes.h"
#include "core/ingest/tests/string_printers.h"
#include "platform/file_io.h"
#include "core/volumes/volume_identity.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

using namespace vantel::test;

const QString project = QStringLiteral("P-Forel");

QString program(const QString& name) {
  return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"),
                                               QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
}

bool listedAt(const QString& point) {
  const QByteArray table = readFile(QStringLiteral("/proc/self/mountinfo"));
  return table.contains(" " + QFile::encodeName(point) + " ");
}

struct Format {
  const char* name;
  friend void PrintTo(const Format& f, std::ostream* out) { *out << f.name; }
  QString mkfs;
  QStringList mkfsArgs;  // the label is appended, then the image
  QString driver;
  QStringList driverArgs;  // the device and the mount point are appended
};

// A card image formatted as a camera formats it, on a loop device, mounted by its FUSE driver where the computer
// mounts cards. Unmounted and detached when destroyed.
class FuseCard {
 public:
  FuseCard(const Format& format, const QString& point, const QString& label) : format_(format), point_(point) {
    image_ = makeTempDir(QStringLiteral("image")) + QStringLiteral("/card.img");
    QByteArray out;
    ok_ = runProgram(QStringLiteral("truncate"), {QStringLiteral("-s"), QStringLiteral("64M"), image_}) == 0 &&
          runProgram(format.mkfs, format.mkfsArgs + QStringList{label, image_}, &out) == 0 &&
          runProgram(QStringLiteral("losetup"), {QStringLiteral("-f"), QStringLiteral("--show"), image_}, &out) == 0;
    if (ok_) loop_ = QString::fromUtf8(out).trimmed();
    ok_ = ok_ && loop_.startsWith(QLatin1String("/dev/")) && QDir().mkpath(point_) && mount();
    if (!ok_) std::fprintf(stderr, "%s: the card could not be made or mounted\n%s\n", format.name, out.constData());
  }
  ~FuseCard() {
    unmount();
    if (!loop_.isEmpty()) runProgram(QStringLiteral("losetup"), {QStringLiteral("-d"), loop_});
    QFile::remove(image_);
  }
  FuseCard(const FuseCard&) = delete;
  FuseCard& operator=(const FuseCard&) = delete;

  bool ok() const { return ok_; }
  const QString& point() const { return point_; }
  // The file system's own UUID, as blkid reads it from the card.
  QString uuid() const {
    QByteArray out;
    runProgram(QStringLiteral("blkid"),
               {QStringLiteral("-s"), QStringLiteral("UUID"), QStringLiteral("-o"), QStringLiteral("value"), loop_},
               &out);
    return QString::fromUtf8(out).trimmed();
  }

  bool mount() {
    // fusefat goes on serving in the background once the card is mounted.
    if (runProgram(format_.driver, format_.driverArgs + QStringList{loop_, point_}) != 0) return false;
    return waitUntil([this] { return listedAt(point_); }, 30000);
  }
  bool unmount() {
    if (!listedAt(point_)) return true;
    if (runProgram(QStringLiteral("umount"), {point_}) != 0)
      runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point_});
    return waitUntil([this] { return !listedAt(point_); }, 30000);
  }

 private:
  Format format_;
  QString point_;
  QString image_;
  QString loop_;
  bool ok_ = false;
};

// What a camera leaves on its card, and what the computers it went through leave beside it.
const QStringList cameraFiles{
    QStringLiteral("DCIM/100CANON/IMG_0001.CR3"),    QStringLiteral("DCIM/100CANON/MVI_0002.MP4"),
    QStringLiteral("DCIM/100GOPRO/GX010003.MP4"),    QStringLiteral("DCIM/100GOPRO/GX020003.MP4"),
    QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4"), QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001M01.XML"),
};
const QStringList clutter{
    QStringLiteral(".Spotlight-V100/Store-V2/store.db"),
    QStringLiteral(".Trashes/501/C0000.MP4"),
    QStringLiteral(".fseventsd/fseventsd-uuid"),
    QStringLiteral("DCIM/100CANON/._MVI_0002.MP4"),
    QStringLiteral("System Volume Information/IndexerVolumeGuid"),
};

QByteArray contentOf(const QString& relative) {
  QByteArray bytes = relative.toUtf8() + '\n';
  while (bytes.size() < 70000) bytes += QByteArray::number(qHash(bytes)) + relative.toUtf8();
  bytes.truncate(70000);
  return bytes;
}

// The card's files on a disk (its camera's and its clutter's names), by their names, with their bytes; the import's
// reports and edit lists beside them are not the card's.
QMap<QString, QByteArray> copiesOn(const QString& disk) {
  QSet<QString> names;
  for (const QString& relative : cameraFiles + clutter) names.insert(QFileInfo(relative).fileName());
  QMap<QString, QByteArray> out;
  QDirIterator it(disk + u'/' + project, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (names.contains(QFileInfo(path).fileName())) out.insert(QFileInfo(path).fileName(), readFile(path));
  }
  return out;
}

QStringList toCopy(const IngestPlan& plan) {
  QStringList paths;
  for (const PlannedCopy& c : plan.copies) paths << c.source.relativePath;
  return paths;
}

class FuseCards : public ::testing::TestWithParam<Format> {};

// The card is seen as the card it is, by its file system's UUID; its camera files, and nothing of the clutter, are
// copied to both disks and verified; put back, it is the same card and called saved by its bytes, read again; a clip
// rewritten while it is plugged in, and after it is put back again, is to copy again.
TEST_P(FuseCards, ACardIsKnownByItsUUIDImportedWholeAndSavedByItsBytesWhenPutBack) {
  const Format& format = GetParam();
  if (!isRoot()) GTEST_SKIP() << "mounting a card image needs root";
  for (const QString& needed : {format.mkfs, format.driver, QStringLiteral("losetup"), QStringLiteral("blkid")})
    if (program(needed).isEmpty() || !QFileInfo::exists(QStringLiteral("/dev/fuse")))
      GTEST_SKIP() << qPrintable(needed) << " or /dev/fuse missing (scripts/install-deps installs the drivers)";
  ImportFixture f;
  FuseCard card(format, f.folder + QStringLiteral("/cartes/EOS_R5"), QStringLiteral("EOS_R5"));
  if (!card.ok()) GTEST_SKIP() << "no loop device or FUSE mount here (the step that failed is said above)";
  for (const QString& relative : cameraFiles + clutter) {
    QDir().mkpath(QFileInfo(card.point() + u'/' + relative).path());
    ASSERT_TRUE(writeFile(card.point() + u'/' + relative, contentOf(relative))) << relative.toStdString();
  }
  const QString uuid = card.uuid();
  ASSERT_FALSE(uuid.isEmpty());

  // A volume of its own, known by the UUID of its file system, as a kernel mount of the card would be.
  const auto identified = [&]() -> std::optional<VolumeIdentity> {
    try {
      return VolumeIdentity::identify(card.point());
    } catch (const VolumeIdentity::NoUUID&) {
      return std::nullopt;
    }
  };
  const std::optional<VolumeIdentity> volume = identified();
  ASSERT_TRUE(volume) << "the card has no identity";
  EXPECT_EQ(volume->uuid, uuid);
  EXPECT_EQ(volume->rootPath, card.point());
  const QList<VolumeIdentity> mounted = VolumeIdentity::mounted();
  EXPECT_TRUE(std::any_of(mounted.cbegin(), mounted.cend(), [&](const VolumeIdentity& v) { return v.uuid == uuid; }))
      << "the card is not among the mounted volumes";

  DetectedCard inserted = detect(card.point());
  EXPECT_TRUE(inserted.inspection.isCameraCard);
  QStringList listed;
  // fusefat shows the card's label as an empty file at its root, where a kernel mount shows nothing: one more file.
  for (const CardFile& file : inserted.inspection.files)
    if (file.relativePath != QLatin1String("EOS_R5") || file.size != 0) listed << file.relativePath;
  EXPECT_EQ(listed, cameraFiles) << listed.join(u' ').toStdString();

  const auto entry = entryFor(inserted, project, true);
  ASSERT_TRUE(f.controller.enqueue(inserted, entry)) << f.parts.imports.lastEnqueueProblems().join(u'\n').toStdString();
  ASSERT_TRUE(f.settle());
  const ImportJob job = f.jobOf(entry.id);
  EXPECT_TRUE(job.failedFiles.isEmpty()) << job.failedFiles.join(u'\n').toStdString();
  EXPECT_TRUE(job.formatable);
  QMap<QString, QByteArray> expected;
  for (const QString& relative : cameraFiles) expected.insert(QFileInfo(relative).fileName(), contentOf(relative));
  EXPECT_EQ(copiesOn(f.workRoot), expected);
  EXPECT_EQ(copiesOn(f.backupRoot), expected);

  // What the disks hold of the card as it is now, from its bytes as read from it.
  CardChoices choices;
  choices.project = project;
  choices.camera = QStringLiteral("FX6");
  const QList<Destination> disks{{QStringLiteral("UUID-TRAVAIL"), f.workRoot},
                                 {QStringLiteral("UUID-SAUVEGARDE"), f.backupRoot}};
  const auto leftToCopy = [&](const DetectedCard& c, bool read) {
    const std::optional<IngestPlan> plan = plannerServices(f.parts, f.asked).computePlan(c, true, choices);
    const std::shared_ptr<CardFileHashes> hashes = c.hashes;
    const IngestPlanner::CardHash cardHash = [hashes, read](const CardFile& file) {
      return read ? hashes->read(file) : hashes->known(file);
    };
    return toCopy(IngestPlanner::applyKnown(*plan, f.db()->knownCopies().value(project), disks, true, cardHash));
  };

  // Put back: the same card, and saved, once its files are read again.
  ASSERT_TRUE(card.unmount());
  ASSERT_TRUE(card.mount());
  const std::optional<VolumeIdentity> again = identified();
  ASSERT_TRUE(again);
  EXPECT_EQ(again->uuid, uuid);
  const DetectedCard back = detect(card.point());
  EXPECT_EQ(leftToCopy(back, true), QStringList());

  // The system forgets the card's files and numbers them anew when it reads them back: nothing changed on the card,
  // so nothing is to be read again, and the card stays saved meanwhile.
  struct stat before {};
  ::stat(QFile::encodeName(card.point() + QStringLiteral("/DCIM/100GOPRO/GX010003.MP4")).constData(), &before);
  ::sync();
  QFile drop(QStringLiteral("/proc/sys/vm/drop_caches"));
  // A container may keep /proc/sys read-only: the files are then only as the card first numbered them.
  if (!drop.open(QIODevice::WriteOnly) || drop.write("2") != 1)
    std::fprintf(stderr, "the system's cache cannot be emptied here: the card's files keep their numbers\n");
  drop.close();
  struct stat after {};
  ::stat(QFile::encodeName(card.point() + QStringLiteral("/DCIM/100GOPRO/GX010003.MP4")).constData(), &after);
  if (after.st_ino == before.st_ino) std::fprintf(stderr, "%s kept the file's number this time\n", format.name);
  EXPECT_EQ(back.hashes->forgetChanged(), 0);
  EXPECT_EQ(leftToCopy(back, false), QStringList());

  // A clip rewritten on the card while it is plugged in, with the date its camera gives it.
  const QString rewritten = QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4");
  {
    QFile clip(card.point() + u'/' + rewritten);
    ASSERT_TRUE(clip.open(QIODevice::ReadWrite));
    ASSERT_EQ(clip.write(contentOf(QStringLiteral("autre prise"))), 70000);
  }
  ASSERT_TRUE(
      FileIO::setModificationDate(card.point() + u'/' + rewritten, QDateTime::currentDateTimeUtc().addSecs(3600)));
  EXPECT_EQ(back.hashes->forgetChanged(), 1);
  EXPECT_EQ(leftToCopy(back, true), QStringList{rewritten});

  // And once the card is put back again.
  ASSERT_TRUE(card.unmount());
  ASSERT_TRUE(card.mount());
  EXPECT_EQ(leftToCopy(detect(card.point()), true), QStringList{rewritten});
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, FuseCards,
    ::testing::Values(
        Format{"exFAT", QStringLiteral("mkfs.exfat"), {QStringLiteral("-n")}, QStringLiteral("mount.exfat-fuse"), {}},
        Format{"FAT32",
               QStringLiteral("mkfs.vfat"),
               {QStringLiteral("-F"), QStringLiteral("32"), QStringLiteral("-n")},
               QStringLiteral("fusefat"),
               {QStringLiteral("-o"), QStringLiteral("rw+")}}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

}  // namespace
