#include "app/disks/disk_checks.h"

#include "app/disks/disk_scans.h"
#include "app/disks/tests/disks_fixture.h"
#include "app/state/error_log.h"
#include "core/copy/xxh64.h"
#include "core/database/database_connection.h"
#include "core/database/disk_check_files.h"
#include "core/ingest/copy_progress.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/media_probe.h"
#include "core/ingest/project_name.h"
#include "platform/fake_volume_source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <atomic>

using vantel::test::makeTempDir;
using vantel::test::waitUntil;
using vantel::test::writeFile;

namespace {

class PlainProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

QByteArray content(int n) {
  QByteArray b(200'000, Qt::Uninitialized);
  for (int i = 0; i < b.size(); ++i) b[i] = char((i * 31 + n * 7) & 0xff);
  return b;
}

class DiskChecksTest : public ::testing::Test {
 protected:
  // A disk of 25 clips, read into the library the way the application does.
  VolumeIdentity archive(const QString& name, const QString& uuid) {
    const QString root = makeTempDir(QStringLiteral("Volumes")) + QLatin1Char('/') + name;
    for (int i = 0; i < 25; ++i)
      EXPECT_TRUE(
          writeFile(root + QStringLiteral("/P-Mariage/2-RUSHS/C%1.MP4").arg(i, 4, 10, QLatin1Char('0')), content(i)));
    VolumeIdentity v = host.addDisk(root, uuid);
    DiskScans scans(host.inputs(), [] { return std::make_unique<PlainProbe>(); });
    scans.startScan(v);
    EXPECT_TRUE(waitUntil([&] { return scans.scans().isEmpty(); }));
    settle();
    return v;
  }

  bool check(DiskChecks& checks, const VolumeIdentity& v) {
    checks.verifyDisk(v);
    return waitUntil([&] { return !checks.isRunning(v.uuid); });
  }

  // What an import of project P-Mariage recorded: each target verified on the disks, with the digest of `bytes`.
  void recordImport(const QList<std::pair<QString, QByteArray>>& files, const QStringList& disks) {
    QList<CopyResult> results;
    QList<PlannedCopy> copies;
    QMap<QString, bool> verified;
    for (const QString& d : disks) verified.insert(d, true);
    for (const auto& [target, bytes] : files) {
      XXH64Hasher hasher;
      hasher.update(bytes);
      const PlannedCopy copy{CardFile{QStringLiteral("/media/card/") + target, target, bytes.size(),
                                      QDateTime::currentDateTimeUtc(), MediaKinds::kindForPath(target)},
                             target};
      copies.append(copy);
      results.append(CopyResult(copy, hasher.finalize(), verified));
    }
    const IngestPlan plan{
        *ProjectName::existingFolder(QStringLiteral("P-Mariage")), QStringLiteral("FX6"), copies, {}, 0, {}};
    const QDateTime at = QDateTime::currentDateTimeUtc();
    host.db()->recordIngest(plan, results, int(disks.size()), IngestRecord::Status::complete, QStringLiteral("A001"),
                            at, at, Destination{disks.first(), QStringLiteral("/media/x")}, std::nullopt);
  }

  QStringList titles() const {
    QStringList out;
    for (const Notifier::Notification& n : host.notices) out << n.title + QStringLiteral(" | ") + n.body;
    return out;
  }

  DisksRecorder host;
};

}  // namespace

// The first check stores the fingerprints and passes; the second finds a flipped byte and a file that cannot be
// read, tells both and logs them, damaged first.
TEST_F(DiskChecksTest, FirstCheckPassesThenAFlippedByteAndAnUnreadableFileAreFound) {
  const VolumeIdentity v = archive(QStringLiteral("ARCHIVE"), QStringLiteral("UUID-ARCH"));
  DiskChecks checks(host.inputs());
  QList<std::pair<int, int>> steps;
  QObject::connect(&checks, &DiskChecks::diskChecksChanged, [&] {
    const DiskCheckState s = checks.diskChecks().value(v.uuid);
    if (!s.report && (steps.isEmpty() || steps.last() != std::make_pair(s.done, s.total)))
      steps.append({s.done, s.total});
  });

  checks.verifyDisk(v);
  EXPECT_TRUE(checks.isRunning(v.uuid));
  checks.verifyDisk(v);  // running: nothing new
  ASSERT_TRUE(waitUntil([&] { return !checks.isRunning(v.uuid); }));
  settle();
  const DiskCheckState first = checks.diskChecks().value(v.uuid);
  ASSERT_TRUE(first.report && first.finished);
  EXPECT_TRUE(first.report->ok());
  EXPECT_EQ(first.report->firstTime, 25);
  // Every tenth file and the last.
  EXPECT_EQ(steps, (QList<std::pair<int, int>>{{0, 0}, {0, 25}, {10, 25}, {20, 25}, {25, 25}}));
  EXPECT_EQ(titles(), QStringList{"✅ ARCHIVE vérifié | 25 fichiers relus, aucun problème."});
  EXPECT_EQ(host.notices.first().sound, QStringLiteral("Glass"));
  ASSERT_TRUE(host.settings().diskChecked.contains(v.uuid));
  const QDateTime firstChecked = host.settings().diskChecked.value(v.uuid);

  QFile flipped(*v.rootPath + QStringLiteral("/P-Mariage/2-RUSHS/C0003.MP4"));
  ASSERT_TRUE(flipped.open(QIODevice::ReadWrite));
  flipped.seek(100'000);
  const char byte = flipped.read(1)[0];
  flipped.seek(100'000);
  flipped.write(QByteArray(1, char(byte ^ 0x20)));
  flipped.close();
  // Unreadable, whoever runs the test: a folder where the file was.
  const QString unreadable = *v.rootPath + QStringLiteral("/P-Mariage/2-RUSHS/C0007.MP4");
  ASSERT_TRUE(QFile::remove(unreadable));
  ASSERT_TRUE(QDir().mkpath(unreadable));

  host.notices.clear();
  ASSERT_TRUE(check(checks, v));
  settle();
  const DiskCheckState second = checks.diskChecks().value(v.uuid);
  ASSERT_TRUE(second.report);
  EXPECT_EQ(second.report->damaged, QStringList{"P-Mariage/2-RUSHS/C0003.MP4"});
  EXPECT_EQ(second.report->unreadable, QStringList{"P-Mariage/2-RUSHS/C0007.MP4"});
  EXPECT_EQ(titles(),
            QStringList{"⚠️ ARCHIVE : fichiers abîmés | 2 fichier(s) à récupérer depuis une autre copie."});
  const QByteArray log = vantel::test::readFile(ErrorLog::path());
  const qsizetype damaged = log.indexOf("Vérification ARCHIVE : P-Mariage/2-RUSHS/C0003.MP4\n");
  const qsizetype refused = log.indexOf("Vérification ARCHIVE : P-Mariage/2-RUSHS/C0007.MP4\n");
  EXPECT_GE(damaged, 0);
  EXPECT_GT(refused, damaged);
  EXPECT_GE(host.settings().diskChecked.value(v.uuid), firstChecked);
}

// A disk pulled out in the middle of its check, and a library that cannot list the files: the record says what
// was read and what was not, no success is told, and the disk's check date stays where it was.
TEST_F(DiskChecksTest, AnUnpluggedDiskOrAFailingLibraryNeverCountsAsChecked) {
  const VolumeIdentity v = archive(QStringLiteral("T7"), QStringLiteral("UUID-T7"));
  const QDateTime before = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
  host.settings_.diskChecked.insert(v.uuid, before);

  std::atomic<int> stored{0};
  DiskChecks checks(host.inputs(), [&](const std::shared_ptr<AppDatabase>& db, const QString& uuid) {
    DiskVerifier::Library library = DiskCheckFiles::of(db, uuid);
    auto store = library.storeHash;
    library.storeHash = [&, store, root = *v.rootPath](qint64 id, const QString& hash) {
      store(id, hash);
      if (++stored == 12) {
        ASSERT_TRUE(QDir().rename(root, root + QStringLiteral("-debranche")));  // the cable
        QMetaObject::invokeMethod(qApp, [&] { host.unplug(v.uuid); });          // seen by the system
      }
    };
    return library;
  });
  ASSERT_TRUE(check(checks, v));
  settle();
  const DiskCheckState s = checks.diskChecks().value(v.uuid);
  ASSERT_TRUE(s.report && s.finished);
  EXPECT_EQ(s.report->state, DiskVerifier::Report::State::diskLost);
  EXPECT_EQ(s.report->checked, 12);
  EXPECT_TRUE(s.report->missing.isEmpty());
  EXPECT_FALSE(s.report->ok());
  EXPECT_EQ(titles(),
            QStringList{
                "⚠️ T7 : vérification incomplète | 12 fichiers relus sur 25, 13 non vérifiés : le disque a "
                "été débranché."});
  EXPECT_EQ(host.settings().diskChecked.value(v.uuid), before);
  // Its panel went with the disk: the window says it.
  EXPECT_EQ(host.reports, QStringList{"T7 : vérification incomplète. 12 fichiers relus sur 25, 13 non vérifiés : le "
                                      "disque a été débranché."});

  // The library cannot list the disk's files.
  ASSERT_TRUE(QDir().rename(*v.rootPath + QStringLiteral("-debranche"), *v.rootPath));
  host.addDisk(*v.rootPath, v.uuid);
  host.notices.clear();
  host.reports.clear();
  DiskChecks failing(host.inputs(), [](const std::shared_ptr<AppDatabase>&, const QString&) {
    DiskVerifier::Library library;
    library.presentFiles = []() -> QList<DiskVerifier::Entry> {
      throw VantelError(QStringLiteral("base verrouillée"));
    };
    library.storeHash = [](qint64, const QString&) {};
    return library;
  });
  ASSERT_TRUE(check(failing, v));
  settle();
  EXPECT_EQ(failing.diskChecks().value(v.uuid).report->state, DiskVerifier::Report::State::failed);
  EXPECT_EQ(titles(),
            QStringList{
                "⚠️ T7 : vérification incomplète | Aucun fichier relu : la bibliothèque n'a pas répondu "
                "(base verrouillée)."});
  EXPECT_EQ(host.settings().diskChecked.value(v.uuid), before);
  EXPECT_TRUE(host.reports.isEmpty()) << "the disk's panel shows it";

  // Without a library, or without a mount folder, nothing starts.
  VolumeIdentity away = v;
  away.rootPath.reset();
  failing.verifyDisk(away);
  EXPECT_TRUE(failing.diskChecks().value(v.uuid).report.has_value());
  host.db_.reset();
  DiskChecks none(host.inputs());
  none.verifyDisk(v);
  EXPECT_TRUE(none.diskChecks().isEmpty());
}

// Sidecars and thumbnails are copied and recorded by the import but not indexed by it: a later scan finds them
// without a digest, or never lists them. Each is still checked against the digest the import took from the card,
// so a changed file is found at the first check instead of having its new bytes stored as the reference.
TEST_F(DiskChecksTest, FilesAnImportRecordedAreCheckedAgainstItsDigests) {
  const QString sidecar = QStringLiteral("2-RUSHS/C0001M01.XML");
  const QByteArray card = "<xml>carte</xml>";
  const VolumeIdentity v = [&] {
    const QString root = makeTempDir(QStringLiteral("Volumes")) + QStringLiteral("/ARCHIVE");
    EXPECT_TRUE(writeFile(root + QStringLiteral("/PROJETS/P-Mariage/") + sidecar, "<xml>changé</xml>"));
    for (int i = 0; i < 3; ++i)
      EXPECT_TRUE(writeFile(root + QStringLiteral("/PROJETS/P-Mariage/2-RUSHS/C%1.MP4").arg(i, 4, 10, QLatin1Char('0')),
                            content(i)));
    VolumeIdentity disk = host.addDisk(root, QStringLiteral("UUID-ARCH"));
    DiskScans scans(host.inputs(), [] { return std::make_unique<PlainProbe>(); });
    scans.startScan(disk);
    EXPECT_TRUE(waitUntil([&] { return scans.scans().isEmpty(); }));
    settle();
    return disk;
  }();
  // Written after the scan: the library has no row for them.
  const QString prefix = *v.rootPath + QStringLiteral("/PROJETS/P-Mariage/");
  ASSERT_TRUE(writeFile(prefix + QStringLiteral("2-RUSHS/THMBNL/C0001.JPG"), "abîmée"));
  ASSERT_TRUE(writeFile(prefix + QStringLiteral("2-RUSHS/THMBNL/C0002.JPG"), "intacte"));
  recordImport({{sidecar, card},
                {QStringLiteral("2-RUSHS/THMBNL/C0001.JPG"), "vignette"},
                {QStringLiteral("2-RUSHS/THMBNL/C0002.JPG"), "intacte"},
                {QStringLiteral("2-RUSHS/C0000.MP4"), content(0)},
                {QStringLiteral("2-RUSHS/C0001.MP4"), content(1)}},
               {v.uuid, QStringLiteral("UUID-B")});

  DiskChecks checks(host.inputs());
  ASSERT_TRUE(check(checks, v));
  settle();
  const DiskCheckState s = checks.diskChecks().value(v.uuid);
  ASSERT_TRUE(s.report);
  QStringList damaged = s.report->damaged;
  damaged.sort();
  EXPECT_EQ(damaged,
            QStringList({"PROJETS/P-Mariage/2-RUSHS/C0001M01.XML", "PROJETS/P-Mariage/2-RUSHS/THMBNL/C0001.JPG"}));
  EXPECT_FALSE(s.report->ok());
  EXPECT_EQ(s.report->checked, 6);    // three clips, the sidecar and both thumbnails
  EXPECT_EQ(s.report->firstTime, 1);  // the clip no import recorded
  EXPECT_TRUE(s.report->missing.isEmpty());

  // A recorded clip that a scan found gone is named missing once, at its place, with the disk its import also
  // verified it on; it is not read again as an extra.
  ASSERT_TRUE(QFile::remove(prefix + QStringLiteral("2-RUSHS/C0001.MP4")));
  host.db()->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE file SET missing = 1 WHERE relativePath = ?")
        .bind(QStringLiteral("PROJETS/P-Mariage/2-RUSHS/C0001.MP4"))
        .run();
  });
  ASSERT_TRUE(check(checks, v));
  settle();
  const DiskCheckState again = checks.diskChecks().value(v.uuid);
  ASSERT_TRUE(again.report);
  EXPECT_EQ(again.report->missing, QStringList{"PROJETS/P-Mariage/2-RUSHS/C0001.MP4"});
  EXPECT_EQ(again.report->missingCopies, QStringList{"UUID-B"});
  EXPECT_EQ(again.report->checked, 5);
  EXPECT_EQ(again.report->total, 6);
}

// The advice names the disks that hold a sound copy of the damaged files, never the damaged disk itself.
TEST_F(DiskChecksTest, TheAdviceNamesTheOtherDisksThatHoldASoundCopy) {
  const VolumeIdentity archive = this->archive(QStringLiteral("ARCHIVE"), QStringLiteral("UUID-ARCH"));
  const VolumeIdentity backup = this->archive(QStringLiteral("Sauvegarde B"), QStringLiteral("UUID-B"));
  this->archive(QStringLiteral("Autre"), QStringLiteral("UUID-O"));  // never checked: no digest known there
  recordImport({{QStringLiteral("2-RUSHS/C0003.MP4"), content(3)}}, {archive.uuid, QStringLiteral("UUID-T")});
  DiskChecks checks(host.inputs());
  ASSERT_TRUE(check(checks, backup));  // stores the backup's digests
  QFile flipped(*archive.rootPath + QStringLiteral("/P-Mariage/2-RUSHS/C0003.MP4"));
  ASSERT_TRUE(flipped.open(QIODevice::ReadWrite));
  flipped.seek(10);
  flipped.write("x");
  flipped.close();
  ASSERT_TRUE(check(checks, archive));
  settle();
  const DiskCheckState s = checks.diskChecks().value(archive.uuid);
  ASSERT_TRUE(s.report);
  EXPECT_EQ(s.report->damaged, QStringList{"P-Mariage/2-RUSHS/C0003.MP4"});
  // The backup by its digests, the disk the import verified it on by its identity (the library has no row for it).
  EXPECT_EQ(s.report->goodCopies, (QStringList{"Sauvegarde B", "UUID-T"}));

  // Nothing damaged: no other disk to name.
  ASSERT_TRUE(check(checks, backup));
  settle();
  EXPECT_TRUE(checks.diskChecks().value(backup.uuid).report->goodCopies.isEmpty());
}

// A disk cloned block by block, plugged in beside its original, shares its UUID: a check of either would record the
// other's bytes under that UUID (fingerprints stored, the checked date, the verdict). Neither is checked while both
// are in, the window names the disk to unplug and the last check's verdict stays; the same disk at a second path
// (a bind mount) is still checked.
TEST_F(DiskChecksTest, AClonePluggedInBesideTheDiskIsNotCheckedInItsPlace) {
  FakeVolumeSource mounts;
  VolumeSource::install(&mounts);
  struct Uninstall {
    ~Uninstall() { VolumeSource::install(nullptr); }
  } uninstall;
  auto plug = [&](const VolumeIdentity& v, const char* device) {
    VolumeInfo info;
    info.mountPoint = *v.rootPath;
    info.source = QString::fromUtf8(device);
    info.uuid = v.uuid;
    info.label = v.name;
    mounts.mount(info);
  };
  const VolumeIdentity original = archive(QStringLiteral("ARCHIVE"), QStringLiteral("UUID-ARCH"));
  plug(original, "/dev/sdb1");
  const QString cloneRoot = makeTempDir(QStringLiteral("Volumes")) + QStringLiteral("/ARCHIVE");
  ASSERT_TRUE(QDir().mkpath(cloneRoot + QStringLiteral("/P-Mariage/2-RUSHS")));
  for (int i = 0; i < 25; ++i)  // its bytes differ from the original's
    ASSERT_TRUE(writeFile(cloneRoot + QStringLiteral("/P-Mariage/2-RUSHS/C%1.MP4").arg(i, 4, 10, QLatin1Char('0')),
                          content(99)));
  const VolumeIdentity clone = host.addDisk(cloneRoot, original.uuid);
  plug(clone, "/dev/sdc1");
  // Both disks are named ARCHIVE: each is told by where it is plugged.
  auto refused = [](const QString& own, const QString& other) {
    return "ARCHIVE n'est pas vérifié : les disques branchés en " + own + " et " + other +
           " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que la vérification "
           "porte sur le bon disque.";
  };
  auto storedHashes = [&] {
    int n = 0;
    for (const DiskVerifier::Entry& e : DiskCheckFiles::of(host.db(), original.uuid).presentFiles())
      n += e.xxh64 ? 1 : 0;
    return n;
  };
  DiskChecks checks(host.inputs());
  for (const VolumeIdentity& v : {clone, original}) ASSERT_TRUE(check(checks, v));
  settle();
  EXPECT_EQ(host.reports.join('\n').toStdString(),
            QStringList({refused(cloneRoot, *original.rootPath), refused(*original.rootPath, cloneRoot)})
                .join('\n')
                .toStdString());
  EXPECT_FALSE(checks.diskChecks().contains(original.uuid));
  EXPECT_TRUE(host.notices.isEmpty());
  EXPECT_FALSE(host.settings().diskChecked.contains(original.uuid));
  EXPECT_EQ(storedHashes(), 0);

  mounts.unmount(cloneRoot);
  host.unplug(original.uuid);
  const VolumeIdentity bound = host.addDisk(*original.rootPath, original.uuid);
  VolumeInfo second;
  second.mountPoint = makeTempDir(QStringLiteral("lie")) + QStringLiteral("/ARCHIVE");
  second.source = QStringLiteral("/dev/sdb1");
  second.uuid = original.uuid;
  mounts.mount(second);
  ASSERT_TRUE(check(checks, bound));
  settle();
  const DiskCheckState passed = checks.diskChecks().value(original.uuid);
  ASSERT_TRUE(passed.report);
  EXPECT_TRUE(passed.report->ok());
  EXPECT_EQ(passed.report->firstTime, 25);
  EXPECT_EQ(storedHashes(), 25);
  ASSERT_TRUE(host.settings().diskChecked.contains(original.uuid));
  const QDateTime checkedAt = host.settings().diskChecked.value(original.uuid);

  plug(clone, "/dev/sdc1");
  ASSERT_TRUE(check(checks, bound));
  settle();
  EXPECT_EQ(host.reports.size(), 3);
  EXPECT_EQ(host.reports.last().toStdString(), refused(*original.rootPath, cloneRoot).toStdString());
  const DiskCheckState kept = checks.diskChecks().value(original.uuid);
  EXPECT_EQ(kept.report, passed.report);
  EXPECT_EQ(kept.finished, passed.finished);
  EXPECT_EQ(host.settings().diskChecked.value(original.uuid), checkedAt);
  EXPECT_EQ(host.notices.size(), 1);
}

// Two disks both named « SAUVEGARDE »: what a check says names the disk it read with the beginning of its UUID.
TEST_F(DiskChecksTest, OfTwoDisksOfOneNameTheCheckedOneIsNamedApart) {
  const VolumeIdentity first = archive(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a91c0-1111"));
  archive(QStringLiteral("SAUVEGARDE"), QStringLiteral("77d0e5b2-2222"));
  DiskChecks checks(host.inputs());
  ASSERT_TRUE(check(checks, first));
  settle();
  EXPECT_EQ(titles(), QStringList{"✅ SAUVEGARDE · 3f2a vérifié | 25 fichiers relus, aucun problème."});
}
