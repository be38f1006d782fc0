#include "app/disks/disk_scans.h"

#include "app/disks/tests/disks_fixture.h"
#include "app/state/error_log.h"
#include "core/database/database_scan_library.h"
#include "core/ingest/media_probe.h"
#include "platform/async.h"
#include "platform/fake_volume_source.h"
#include "platform/shared_pool.h"
#include "tests/support/faulty_card.h"

#include <QDir>
#include <QFile>
#include <QThreadPool>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>

using vantel::test::makeTempDir;
using vantel::test::waitUntil;
using vantel::test::writeFile;

namespace {

// Folders of the disks whose probing is held back until a test lets it go; what it gives for a file is fixed.
struct Gates {
  std::mutex m;
  std::condition_variable cv;
  QStringList closed;   // path prefixes held
  QStringList reached;  // the held prefixes a probe is waiting at

  void close(const QString& prefix) {
    std::lock_guard lock(m);
    closed.append(prefix);
  }
  void open(const QString& prefix) {
    {
      std::lock_guard lock(m);
      closed.removeAll(prefix);
    }
    cv.notify_all();
  }
  // Under the lock: a probe on the scan thread may be reading the list at the same moment.
  void openAll() {
    {
      std::lock_guard lock(m);
      closed.clear();
    }
    cv.notify_all();
  }
  bool waitingAt(const QString& prefix) {
    std::lock_guard lock(m);
    return reached.contains(prefix);
  }
  void pass(const QString& path) {
    std::unique_lock lock(m);
    auto held = [&]() -> std::optional<QString> {
      for (const QString& p : std::as_const(closed))
        if (path.startsWith(p)) return p;
      return std::nullopt;
    };
    while (const auto p = held()) {
      if (!reached.contains(*p)) reached.append(*p);
      cv.wait(lock);
    }
  }
};

class GatedProbe : public MediaProbe {
 public:
  explicit GatedProbe(std::shared_ptr<Gates> gates) : gates_(std::move(gates)) {}
  MediaInfo probe(const QString& path) const override {
    gates_->pass(path);
    MediaInfo info;
    info.cameraModel = QStringLiteral("SONY ILCE-7M5");
    info.codec = QStringLiteral("h264");
    return info;
  }

 private:
  std::shared_ptr<Gates> gates_;
};

struct Row {
  qint64 id = 0;
  bool missing = false;
  bool probed = false;
};

class DiskScansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mountRoot = makeTempDir(QStringLiteral("Volumes"));
    ErrorLog::path();
  }
  void TearDown() override {
    gates->openAll();
    // The scans stop at their next folder; the fixture's disks and library must outlive them.
    scans.reset();
    settle();
  }

  std::unique_ptr<DiskScans> makeScans() {
    auto s = std::make_unique<DiskScans>(host.inputs(), [g = gates] { return std::make_unique<GatedProbe>(g); });
    QObject::connect(s.get(), &DiskScans::scanSucceeded, [this](const QString& uuid) { succeeded.append(uuid); });
    QObject::connect(s.get(), &DiskScans::scansChanged, [this, raw = s.get()] {
      for (const ScanState& st : raw->scans()) {
        if (!st.folder.isEmpty() && (folders[st.uuid].isEmpty() || folders[st.uuid].last() != st.folder))
          folders[st.uuid].append(st.folder);
        if (phases[st.uuid].isEmpty() || phases[st.uuid].last() != st.phase) phases[st.uuid].append(st.phase);
      }
    });
    return s;
  }

  // A disk with media in three top-level folders and a file that is not media.
  VolumeIdentity disk(const QString& name, const QString& uuid) {
    const QString root = mountRoot + QLatin1Char('/') + name;
    for (const char* f : {"A-RUSHS/C0001.MP4", "A-RUSHS/C0002.MOV", "B-PHOTOS/IMG_0001.JPG", "C-SONS/ZOOM0001.WAV"})
      add(root, QString::fromUtf8(f));
    writeFile(root + QStringLiteral("/B-PHOTOS/notes.txt"), "pas un média");
    return host.addDisk(root, uuid);
  }
  static void add(const QString& root, const QString& path) {
    ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, QByteArray(100, 'x') + path.toUtf8()));
    // Each file its own date: a moved file is known again by its size and date.
    static qint64 next = 1'700'000'000;
    const qint64 at = next += 60;
    const timespec times[2] = {{at, 0}, {at, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + QLatin1Char('/') + path).constData(), times, 0), 0);
  }

  std::map<QString, Row> rows(const QString& uuid) {
    return host.db()->queue().read([&](DatabaseConnection& c) {
      std::map<QString, Row> out;
      Query q = c.prepare("SELECT id, relativePath, missing, probed FROM file WHERE volumeUUID = ?");
      q.bind(uuid);
      while (q.step()) out[q.text(1)] = {q.int64(0), q.int64(2) != 0, q.int64(3) != 0};
      return out;
    });
  }
  QStringList keywords(qint64 id) {
    return host.db()->queue().read([&](DatabaseConnection& c) {
      QStringList out;
      Query q =
          c.prepare("SELECT k.text FROM fileKeyword fk JOIN keyword k ON k.id = fk.keywordID WHERE fk.fileID = ?");
      q.bind(id);
      while (q.step()) out.append(q.text(0));
      return out;
    });
  }
  std::optional<QString> resumePoint(const QString& uuid) { return DatabaseScanLibrary(host.db()).resumePoint(uuid); }

  bool waitFor(const std::function<bool()>& condition) { return waitUntil(condition, 60000); }

  QString mountRoot;
  DisksRecorder host;
  std::shared_ptr<Gates> gates = std::make_shared<Gates>();
  std::unique_ptr<DiskScans> scans;
  QStringList succeeded;
  QMap<QString, QStringList> folders;
  QMap<QString, QStringList> phases;
};

}  // namespace

// Three disks read at once, a fourth waiting for a place; an eject stops its disk's scan without a word and lets
// the waiting disk in; each disk goes through the quick pass, then the full one.
TEST_F(DiskScansTest, ThreeAtOnceAFourthWaitsAndAnEjectCancelsSilently) {
  const VolumeIdentity a = disk(QStringLiteral("RUSHS_A"), QStringLiteral("UUID-A"));
  const VolumeIdentity b = disk(QStringLiteral("RUSHS_B"), QStringLiteral("UUID-B"));
  const VolumeIdentity c = disk(QStringLiteral("RUSHS_C"), QStringLiteral("UUID-C"));
  const VolumeIdentity d = disk(QStringLiteral("RUSHS_D"), QStringLiteral("UUID-D"));
  for (const VolumeIdentity& v : {a, b, c, d}) gates->close(*v.rootPath + QLatin1Char('/'));
  scans = makeScans();

  for (const VolumeIdentity& v : {a, b, c}) scans->startScan(v);
  scans->startScan(a);  // already being scanned: nothing
  EXPECT_EQ(scans->scans().size(), 3);
  scans->startScan(d);
  scans->startScan(d);
  ASSERT_EQ(scans->queuedScans().size(), 1);
  EXPECT_EQ(scans->queuedScans().first().uuid, d.uuid);

  // Every quick pass ends; the full passes wait at the probe.
  ASSERT_TRUE(waitFor([&] {
    for (const VolumeIdentity& v : {a, b, c})
      if (!gates->waitingAt(*v.rootPath + QLatin1Char('/'))) return false;
    return true;
  }));
  ASSERT_TRUE(waitFor([&] { return scans->scans().value(a.uuid).phase == QStringLiteral("Métadonnées"); }))
      << phases[a.uuid].join(", ").toStdString() << " / " << scans->scans().value(a.uuid).phase.toStdString();
  EXPECT_TRUE(scans->scans().value(a.uuid).quickDone);
  EXPECT_EQ(scans->scans().value(a.uuid).thumbsTotal, 4);
  for (const auto& [path, row] : rows(a.uuid)) EXPECT_FALSE(row.probed) << path.toStdString();
  EXPECT_EQ(rows(a.uuid).size(), 4u);
  EXPECT_TRUE(scans->isScanning(c.uuid));

  // C is ejected: its scan stops, D takes its place.
  host.ejecting_.insert(c.uuid);
  scans->cancelScan(c.uuid);
  gates->open(*c.rootPath + QLatin1Char('/'));
  ASSERT_TRUE(waitFor([&] { return scans->isScanning(d.uuid); }));
  EXPECT_FALSE(scans->isScanning(c.uuid));
  EXPECT_TRUE(scans->queuedScans().isEmpty());
  scans->startScan(c);  // being ejected: nothing
  EXPECT_FALSE(scans->isScanning(c.uuid));

  for (const VolumeIdentity& v : {a, b, d}) gates->open(*v.rootPath + QLatin1Char('/'));
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_EQ(QSet<QString>(succeeded.begin(), succeeded.end()), (QSet<QString>{a.uuid, b.uuid, d.uuid}));
  EXPECT_TRUE(host.reports.isEmpty()) << host.reports.join(u'\n').toStdString();
  EXPECT_TRUE(host.notices.isEmpty());  // every scan was short
  for (const VolumeIdentity& v : {a, b, d}) {
    EXPECT_EQ(phases[v.uuid], (QStringList{"Passage rapide", "Métadonnées"})) << v.uuid.toStdString();
    const auto r = rows(v.uuid);
    EXPECT_EQ(r.size(), 4u);
    for (const auto& [path, row] : r) EXPECT_TRUE(row.probed && !row.missing) << path.toStdString();
  }
}

// Each scan holds a thread of the shared pool until it ends: on a computer of two processors the three run at once,
// and other work still gets a thread meanwhile.
TEST_F(DiskScansTest, OnATwoProcessorComputerThreeScansRunAndOtherWorkStillGetsAThread) {
  QThreadPool& shared = *QThreadPool::globalInstance();
  struct Restore {
    QThreadPool& pool;
    int was;
    ~Restore() { pool.setMaxThreadCount(was); }
  } restore{shared, shared.maxThreadCount()};
  SharedPool::size(2);

  const QList<VolumeIdentity> disks{disk(QStringLiteral("RUSHS_A"), QStringLiteral("UUID-A")),
                                    disk(QStringLiteral("RUSHS_B"), QStringLiteral("UUID-B")),
                                    disk(QStringLiteral("RUSHS_C"), QStringLiteral("UUID-C"))};
  for (const VolumeIdentity& v : disks) gates->close(*v.rootPath + QLatin1Char('/'));
  scans = makeScans();
  for (const VolumeIdentity& v : disks) scans->startScan(v);
  EXPECT_TRUE(waitFor([&] {
    return std::all_of(disks.begin(), disks.end(),
                       [&](const VolumeIdentity& v) { return gates->waitingAt(*v.rootPath + QLatin1Char('/')); });
  })) << "not every scan started";
  QObject context;
  bool ran = false;
  Async::run(
      &context, [] { return true; }, [&](bool r) { ran = r; });
  EXPECT_TRUE(waitFor([&] { return ran; })) << "other work waited behind the scans";

  for (const VolumeIdentity& v : disks) gates->open(*v.rootPath + QLatin1Char('/'));
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_EQ(succeeded.size(), 3);
}

// The application quits in the middle of a full pass; at the next start the scan goes on after the last finished
// folder. Moved and renamed files keep their rows.
TEST_F(DiskScansTest, AScanStoppedMidwayResumesAfterTheLastFolderAndRelinksMovedFiles) {
  const VolumeIdentity e = disk(QStringLiteral("ARCHIVE_E"), QStringLiteral("UUID-E"));
  // The folder being probed when the stop comes is finished: the next scan goes on after it.
  gates->close(*e.rootPath + QStringLiteral("/B-PHOTOS/"));
  scans = makeScans();
  scans->startScan(e);
  ASSERT_TRUE(waitFor([&] { return gates->waitingAt(*e.rootPath + QStringLiteral("/B-PHOTOS/")); }));
  scans.reset();  // quitting
  gates->open(*e.rootPath + QStringLiteral("/B-PHOTOS/"));
  settle();
  EXPECT_TRUE(succeeded.isEmpty());
  EXPECT_EQ(resumePoint(e.uuid), QStringLiteral("B-PHOTOS"));
  EXPECT_TRUE(host.reports.isEmpty());

  folders.clear();
  scans = makeScans();
  scans->startScan(e);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_EQ(succeeded, QStringList{e.uuid});
  // The quick pass took up where the stopped one was; the full pass then read every folder.
  ASSERT_FALSE(folders[e.uuid].isEmpty());
  EXPECT_TRUE(folders[e.uuid].first().startsWith(QStringLiteral("C-SONS"))) << folders[e.uuid].join(", ").toStdString();
  EXPECT_FALSE(resumePoint(e.uuid));
  const auto before = rows(e.uuid);
  ASSERT_EQ(before.size(), 4u);
  for (const auto& [path, row] : before) EXPECT_TRUE(row.probed && !row.missing) << path.toStdString();

  // Moved to another folder and renamed: the same file, found again with what the user wrote about it.
  host.db()->addKeywords({QStringLiteral("mariée")}, {before.at(QStringLiteral("A-RUSHS/C0001.MP4")).id});
  ASSERT_TRUE(QDir().mkpath(*e.rootPath + QStringLiteral("/D-MONTAGE")));
  ASSERT_TRUE(QDir().rename(*e.rootPath + QStringLiteral("/A-RUSHS/C0001.MP4"),
                            *e.rootPath + QStringLiteral("/D-MONTAGE/Plan large.MP4")));
  scans->startScan(e);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  const auto after = rows(e.uuid);
  ASSERT_EQ(after.count(QStringLiteral("D-MONTAGE/Plan large.MP4")), 1u);
  EXPECT_EQ(keywords(after.at(QStringLiteral("D-MONTAGE/Plan large.MP4")).id), QStringList{QStringLiteral("mariée")});
  EXPECT_FALSE(after.at(QStringLiteral("D-MONTAGE/Plan large.MP4")).missing);
  EXPECT_EQ(after.count(QStringLiteral("A-RUSHS/C0001.MP4")), 0u);
}

// A folder that can no longer be listed in the middle of a scan says nothing about its files: they stay.
TEST_F(DiskScansTest, AFolderMadeUnreadableMidScanKeepsItsRows) {
  std::unique_ptr<vantel::test::FaultyCard> card;
  QString root = mountRoot + QStringLiteral("/FAUTIF");
  auto put = [&](const QString& path) {
    if (card)
      card->addFile(path.toUtf8(), QByteArray(100, 'y') + path.toUtf8());
    else
      add(root, path);
  };
  if (vantel::test::isRoot()) {
    card = std::make_unique<vantel::test::FaultyCard>(root);
    put(QStringLiteral("A-RUSHS/C0001.MP4"));
    put(QStringLiteral("B-PHOTOS/IMG_0001.JPG"));
    put(QStringLiteral("B-PHOTOS/IMG_0002.JPG"));
    ASSERT_TRUE(card->mount());
  } else {
    put(QStringLiteral("A-RUSHS/C0001.MP4"));
    put(QStringLiteral("B-PHOTOS/IMG_0001.JPG"));
    put(QStringLiteral("B-PHOTOS/IMG_0002.JPG"));
  }
  const VolumeIdentity f = host.addDisk(root, QStringLiteral("UUID-F"));
  scans = makeScans();
  scans->startScan(f);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  ASSERT_EQ(rows(f.uuid).size(), 3u);

  // A new clip to probe holds the next full pass in its first folder while the second one breaks.
  put(QStringLiteral("A-RUSHS/C0002.MP4"));
  gates->close(root + QStringLiteral("/A-RUSHS/C0002.MP4"));
  scans->startScan(f);
  ASSERT_TRUE(waitFor([&] { return gates->waitingAt(root + QStringLiteral("/A-RUSHS/C0002.MP4")); }));
  if (card)
    card->breakListing("B-PHOTOS", 0);
  else
    ASSERT_TRUE(QFile::setPermissions(root + QStringLiteral("/B-PHOTOS"), QFileDevice::Permissions()));
  gates->open(root + QStringLiteral("/A-RUSHS/C0002.MP4"));
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();

  // And once more while it stays unreadable: still nothing forgotten.
  scans->startScan(f);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  const auto r = rows(f.uuid);
  EXPECT_EQ(r.size(), 4u);
  for (const char* kept : {"B-PHOTOS/IMG_0001.JPG", "B-PHOTOS/IMG_0002.JPG"}) {
    ASSERT_EQ(r.count(QString::fromUtf8(kept)), 1u) << kept;
    EXPECT_FALSE(r.at(QString::fromUtf8(kept)).missing) << kept;
  }
  if (!card)
    QFile::setPermissions(root + QStringLiteral("/B-PHOTOS"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A disk unplugged during its scan: the scan ends with the message that it will go on later, the next waiting disk
// still mounted starts, and a waiting disk that was unplugged is passed over.
TEST_F(DiskScansTest, AnUnpluggedDiskEndsItsScanWithAMessageAndTheLineMovesOn) {
  const VolumeIdentity a = disk(QStringLiteral("UN"), QStringLiteral("UUID-1"));
  const VolumeIdentity b = disk(QStringLiteral("DEUX"), QStringLiteral("UUID-2"));
  const VolumeIdentity c = disk(QStringLiteral("TROIS"), QStringLiteral("UUID-3"));
  const VolumeIdentity gone = disk(QStringLiteral("PARTI"), QStringLiteral("UUID-4"));
  const VolumeIdentity next = disk(QStringLiteral("SUIVANT"), QStringLiteral("UUID-5"));
  for (const VolumeIdentity& v : {a, b, c, next}) gates->close(*v.rootPath + QLatin1Char('/'));
  scans = makeScans();
  for (const VolumeIdentity& v : {a, b, c, gone, next}) scans->startScan(v);
  ASSERT_EQ(scans->queuedScans().size(), 2);
  ASSERT_TRUE(waitFor([&] { return gates->waitingAt(*a.rootPath + QLatin1Char('/')); }));

  ASSERT_TRUE(QDir(*gone.rootPath).removeRecursively());
  ASSERT_TRUE(QDir().rename(*a.rootPath, *a.rootPath + QStringLiteral("-debranche")));
  gates->open(*a.rootPath + QLatin1Char('/'));
  ASSERT_TRUE(waitFor([&] { return scans->isScanning(next.uuid); }));
  EXPECT_FALSE(scans->isScanning(gone.uuid));
  EXPECT_TRUE(scans->queuedScans().isEmpty());
  EXPECT_EQ(host.reports,
            QStringList{"Scan interrompu (UN) : il reprendra où il s'est arrêté au prochain branchement."});
  for (const auto& [path, row] : rows(a.uuid)) EXPECT_FALSE(row.missing) << path.toStdString();
  for (const VolumeIdentity& v : {b, c, next}) gates->open(*v.rootPath + QLatin1Char('/'));
}

// Of two disks both named « SAUVEGARDE », the one pulled out in the middle of its scan is named apart.
TEST_F(DiskScansTest, OfTwoDisksOfOneNameTheOnePulledOutIsNamedApart) {
  const VolumeIdentity a = disk(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a91c0-1111"));
  disk(QStringLiteral("SAUVEGARDE1"), QStringLiteral("77d0e5b2-2222"));
  host.volumes_.last().name = QStringLiteral("SAUVEGARDE");
  gates->close(*a.rootPath + QLatin1Char('/'));
  scans = makeScans();
  scans->startScan(a);
  ASSERT_TRUE(waitFor([&] { return gates->waitingAt(*a.rootPath + QLatin1Char('/')); }));
  ASSERT_TRUE(QDir().rename(*a.rootPath, *a.rootPath + QStringLiteral("-debranche")));
  host.unplug(a.uuid);
  gates->open(*a.rootPath + QLatin1Char('/'));
  ASSERT_TRUE(waitFor([&] { return !host.reports.isEmpty(); }));
  EXPECT_EQ(host.reports, QStringList{"Scan interrompu (SAUVEGARDE · 3f2a) : il reprendra où il s'est arrêté au "
                                      "prochain branchement."});
}

// A scan the library cannot record (the computer's disk full, a damaged file) says why: the disk itself is fine,
// and plugging it again changes nothing until the library is mended.
TEST_F(DiskScansTest, AScanTheLibraryCannotRecordSaysWhy) {
  const VolumeIdentity a = disk(QStringLiteral("UN"), QStringLiteral("UUID-1"));
  host.db()->queue().write([](DatabaseConnection& db) {
    db.prepare("CREATE TRIGGER refuse_file BEFORE INSERT ON file BEGIN SELECT RAISE(ABORT, 'refusé'); END").run();
  });
  scans = makeScans();
  scans->startScan(a);
  ASSERT_TRUE(waitFor([&] { return !scans->isScanning(a.uuid); }));
  EXPECT_EQ(host.reports,
            QStringList{"Scan interrompu (UN) : il reprendra où il s'est arrêté au prochain branchement. Mémoire de "
                        "l'app : une information n'a pas pu être enregistrée (lecture de UN : la base de données a "
                        "refusé l'opération (erreur SQLite 19)). La liste de l'app peut être incomplète."});
  EXPECT_TRUE(succeeded.isEmpty());
}

// Of two disks both named « SAUVEGARDE », the one whose reading the library could not record is named apart in the
// library's own words as well.
TEST_F(DiskScansTest, AScanTheLibraryCannotRecordNamesWhichOfTwoDisksOfOneName) {
  const VolumeIdentity a = disk(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a91c0-1111"));
  VolumeIdentity b = disk(QStringLiteral("SAUVEGARDE1"), QStringLiteral("77d0e5b2-2222"));
  host.volumes_.last().name = b.name = QStringLiteral("SAUVEGARDE");
  host.db()->queue().write([](DatabaseConnection& db) {
    db.prepare("CREATE TRIGGER refuse_file BEFORE INSERT ON file BEGIN SELECT RAISE(ABORT, 'refusé'); END").run();
  });
  scans = makeScans();
  for (const auto& [read, shown] :
       {std::pair(a, QStringLiteral("SAUVEGARDE · 3f2a")), std::pair(b, QStringLiteral("SAUVEGARDE · 77d0"))}) {
    host.reports.clear();
    scans->startScan(read);
    ASSERT_TRUE(waitFor([&] { return !scans->isScanning(read.uuid) && !host.reports.isEmpty(); }));
    EXPECT_EQ(host.reports.join(u'|').toStdString(),
              ("Scan interrompu (" + shown +
               ") : il reprendra où il s'est arrêté au prochain branchement. Mémoire de l'app : une information n'a "
               "pas pu être enregistrée (lecture de " +
               shown +
               " : la base de données a refusé l'opération (erreur SQLite 19)). La liste de l'app peut être "
               "incomplète.")
                  .toStdString());
  }
}

namespace {

// Thumbnails made in memory; one file refuses.
class FakeThumbnails : public DiskScans::Thumbnails {
 public:
  bool hasImage(const FileRecord& file) const override {
    std::lock_guard lock(m);
    return cached.contains(file.relativePath);
  }
  void make(const FileRecord& file, const QString& source) const override {
    if (file.relativePath.endsWith(QLatin1String("C0002.MOV"))) throw VantelError(QStringLiteral("image illisible"));
    std::lock_guard lock(m);
    made.append(source);
    cached.insert(file.relativePath);
  }
  mutable std::mutex m;
  mutable QStringList made;
  mutable QSet<QString> cached;
};

}  // namespace

// The thumbnail phase makes the images that are missing, sounds aside; a failure is logged and passed over, and a
// disk whose images are all there skips the phase.
TEST_F(DiskScansTest, ThumbnailPhaseMakesWhatIsMissingOnly) {
  const VolumeIdentity a = disk(QStringLiteral("VIGNETTES"), QStringLiteral("UUID-V"));
  auto thumbs = std::make_shared<FakeThumbnails>();
  scans = std::make_unique<DiskScans>(
      host.inputs(), [g = gates] { return std::make_unique<GatedProbe>(g); }, thumbs);
  QStringList seen;
  QObject::connect(scans.get(), &DiskScans::scansChanged, [&] {
    if (!scans->scans().contains(a.uuid)) return;
    const ScanState s = scans->scans().value(a.uuid);
    const QString step =
        s.phase + QLatin1Char(' ') + QString::number(s.thumbsDone) + QLatin1Char('/') + QString::number(s.thumbsTotal);
    if (seen.isEmpty() || seen.last() != step) seen.append(step);
    EXPECT_LE(s.thumbsDone, s.thumbsTotal);
  });
  scans->startScan(a);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_EQ(thumbs->made.size(), 2);  // the two clips but the one refused, and the photo; not the sound
  EXPECT_TRUE(thumbs->made.contains(*a.rootPath + QStringLiteral("/B-PHOTOS/IMG_0001.JPG")));
  EXPECT_TRUE(seen.contains(QStringLiteral("Vignettes 3/3"))) << seen.join(", ").toStdString();
  EXPECT_TRUE(vantel::test::readFile(ErrorLog::path()).contains("Vignette A-RUSHS/C0002.MOV : image illisible"));

  thumbs->cached.insert(QStringLiteral("A-RUSHS/C0002.MOV"));
  seen.clear();
  const int before = int(thumbs->made.size());
  scans->startScan(a);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_EQ(thumbs->made.size(), before);
  for (const QString& step : seen) EXPECT_FALSE(step.startsWith(QStringLiteral("Vignettes"))) << step.toStdString();
}

namespace {

// Its first image is made as the disk is unmounted and its mount point, left behind, is an empty folder.
class UnmountingThumbnails : public DiskScans::Thumbnails {
 public:
  explicit UnmountingThumbnails(QString root) : root_(std::move(root)) {}
  bool hasImage(const FileRecord&) const override { return false; }
  void make(const FileRecord&, const QString&) const override {
    std::lock_guard lock(m);
    if (++made == 1) {
      EXPECT_TRUE(QDir().rename(root_, root_ + QStringLiteral("-demonte")));
      EXPECT_TRUE(QDir().mkpath(root_));
    }
  }
  mutable std::mutex m;
  mutable int made = 0;

 private:
  QString root_;
};

}  // namespace

// A disk unmounted during the thumbnail phase, its mount point left as an empty folder: the scan ends there with its
// message, instead of going on with images of files that are no longer there and a full pass over the empty folder
// that called every file of the disk missing.
TEST_F(DiskScansTest, ADiskUnmountedDuringItsThumbnailsEndsTheScanAndKeepsItsFiles) {
  const VolumeIdentity a = disk(QStringLiteral("DEMONTE"), QStringLiteral("UUID-D"));
  for (int i = 0; i < 20; ++i) add(*a.rootPath, QStringLiteral("A-RUSHS/PLAN%1.MP4").arg(i));
  auto thumbs = std::make_shared<UnmountingThumbnails>(*a.rootPath);
  scans = std::make_unique<DiskScans>(
      host.inputs(), [g = gates] { return std::make_unique<GatedProbe>(g); }, thumbs);
  scans->startScan(a);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_LE(thumbs->made, 5) << "images asked of a disk that is gone";
  EXPECT_EQ(host.reports,
            QStringList{"Scan interrompu (DEMONTE) : il reprendra où il s'est arrêté au prochain branchement."});
  const auto kept = rows(a.uuid);
  EXPECT_EQ(kept.size(), 24u);
  for (const auto& [path, row] : kept) EXPECT_FALSE(row.missing) << path.toStdString();
  EXPECT_FALSE(succeeded.contains(a.uuid));
}

// A disk waiting for a place is unmounted, its mount point left behind as an empty folder: its turn passes it over,
// instead of reading the empty folder as the disk and calling every file it holds missing.
TEST_F(DiskScansTest, AWaitingDiskUnmountedWithItsMountPointLeftIsPassedOver) {
  const VolumeIdentity late = disk(QStringLiteral("ATTENTE"), QStringLiteral("UUID-W"));
  scans = makeScans();
  scans->startScan(late);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  ASSERT_EQ(rows(late.uuid).size(), 4u);

  QList<VolumeIdentity> busy;
  for (const char* name : {"UN", "DEUX", "TROIS"})
    busy.append(disk(QString::fromUtf8(name), QStringLiteral("UUID-") + QString::fromUtf8(name)));
  for (const VolumeIdentity& v : busy) gates->close(*v.rootPath + QLatin1Char('/'));
  for (const VolumeIdentity& v : busy) scans->startScan(v);
  scans->startScan(late);
  ASSERT_EQ(scans->queuedScans().size(), 1);

  ASSERT_TRUE(QDir().rename(*late.rootPath, *late.rootPath + QStringLiteral("-demonte")));
  ASSERT_TRUE(QDir().mkpath(*late.rootPath));
  host.unplug(late.uuid);
  for (const VolumeIdentity& v : busy) gates->open(*v.rootPath + QLatin1Char('/'));
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_TRUE(scans->queuedScans().isEmpty());
  EXPECT_EQ(succeeded.count(late.uuid), 1) << "read again as an empty disk";
  EXPECT_EQ(rows(late.uuid).size(), 4u);
  for (const auto& [path, row] : rows(late.uuid)) EXPECT_FALSE(row.missing) << path.toStdString();
}

// A disk cloned block by block, plugged in with its original: the two share a UUID, so reading either would put its
// files in place of the other's. Neither is read while both are in, and the window says why; the same disk at a
// second path is still read, and the original alone again is read as before.
TEST_F(DiskScansTest, AClonePluggedWithItsOriginalIsNotReadOverIt) {
  InstalledFakeVolumes mounts;
  auto plug = [&](const VolumeIdentity& v, const char* device) {
    mounts.plug(*v.rootPath, QString::fromUtf8(device), v.uuid, v.name);
  };
  const VolumeIdentity original = disk(QStringLiteral("TRAVAIL"), QStringLiteral("UUID-T"));
  plug(original, "/dev/sdb1");
  scans = makeScans();
  scans->startScan(original);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  ASSERT_EQ(rows(original.uuid).size(), 4u);

  const QString cloneRoot = mountRoot + QStringLiteral("/TRAVAIL-1");
  ASSERT_TRUE(QDir().mkpath(cloneRoot));
  const VolumeIdentity clone = host.addDisk(cloneRoot, original.uuid);
  plug(clone, "/dev/sdc1");
  for (const VolumeIdentity& v : {clone, original}) {
    scans->startScan(v);
    ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
    settle();
  }
  // Each of the two is told by where it is plugged: a clone carries its original's name too.
  auto refused = [](const QString& name, const QString& own, const QString& other) {
    return name + " n'est pas lu : les disques branchés en " + own + " et " + other +
           " portent le même identifiant (un disque cloné ?). Débranche l'un des deux pour que la bibliothèque ne "
           "mélange pas leurs fichiers.";
  };
  EXPECT_EQ(host.reports.join('\n').toStdString(), QStringList({refused(clone.name, cloneRoot, *original.rootPath),
                                                                refused(original.name, *original.rootPath, cloneRoot)})
                                                       .join('\n')
                                                       .toStdString());
  EXPECT_EQ(succeeded.count(original.uuid), 1);
  EXPECT_EQ(rows(original.uuid).size(), 4u);
  for (const auto& [path, row] : rows(original.uuid)) EXPECT_FALSE(row.missing) << path.toStdString();

  mounts.unmount(cloneRoot);
  host.unplug(original.uuid);
  const VolumeIdentity bound = host.addDisk(mountRoot + QStringLiteral("/TRAVAIL-lie"), original.uuid);
  ASSERT_TRUE(QFile::link(*original.rootPath, *bound.rootPath));
  plug(bound, "/dev/sdb1");
  scans->startScan(bound);
  ASSERT_TRUE(waitFor([&] { return scans->scans().isEmpty(); }));
  settle();
  EXPECT_EQ(host.reports.size(), 2);
  EXPECT_EQ(succeeded.count(original.uuid), 2);
  EXPECT_EQ(rows(original.uuid).size(), 4u);
}
