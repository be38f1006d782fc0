#include "core/volumes/volume_scanner.h"
#include "core/library/library.h"

#include "core/database/app_database.h"
#include "core/database/database_scan_library.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "core/ingest/media_probe.h"
#include "platform/child_process.h"
#include "tests/support/faulty_card.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <csignal>
#include <functional>
#include <map>
#include <thread>
#include <tuple>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vantel::test::makeTempDir;
using vantel::test::writeFile;

namespace {

// Reads nothing from the files: a camera and a codec for each, or a failure for the paths it is told.
class FakeProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString& path) const override {
    ++calls;
    const QString name = path.section(QLatin1Char('/'), -1);
    if (failing.contains(name)) throw VantelError(QStringLiteral("illisible"));
    MediaInfo info;
    if (blank.contains(name)) return info;
    info.captureDate = dates.value(name);
    info.cameraModel = QStringLiteral("SONY ILCE-7M5");
    info.codec = QStringLiteral("h264");
    info.duration = 12.5;
    return info;
  }
  mutable std::atomic<int> calls{0};
  QSet<QString> failing;
  QSet<QString> blank;  // what the tools give when exiftool is missing and ffprobe fails: no fact at all
  QHash<QString, std::optional<QDateTime>> dates;  // the date the camera wrote in the file
};

struct Stored {
  qint64 id = 0;
  bool missing = false;
  bool probed = false;
  std::optional<QString> camera;
  std::optional<QString> xxh64;
  QStringList keywords;
};

// A folder standing for a disk, a library and a scanner over both.
struct Disk {
  QString root;
  QString uuid;
  std::shared_ptr<AppDatabase> db;
  DatabaseScanLibrary library;
  FakeProbe probe;
  VolumeScanner scanner{library, probe};
  QList<ScanProgress> reports;

  explicit Disk(QString rootFolder = makeTempDir(QStringLiteral("disque")), QString id = QUuid::createUuid().toString(),
                std::shared_ptr<AppDatabase> library_ = Library::inMemory())
      : root(std::move(rootFolder)), uuid(std::move(id)), db(std::move(library_)), library(db) {}

  VolumeIdentity identity() const { return {uuid, QStringLiteral("DISQUE"), true, root}; }

  // Same content and date each time, so a file rewritten elsewhere is the same file moved.
  void add(const QString& path, int size = 10, qint64 mtime = 1'700'000'000) {
    ASSERT_TRUE(writeFile(root + QLatin1Char('/') + path, QByteArray(size, 'x')));
    setTime(path, mtime);
  }
  void setTime(const QString& path, qint64 sec, long nsec = 0) {
    const timespec times[2] = {{sec, nsec}, {sec, nsec}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root + QLatin1Char('/') + path).constData(), times, 0), 0);
  }
  void move(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(root + QLatin1Char('/') + to).path());
    ASSERT_TRUE(QDir().rename(root + QLatin1Char('/') + from, root + QLatin1Char('/') + to));
  }

  void scan(bool quick, std::stop_token stop = {}, std::function<void(const ScanProgress&)> also = {}) {
    // A row marked by the previous call is missing since before this one only once the library's clock (whole
    // milliseconds) has moved on.
    const QDateTime last = QDateTime::currentDateTimeUtc();
    while (QDateTime::currentDateTimeUtc() <= last) std::this_thread::yield();
    reports.clear();
    scanner.scan(
        root, identity(), quick,
        [&](const ScanProgress& p) {
          reports.append(p);
          if (also) also(p);
        },
        std::move(stop));
  }
  // The application's two passes.
  void scanBoth() {
    scan(true);
    scan(false);
  }

  std::map<QString, Stored> rows() const {
    return db->queue().read([&](DatabaseConnection& c) {
      std::map<QString, Stored> out;
      Query q = c.prepare("SELECT id, relativePath, missing, probed, camera, xxh64 FROM file WHERE volumeUUID = ?");
      q.bind(uuid);
      while (q.step())
        out[q.text(1)] = {q.int64(0), q.int64(2) != 0, q.int64(3) != 0, q.optionalText(4), q.optionalText(5), {}};
      for (auto& [path, row] : out) {
        Query k =
            c.prepare("SELECT k.text FROM fileKeyword fk JOIN keyword k ON k.id = fk.keywordID WHERE fk.fileID = ?");
        k.bind(row.id);
        while (k.step()) row.keywords.append(k.text(0));
      }
      return out;
    });
  }
  QStringList paths(bool missing = false) const {
    QStringList out;
    for (const auto& [path, row] : rows())
      if (row.missing == missing) out.append(path);
    return out;
  }
  std::optional<QString> resumePoint() { return library.resumePoint(uuid); }
  bool scanned() const {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT lastScan FROM volume WHERE uuid = ?");
      q.bind(uuid);
      return q.step() && !q.isNull(0);
    });
  }
  QStringList foldersReported() const {
    QStringList out;
    for (const ScanProgress& p : reports)
      if (!p.done && !p.currentFolder.contains(QStringLiteral(" · "))) out.append(p.currentFolder);
    return out;
  }
};

}  // namespace

TEST(VolumeScanner, QuickPassListsFullPassProbesAndAnUnchangedRescanWritesNothing) {
  Disk d;
  d.add("A001.MOV");  // root file
  d.add("P-Mariage/2-RUSHS/A/C0001.MP4");
  d.add("P-Mariage/2-RUSHS/A/C0001.XML");      // sidecar: not indexed
  d.add("P-Mariage/2-RUSHS/Proxy/C0001.MP4");  // proxy folder below the top
  d.add("P-Mariage/.Trashes/C0002.MP4");       // the system's trash
  d.add("P-Mariage/Old.lrdata/p.jpg");         // catalogue package
  d.add("Proxy/C0003.MP4");                    // skipped at the top as well
  d.add("Zeta/z.wav");
  d.add("alpha/a.jpg");  // "Z" < "a": code points, not letters
  d.add("Été/e.mov");

  d.scan(true);
  EXPECT_EQ(d.probe.calls, 0) << "a quick pass starts no outside tool";
  EXPECT_EQ(d.paths(),
            (QStringList{"A001.MOV", "P-Mariage/2-RUSHS/A/C0001.MP4", "Zeta/z.wav", "alpha/a.jpg", "Été/e.mov"}));
  for (const auto& [path, row] : d.rows()) EXPECT_FALSE(row.probed) << path.toStdString();
  EXPECT_EQ(d.foldersReported(), (QStringList{"P-Mariage", "Zeta", "alpha", "Été"}));
  ASSERT_FALSE(d.reports.isEmpty());
  EXPECT_EQ(d.reports.last(), (ScanProgress{5, QString(), true}));
  EXPECT_EQ(d.scanner.lastScanFileWrites(), 5);
  EXPECT_TRUE(d.scanned());
  EXPECT_FALSE(d.resumePoint());

  d.scan(false);
  EXPECT_EQ(d.probe.calls, 5);
  for (const auto& [path, row] : d.rows()) {
    EXPECT_TRUE(row.probed) << path.toStdString();
    EXPECT_EQ(row.camera, QStringLiteral("A7V"));
  }

  for (bool quick : {true, false}) {
    d.scan(quick);
    EXPECT_EQ(d.scanner.lastScanFileWrites(), 0) << "quick " << quick;
  }
  EXPECT_EQ(d.probe.calls, 5);
}

// Hidden files and folders are indexed like any other, at the top and below it; only the systems' clutter (their
// trash, indexes, AppleDouble companions) is left out, the same names the card walk leaves out.
TEST(VolumeScanner, HiddenFilesAreIndexedAndTheSystemsClutterIsNot) {
  Disk d;
  for (const QString& top : {QString(), QStringLiteral("P-Film/2-RUSHS/")}) {
    d.add(top + ".hidden.mov");
    d.add(top + ".cache/a.mov");
    d.add(top + ".DS_Store");
    d.add(top + "._a.mov");
    d.add(top + ".Trashes/x.mov");
    d.add(top + ".Spotlight-V100/s.jpg");
    d.add(top + ".fseventsd/f.wav");
  }
  d.scan(true);
  EXPECT_EQ(d.paths(),
            (QStringList{".cache/a.mov", ".hidden.mov", "P-Film/2-RUSHS/.cache/a.mov", "P-Film/2-RUSHS/.hidden.mov"}));
}

// A link on a disk names a file that may be anywhere, on the computer itself: it is no file of the disk, at its root
// as below.
TEST(VolumeScanner, ALinkOnTheDiskIsNoFileOfTheDiskAtItsRootAsBelow) {
  Disk d;
  const QString outside = makeTempDir(QStringLiteral("ailleurs"));
  ASSERT_TRUE(writeFile(outside + QStringLiteral("/perso.mov"), QByteArray(10, 'p')));
  d.add(QStringLiteral("A001.MOV"));
  d.add(QStringLiteral("P-Film/A002.MOV"));
  for (const QString& top : {QString(), QStringLiteral("P-Film/")}) {
    for (const auto& [name, target] : {std::pair{"lien.mov", outside + QStringLiteral("/perso.mov")},
                                       std::pair{"copie.mov", d.root + QStringLiteral("/A001.MOV")}})
      ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                          QFile::encodeName(d.root + QLatin1Char('/') + top + QLatin1String(name)).constData()),
                0);
  }
  d.scanBoth();
  EXPECT_EQ(d.paths(), (QStringList{"A001.MOV", "P-Film/A002.MOV"}));
  EXPECT_EQ(d.probe.calls, 2);
}

// A folder's rows are its own, byte for byte: not those of a folder whose name differs by case or matches as a
// pattern.
TEST(VolumeScanner, AFolderStepReadsAndMarksOnlyItsOwnRows) {
  Disk d;
  d.add("A_B/f.mov");
  d.add("AxB/g.mov");
  d.add("a_b/h.mov");
  d.add("A%/i.mov");
  d.add("A%B/j.mov");
  d.scan(true);
  ASSERT_EQ(d.paths().size(), 5);

  ASSERT_TRUE(QFile::remove(d.root + "/A_B/f.mov"));
  ASSERT_TRUE(QFile::remove(d.root + "/A%/i.mov"));
  d.scan(true);
  EXPECT_EQ(d.paths(true), (QStringList{"A%/i.mov", "A_B/f.mov"}));
  EXPECT_EQ(d.paths(), (QStringList{"A%B/j.mov", "AxB/g.mov", "a_b/h.mov"}));
  d.scan(false);  // missing since the previous call: forgotten
  EXPECT_EQ(d.paths(true), QStringList());
  EXPECT_EQ(d.paths(), (QStringList{"A%B/j.mov", "AxB/g.mov", "a_b/h.mov"}));
}

TEST(VolumeScanner, PlannedWritesWeighSizeDateMissingAndProbe) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
  ScanLibrary::Row stored;
  stored.file.id = 7;
  stored.file.relativePath = QStringLiteral("D/a.mov");
  stored.file.size = 100;
  stored.file.modified = t;
  stored.file.xxh64 = QStringLiteral("0123456789abcdef");
  stored.file.probed = true;
  stored.file.codec = QStringLiteral("h264");
  const struct Case {
    const char* name;
    qint64 size;
    qint64 msMoved;
    bool missing, probed, quick, rawReader;
    const char* path;
    bool written, hashKept, probedAfter;
  } cases[] = {
      {"unchanged", 100, 0, false, true, false, false, "D/a.mov", false, true, true},
      {"1 ms is the same date", 100, 1, false, true, false, false, "D/a.mov", false, true, true},
      {"2 ms is a change", 100, 2, false, true, true, false, "D/a.mov", true, false, false},
      {"other size", 101, 0, false, true, true, false, "D/a.mov", true, false, false},
      {"back from missing, quick", 100, 0, true, true, true, false, "D/a.mov", true, true, true},
      {"unprobed, quick", 100, 0, false, false, true, false, "D/a.mov", false, true, false},
      {"unprobed, full", 100, 0, false, false, false, false, "D/a.mov", true, true, false},
      {"raw clip, reader now there", 100, 0, false, true, false, true, "D/a.braw", true, true, false},
      {"raw clip, no reader", 100, 0, false, true, false, false, "D/a.braw", false, true, true},
  };
  for (const Case& c : cases) {
    ScanLibrary::Row row = stored;
    row.file.relativePath = QString::fromLatin1(c.path);
    row.file.missing = c.missing;
    row.file.probed = c.probed;
    const VolumeScanner::Found f{row.file.relativePath, c.size, t.addMSecs(c.msMoved), MediaKind::video};
    const QList<ScanLibrary::Row> writes =
        VolumeScanner::plannedWrites({f}, {{row.file.relativePath, row}}, c.quick, c.rawReader);
    ASSERT_EQ(writes.size(), c.written ? 1 : 0) << c.name;
    if (!c.written) continue;
    EXPECT_EQ(writes[0].file.id, 7) << c.name;
    EXPECT_FALSE(writes[0].file.missing) << c.name;
    EXPECT_EQ(writes[0].file.xxh64.has_value(), c.hashKept) << c.name;
    EXPECT_EQ(writes[0].file.probed, c.probedAfter) << c.name;
    EXPECT_EQ(writes[0].file.size, c.size) << c.name;
  }
  const QList<ScanLibrary::Row> fresh =
      VolumeScanner::plannedWrites({{"N/b.wav", 5, t, MediaKind::audio}}, {}, true, false);
  ASSERT_EQ(fresh.size(), 1);
  EXPECT_FALSE(fresh[0].file.id);
  EXPECT_EQ(fresh[0].file.kind, MediaKind::audio);
}

// A copy takes its card file's date, and the library holds that date; a FAT or exFAT disk keeps it rounded, and FAT
// in local time without its zone. Read again, such a copy is the same file and keeps its digest.
TEST(VolumeScanner, PlannedWritesTakeADateTheDiskRoundedOrZonedForTheSame) {
  const QDateTime t = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, QTimeZone::utc());
  const struct Case {
    const char* name;
    qint64 storedMs, diskMs;
    bool same;
  } cases[] = {
      {"FAT, down to the even second", 1517, 0, true},
      {"FAT, up to the next even second", 517, 2000, true},
      {"exFAT, to 10 ms", 1517, 1510, true},
      {"exFAT through FUSE, to the second", 1517, 1000, true},
      {"FAT read an hour ahead", 1517, 3'600'000, true},
      {"FAT read two hours behind", 1517, -7'200'000, true},
      {"FAT read half an hour off (+5:30)", 1517, 19'800'000, true},
      {"a fine date 4 ms off", 1517, 1513, false},
      {"rewritten 2 s later", 0, 2000, false},
      {"an hour and 4 s off", 0, 3'604'000, false},
      {"an hour off on a disk of odd seconds", 1517, 3'601'000, false},
      {"fifteen hours off", 0, 54'000'000, false},
  };
  for (const Case& c : cases) {
    ScanLibrary::Row row;
    row.file.id = 3;
    row.file.relativePath = QStringLiteral("P-Forel/1-RUSHES/A001.MP4");
    row.file.size = 4096;
    row.file.modified = t.addMSecs(c.storedMs);
    row.file.xxh64 = QStringLiteral("0123456789abcdef");
    row.file.probed = true;
    const VolumeScanner::Found f{row.file.relativePath, 4096, t.addMSecs(c.diskMs), MediaKind::video};
    const QList<ScanLibrary::Row> writes =
        VolumeScanner::plannedWrites({f}, {{row.file.relativePath, row}}, false, false);
    EXPECT_EQ(writes.isEmpty(), c.same) << c.name;
    if (!writes.isEmpty()) {
      EXPECT_FALSE(writes[0].file.xxh64) << c.name;
    }
    // A disk that keeps fine dates (ext4) rounds nothing: a date 10 ms or more off is the file written again.
    const bool fine = std::abs(c.storedMs - c.diskMs) < 2;
    EXPECT_EQ(VolumeScanner::plannedWrites({f}, {{row.file.relativePath, row}}, false, false, true).isEmpty(), fine)
        << c.name << " (fine dates)";
  }
}

// On a disk that keeps dates finely, a copy written again with the same size a second later, its date on an even
// second as FAT would round it, is another file: its digest does not outlive it.
TEST(VolumeScanner, ACopyWrittenAgainASecondLaterOnAFineDiskLosesItsDigest) {
  Disk d;
  d.add("P-Forel/2-RUSHS/A001.MP4", 20);
  d.setTime("P-Forel/2-RUSHS/A001.MP4", 1'700'000'000, 517'000'000);
  d.scanBoth();
  d.db->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE file SET xxh64 = 'aaaaaaaaaaaaaaaa' WHERE volumeUUID = ?").bind(d.uuid).run();
  });
  ASSERT_TRUE(writeFile(d.root + QStringLiteral("/P-Forel/2-RUSHS/A001.MP4"), QByteArray(20, 'y')));
  d.setTime("P-Forel/2-RUSHS/A001.MP4", 1'700'000'002);
  d.scanBoth();
  EXPECT_FALSE(d.rows().at("P-Forel/2-RUSHS/A001.MP4").xxh64);
}

// « Vérifier les fichiers » may run while the disk's files are probed: the digest it stores for a file the pass
// read before must outlive the pass's write of that row, while a file changed since still loses its old one.
TEST(VolumeScanner, ADigestStoredWhileTheFolderIsProbedOutlivesThePass) {
  Disk d;
  d.add("P-Film/A001.MP4", 20);
  d.add("P-Film/A002.MP4", 20);
  d.add("P-Film/A003.MP4", 20);
  d.scan(true);
  const auto store = [&](const QString& path, const QString& hash) {
    d.db->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE file SET xxh64 = ? WHERE volumeUUID = ? AND relativePath = ?").bind(hash, d.uuid, path).run();
    });
  };
  store("P-Film/A003.MP4", "cccccccccccccccc");
  ASSERT_TRUE(writeFile(d.root + QStringLiteral("/P-Film/A003.MP4"), QByteArray(30, 'z')));
  d.setTime("P-Film/A003.MP4", 1'700'000'100);
  bool checked = false;
  d.scan(false, {}, [&](const ScanProgress& p) {
    if (checked || !p.currentFolder.startsWith(QStringLiteral("P-Film · "))) return;
    checked = true;
    store("P-Film/A001.MP4", "aaaaaaaaaaaaaaaa");
    store("P-Film/A002.MP4", "bbbbbbbbbbbbbbbb");
  });
  ASSERT_TRUE(checked);
  const auto rows = d.rows();
  EXPECT_EQ(rows.at("P-Film/A001.MP4").xxh64, QStringLiteral("aaaaaaaaaaaaaaaa"));
  EXPECT_EQ(rows.at("P-Film/A002.MP4").xxh64, QStringLiteral("bbbbbbbbbbbbbbbb"));
  EXPECT_FALSE(rows.at("P-Film/A003.MP4").xxh64) << "a file changed since keeps the digest of its old bytes";
  for (const auto& [path, row] : rows) EXPECT_TRUE(row.probed) << path.toStdString();
}

// A peer or an import may have told the library a clip's date and camera before « Lire ce disque » probes it. The
// same bytes keep every fact the tools do not find again, whether they fail or find nothing; a file written again
// takes only what its probe finds.
TEST(VolumeScanner, FactsTheLibraryHeldOfUnchangedFilesOutliveAProbeThatFindsNothing) {
  Disk d;
  const struct Case {
    const char* name;
    bool rewritten, blank, failing;
    std::optional<QString> camera, captureDate, codec;
  } cases[] = {
      {"A001.MP4", false, true, false, "FX3", "2024-05-01 10:00:00.000", "prores"},
      {"A002.MP4", false, false, false, "A7V", "2024-05-01 10:00:00.000", "h264"},
      {"A003.MP4", false, false, true, "FX3", "2024-05-01 10:00:00.000", "prores"},
      {"A004.MP4", true, true, false, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) d.add(QStringLiteral("P-Film/") + c.name, 20);
  d.scan(true);
  d.db->queue().write([&](DatabaseConnection& c) {
    c.prepare(
         "UPDATE file SET camera = 'FX3', captureDate = '2024-05-01 10:00:00.000', codec = 'prores' "
         "WHERE volumeUUID = ?")
        .bind(d.uuid)
        .run();
  });
  for (const Case& c : cases) {
    if (c.blank) d.probe.blank.insert(c.name);
    if (c.failing) d.probe.failing.insert(c.name);
    if (c.rewritten) {
      ASSERT_TRUE(writeFile(d.root + QStringLiteral("/P-Film/") + c.name, QByteArray(30, 'z')));
      d.setTime(QStringLiteral("P-Film/") + c.name, 1'700'000'100);
    }
  }
  d.scan(false);
  for (const Case& c : cases) {
    const auto [camera, captureDate, codec] = d.db->queue().read([&](DatabaseConnection& db) {
      Query q = db.prepare("SELECT camera, captureDate, codec FROM file WHERE volumeUUID = ? AND relativePath = ?");
      q.bind(d.uuid, QStringLiteral("P-Film/") + c.name);
      EXPECT_TRUE(q.step());
      return std::tuple{q.optionalText(0), q.optionalText(1), q.optionalText(2)};
    });
    EXPECT_EQ(camera, c.camera) << c.name;
    EXPECT_EQ(captureDate, c.captureDate) << c.name;
    EXPECT_EQ(codec, c.codec) << c.name;
  }
}

// A computer with no media tool that runs reads nothing of a file: however often the disk is read then, the file
// keeps the facts the library held and is read once a tool is there.
TEST(VolumeScanner, AFileNoToolCouldReadIsReadOnceOneIs) {
  const QString tools = makeTempDir(QStringLiteral("outils"));
  ASSERT_TRUE(writeFile(tools + QStringLiteral("/exiftool"), "#!/bin/sh\necho '[{}]'\n"));  // not executable
  const struct {
    const char* what;
    FFProbeExifToolProbe::Tools tools;
  } cases[] = {
      {"no tool installed", {std::nullopt, std::nullopt, {}, {}}},
      {"an exiftool that does not start", {tools + QStringLiteral("/exiftool"), std::nullopt, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Disk d;
    d.add(QStringLiteral("P-Film/A001.MP4"), 20);
    d.add(QStringLiteral("P-Film/DSC0001.JPG"), 20);
    d.scan(true);
    d.db->queue().write([&](DatabaseConnection& db) {
      db.prepare("UPDATE file SET camera = 'FX3' WHERE volumeUUID = ?").bind(d.uuid).run();
    });
    const FFProbeExifToolProbe none(c.tools);
    VolumeScanner without(d.library, none);
    for (int pass = 0; pass < 3; ++pass) without.scan(d.root, d.identity(), false, {});
    for (const auto& [path, row] : d.rows()) {
      EXPECT_FALSE(row.probed) << path.toStdString();
      EXPECT_EQ(row.camera, QStringLiteral("FX3")) << path.toStdString();
    }
    d.scan(false);
    EXPECT_EQ(d.probe.calls, 2);
    for (const auto& [path, row] : d.rows()) {
      EXPECT_TRUE(row.probed) << path.toStdString();
      EXPECT_EQ(row.camera, QStringLiteral("A7V")) << path.toStdString();
    }
  }
}

// A card whose camera clock was corrected at import, on a computer where no tool read the clips: the rows hold the
// moved date and wait to be read. Reading the disk later brings the camera and the codec, not the camera's wrong
// clock back over the corrected date.
TEST(VolumeScanner, ADateTheImportCorrectedOutlivesTheReadingOfTheFile) {
  const QDateTime camera(QDate(2015, 1, 1), QTime(0, 0, 12), QTimeZone::utc());
  const QDateTime corrected(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc());
  const struct Case {
    const char* name;
    std::optional<QDateTime> stored;
    bool rewritten;
    const char* kept;
  } cases[] = {
      {"A001.MP4", corrected, false, "2024-05-01 10:00:00.000"},
      {"A002.MP4", std::nullopt, false, "2015-01-01 00:00:12.000"},
      {"A003.MP4", corrected, true, "2015-01-01 00:00:12.000"},
  };
  Disk d;
  for (const Case& c : cases) d.add(QStringLiteral("P-Film/") + c.name, 20);
  d.scan(true);
  for (const Case& c : cases) {
    if (c.stored)
      d.db->queue().write([&](DatabaseConnection& db) {
        db.prepare("UPDATE file SET captureDate = ? WHERE volumeUUID = ? AND relativePath = ?")
            .bind(*c.stored, d.uuid, QStringLiteral("P-Film/") + c.name)
            .run();
      });
    if (c.rewritten) {
      ASSERT_TRUE(writeFile(d.root + QStringLiteral("/P-Film/") + c.name, QByteArray(30, 'z')));
      d.setTime(QStringLiteral("P-Film/") + c.name, 1'700'000'100);
    }
    d.probe.dates.insert(c.name, camera);
  }
  d.scan(false);
  const auto rows = d.rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = QStringLiteral("P-Film/") + c.name;
    EXPECT_TRUE(rows.at(path).probed);
    EXPECT_EQ(rows.at(path).camera, QStringLiteral("A7V"));
    const auto date = d.db->queue().read([&](DatabaseConnection& db) {
      Query q = db.prepare("SELECT captureDate FROM file WHERE volumeUUID = ? AND relativePath = ?");
      q.bind(d.uuid, path);
      EXPECT_TRUE(q.step());
      return q.optionalText(0).value_or(QString()).toStdString();
    });
    EXPECT_EQ(date, c.kept);
  }
}

// A peer's facts may reach the library while « Lire ce disque » probes the same folder: the pass writes back the
// row it read before, which must not drop them for a file it finds unchanged.
TEST(VolumeScanner, FactsAPeerStoresWhileTheFolderIsProbedOutliveThePass) {
  Disk d;
  const struct Case {
    const char* name;
    bool rewritten, blank;
    std::optional<QString> camera, captureDate;
  } cases[] = {
      {"A001.MP4", false, true, "FX3", "2024-05-01 10:00:00.000"},
      {"A002.MP4", false, false, "A7V", "2024-05-01 10:00:00.000"},
      {"A003.MP4", true, true, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) d.add(QStringLiteral("P-Film/") + c.name, 20);
  d.scan(true);
  for (const Case& c : cases) {
    if (c.blank) d.probe.blank.insert(c.name);
    if (c.rewritten) {
      ASSERT_TRUE(writeFile(d.root + QStringLiteral("/P-Film/") + c.name, QByteArray(30, 'z')));
      d.setTime(QStringLiteral("P-Film/") + c.name, 1'700'000'100);
    }
  }
  bool told = false;
  d.scan(false, {}, [&](const ScanProgress& p) {
    if (told || !p.currentFolder.startsWith(QStringLiteral("P-Film · "))) return;
    told = true;
    d.db->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE file SET camera = 'FX3', captureDate = '2024-05-01 10:00:00.000' WHERE volumeUUID = ?")
          .bind(d.uuid)
          .run();
    });
  });
  ASSERT_TRUE(told);
  for (const Case& c : cases) {
    const auto [camera, captureDate] = d.db->queue().read([&](DatabaseConnection& db) {
      Query q = db.prepare("SELECT camera, captureDate FROM file WHERE volumeUUID = ? AND relativePath = ?");
      q.bind(d.uuid, QStringLiteral("P-Film/") + c.name);
      EXPECT_TRUE(q.step());
      return std::pair{q.optionalText(0), q.optionalText(1)};
    });
    EXPECT_EQ(camera, c.camera) << c.name;
    EXPECT_EQ(captureDate, c.captureDate) << c.name;
  }
}

// An import may record a file it copied into a folder the scan has listed but not yet written: the scan neither
// fails on the row it did not know of nor writes over what the import recorded.
TEST(VolumeScanner, AFileAnImportRecordsWhileTheFolderIsProbedKeepsItsRowAndTheScanGoesOn) {
  Disk d;
  d.add("P-Film/A001.MP4", 20);
  d.scan(true);
  d.add("P-Film/A002.MP4", 20);
  bool recorded = false;
  ASSERT_NO_THROW(d.scan(false, {}, [&](const ScanProgress& p) {
    if (recorded || !p.currentFolder.startsWith(QStringLiteral("P-Film · "))) return;
    recorded = true;
    d.db->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified, camera, xxh64, probed) "
           "VALUES (?, 'P-Film/A002.MP4', 'video', 20, '2023-11-14 22:13:20.000', 'FX3', 'dddddddddddddddd', 1)")
          .bind(d.uuid)
          .run();
    });
  }));
  ASSERT_TRUE(recorded);
  const auto rows = d.rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows.at("P-Film/A002.MP4").xxh64, QStringLiteral("dddddddddddddddd"));
  EXPECT_EQ(rows.at("P-Film/A002.MP4").camera, QStringLiteral("FX3"));
  EXPECT_TRUE(rows.at("P-Film/A001.MP4").probed) << "the rest of the folder is written";
  EXPECT_TRUE(d.scanned());
}

TEST(VolumeScanner, SkipRuleAndNameOrder) {
  for (const char* name : {".Trashes", ".fseventsd", ".Spotlight-V100", ".TemporaryItems", ".DS_Store", "._A.mov",
                           "Proxy", "8-PROXY", "CacheClip", "$RECYCLE.BIN", "System Volume Information",
                           "Lib.PhotosLibrary", "a.fcpbundle", "c.CACHE", "x.lrcat-data"})
    EXPECT_TRUE(VolumeScanner::skipped(name)) << name;
  // Hidden names are the disk's own; a leading dot opens no package extension.
  for (const char* name : {"proxy", "Proxy2", "A.mov", "cache", "P-Mariage", "lrdata", ".x", ".cache", ".lrdata",
                           ".hidden.mov", "..A.mov", "_A.mov", ".Trashes2"})
    EXPECT_FALSE(VolumeScanner::skipped(name)) << name;

  EXPECT_EQ(VolumeScanner::compareNames(QStringLiteral("Été"), QStringLiteral("E\u0301te\u0301")), 0);
  EXPECT_LT(VolumeScanner::compareNames(QStringLiteral("Zeta"), QStringLiteral("alpha")), 0);
  EXPECT_LT(VolumeScanner::compareNames(QStringLiteral("B"), QStringLiteral("BA")), 0);
  // Above the basic plane, by code point: UTF-16 units would put U+1F600 before U+FF01.
  EXPECT_LT(VolumeScanner::compareNames(QStringLiteral("\uFF01"), QString::fromUcs4(U"\U0001F600")), 0);
}

TEST(VolumeScanner, ProjectLinks) {
  const struct {
    const char* path;
    std::optional<QString> project;
  } cases[] = {{"P-Mariage/2-RUSHS/A001.mov", "P-Mariage"},
               {"Clients/Banque/2-RUSHS/A001.mov", "Clients"},
               {"2-RUSHS/A001.mov", std::nullopt},
               {"A001.mov", std::nullopt},
               {"2024-06-01 Noces/Cam A/A001.mov", "Cam A"}};
  for (const auto& c : cases) EXPECT_EQ(VolumeScanner::projectFolder(QString::fromUtf8(c.path)), c.project) << c.path;
}

// A folder renamed at the top and a file moved and renamed below: the new rows carry the old keywords and hash.
// Two present files that could be the moved one take nothing.
TEST(VolumeScanner, MovedAndRenamedFilesAreRelinked) {
  Disk d;
  d.add("Ancien/2-RUSHS/C0001.MP4", 11);
  d.add("Ancien/2-RUSHS/C0002.MP4", 12);
  d.add("Tournage/A/clip.mov", 13, 1'700'000'100);
  d.add("Tournage/A/twin.mov", 14, 1'700'000'200);
  d.scanBoth();
  auto before = d.rows();
  d.db->addKeywords({"mariée"}, {before["Ancien/2-RUSHS/C0001.MP4"].id});
  d.db->addKeywords({"bague"}, {before["Tournage/A/clip.mov"].id});
  d.db->addKeywords({"jumeau"}, {before["Tournage/A/twin.mov"].id});
  d.db->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE file SET xxh64 = 'aaaaaaaaaaaaaaaa' WHERE id = ?")
        .bind(before["Ancien/2-RUSHS/C0001.MP4"].id)
        .run();
  });

  d.move("Ancien", "Nouveau");                             // top folder renamed
  d.move("Tournage/A/clip.mov", "Tournage/B/plan-1.mov");  // moved and renamed: same size and date
  d.move("Tournage/A/twin.mov", "Tournage/B/twin-1.mov");  // ... with a second copy of the same size and date
  ASSERT_TRUE(QFile::copy(d.root + "/Tournage/B/twin-1.mov", d.root + "/Tournage/C/twin-2.mov") ||
              (QDir().mkpath(d.root + "/Tournage/C") &&
               QFile::copy(d.root + "/Tournage/B/twin-1.mov", d.root + "/Tournage/C/twin-2.mov")));
  d.setTime("Tournage/C/twin-2.mov", 1'700'000'200);
  d.scanBoth();

  const auto after = d.rows();
  EXPECT_EQ(after.count("Ancien/2-RUSHS/C0001.MP4"), 0u);
  EXPECT_EQ(after.count("Tournage/A/clip.mov"), 0u);
  EXPECT_EQ(after.at("Nouveau/2-RUSHS/C0001.MP4").keywords, QStringList{"mariée"});
  EXPECT_EQ(after.at("Nouveau/2-RUSHS/C0001.MP4").xxh64, QStringLiteral("aaaaaaaaaaaaaaaa"));
  EXPECT_EQ(after.at("Tournage/B/plan-1.mov").keywords, QStringList{"bague"});
  EXPECT_EQ(after.at("Tournage/B/twin-1.mov").keywords, QStringList());
  EXPECT_EQ(after.at("Tournage/C/twin-2.mov").keywords, QStringList());
  EXPECT_EQ(after.count("Tournage/A/twin.mov"), 0u) << "gone twice: forgotten, not relinked";
  for (const auto& [path, row] : after) EXPECT_FALSE(row.missing) << path.toStdString();
}

// Killed while walking the third folder: the next scan goes on after the second, skips the root files, and its
// closing pass drops the resume point.
TEST(VolumeScanner, AScanKilledMidwayResumesAfterTheLastFinishedFolder) {
  const QString base = makeTempDir(QStringLiteral("reprise"));
  const QString libraryFile = base + "/bibliotheque.sqlite";
  Disk d(base + "/DISQUE", QStringLiteral("UUID-REPRISE"), Library::open(libraryFile));
  d.add("root.mov");
  d.add("A/a.mov");
  d.add("B/b.mov");
  d.add("C/c.mov");
  d.add("D/d.mov");

  // Through the application's own spawner: QProcess forks a process that already runs threads, which the thread
  // checker refuses.
  ChildProcess helper(vantel::test::binDir() + "/core_volumes_scan_helper", {libraryFile, d.root, d.uuid, "C"},
                      {ChildProcess::ErrorOutput::merged, false, std::nullopt});
  QByteArray out;
  ASSERT_EQ(helper.readUntil(out, "ready", 0, ChildProcess::deadlineAfter(60)), ChildProcess::Read::marker)
      << out.toStdString();
  helper.signalGroup(SIGKILL);
  const auto exit = helper.waitForExit(ChildProcess::deadlineAfter(10));
  ASSERT_TRUE(exit);
  ASSERT_EQ(*exit, (ChildProcess::Exit{true, SIGKILL}));

  EXPECT_EQ(d.resumePoint(), QStringLiteral("B"));
  EXPECT_EQ(d.paths(), (QStringList{"A/a.mov", "B/b.mov", "root.mov"}));
  EXPECT_FALSE(d.scanned());

  // Changes in what was finished are not looked at again until the next whole scan.
  ASSERT_TRUE(QFile::remove(d.root + "/root.mov"));
  ASSERT_TRUE(QFile::remove(d.root + "/A/a.mov"));
  d.scan(true);
  EXPECT_EQ(d.foldersReported(), (QStringList{"C", "D"}));
  EXPECT_EQ(d.paths(), (QStringList{"A/a.mov", "B/b.mov", "C/c.mov", "D/d.mov", "root.mov"}));
  EXPECT_FALSE(d.resumePoint());
  EXPECT_TRUE(d.scanned());
}

// Eject: the scan stops at the next folder without an error to show, keeps the folders it finished and the resume
// point, and marks nothing missing.
TEST(VolumeScanner, ACancelledScanStopsSilentlyAndKeepsItsResumePoint) {
  Disk d;
  for (const char* path : {"A/a.mov", "B/b.mov", "C/c.mov"}) d.add(path);
  d.scanBoth();
  ASSERT_TRUE(QFile::remove(d.root + "/C/c.mov"));
  d.add("B/new.mov");

  std::stop_source eject;
  EXPECT_THROW(d.scan(true, eject.get_token(),
                      [&](const ScanProgress& p) {
                        if (p.currentFolder == "B") eject.request_stop();
                      }),
               VolumeScanner::Cancelled);
  EXPECT_EQ(d.resumePoint(), QStringLiteral("A"));
  EXPECT_EQ(d.paths(), (QStringList{"A/a.mov", "B/b.mov", "C/c.mov"})) << "nothing of B written, nothing marked";

  d.scan(true);
  EXPECT_EQ(d.foldersReported(), (QStringList{"B", "C"}));
  EXPECT_EQ(d.paths(), (QStringList{"A/a.mov", "B/b.mov", "B/new.mov"}));
  EXPECT_FALSE(d.resumePoint());
}

// What cannot be read is not gone: a folder whose listing breaks off during the scan and a file whose properties
// fail keep their rows, keywords and all, through both passes; a folder really removed loses them.
TEST(VolumeScanner, UnreadableFoldersAndFilesKeepTheirRows) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "mounting a test disk needs root";
  vantel::test::FaultyCard card(makeTempDir(QStringLiteral("lecteur")) + "/DISQUE");
  card.addFile("Archives/2019/a.mov", "a");
  card.addFile("Archives/2019/b.mov", "b");
  card.addFile("Archives/2020/c.mov", "c");
  card.addFile("Photos/p1.jpg", "p");
  card.addFile("Photos/p2.jpg", "q");
  card.addFile("Sons/s.wav", "s");
  ASSERT_TRUE(card.mount());
  Disk d(card.mountPoint(), QStringLiteral("UUID-FAUTIF"));
  d.scanBoth();
  ASSERT_EQ(d.paths().size(), 6);
  for (const auto& [path, row] : d.rows()) d.db->addKeywords({"gardé"}, {row.id});

  {
    std::lock_guard<std::mutex> hold(card.lock);
    card.nodes.remove("/Sons/s.wav");
    card.nodes.remove("/Sons");
  }
  card.breakProperties("Photos/p2.jpg");
  // The folder breaks once the scan has begun, after its first entry.
  d.scan(true, {}, [&](const ScanProgress& p) {
    if (p.currentFolder == "Archives") card.breakListing("Archives/2019", 1);
  });
  d.scan(false);

  const auto rows = d.rows();
  for (const char* kept :
       {"Archives/2019/a.mov", "Archives/2019/b.mov", "Archives/2020/c.mov", "Photos/p1.jpg", "Photos/p2.jpg"}) {
    ASSERT_EQ(rows.count(kept), 1u) << kept;
    EXPECT_FALSE(rows.at(kept).missing) << kept;
    EXPECT_EQ(rows.at(kept).keywords, QStringList{"gardé"}) << kept;
  }
  EXPECT_EQ(rows.count("Sons/s.wav"), 0u) << "removed: forgotten at the end of the full pass";
}

// Unplugged mid-scan: the call ends with DiskGone after the folders it finished, and the disk's absence marks
// nothing missing.
TEST(VolumeScanner, ADiskGoneMidScanMarksNothingMissing) {
  const QString shelf = makeTempDir(QStringLiteral("etagere"));
  Disk d(shelf + "/DISQUE");
  for (const char* path : {"A/a.mov", "B/b.mov", "C/c.mov"}) d.add(path);
  d.scanBoth();
  EXPECT_THROW(d.scan(true, {},
                      [&](const ScanProgress& p) {
                        if (p.currentFolder == "B") {
                          ASSERT_TRUE(QDir().rename(d.root, shelf + "/ailleurs"));
                        }
                      }),
               VolumeScanner::DiskGone);
  EXPECT_EQ(d.paths(), (QStringList{"A/a.mov", "B/b.mov", "C/c.mov"}));
  EXPECT_EQ(d.resumePoint(), QStringLiteral("A"));
}

// Unplugged while the full pass asks the media tools about a folder's files (thousands under one project folder):
// the scan stops at the next file instead of asking about every file of a disk that is gone, and marks nothing
// missing.
TEST(VolumeScanner, ADiskGoneWhileItsFilesAreProbedStopsAtTheNextFile) {
  const QString shelf = makeTempDir(QStringLiteral("etagere"));
  Disk d(shelf + "/DISQUE");
  for (int i = 0; i < 20; ++i) d.add(QStringLiteral("P-Film/clip%1.mov").arg(i));
  d.scan(true);
  const int before = d.probe.calls;
  bool pulled = false;
  EXPECT_THROW(d.scan(false, {},
                      [&](const ScanProgress& p) {
                        if (!pulled && p.currentFolder.startsWith(QStringLiteral("P-Film · "))) {
                          pulled = true;
                          ASSERT_TRUE(QDir().rename(d.root, shelf + "/ailleurs"));
                        }
                      }),
               VolumeScanner::DiskGone);
  EXPECT_TRUE(pulled);
  EXPECT_LE(d.probe.calls - before, 1) << "files of the gone disk asked about";
  EXPECT_EQ(d.paths().size(), 20);
  EXPECT_TRUE(d.paths(true).isEmpty());
}

// Folders are read by several threads, yet the listing keeps the order one reader walking depth first gives: the
// order rows are written in. The tree is wider than the folders that may wait for a thread (64).
TEST(VolumeScanner, AListingKeepsTheOrderOfOneReaderDepthFirst) {
  const QString root = makeTempDir(QStringLiteral("arbre"));
  for (int a = 0; a < 30; ++a)
    for (int b = 0; b < 12; ++b)
      for (int f = 0; f < 3; ++f)
        ASSERT_TRUE(writeFile(QStringLiteral("%1/T/d%2/e%3/%4.mov").arg(root).arg(a).arg(b).arg(f), "x"));
  for (int f = 0; f < 5; ++f) ASSERT_TRUE(writeFile(QStringLiteral("%1/T/d7/top%2.wav").arg(root).arg(f), "x"));

  QStringList expected;
  const std::function<void(const QString&, const QString&)> walk = [&](const QString& folder, const QString& prefix) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    ASSERT_NE(dir, nullptr);
    while (const dirent* e = ::readdir(dir)) {
      const QString name = QString::fromUtf8(e->d_name);
      if (name.startsWith(QLatin1Char('.'))) continue;
      if (e->d_type == DT_DIR)
        walk(folder + QLatin1Char('/') + name, prefix + name + QLatin1Char('/'));
      else
        expected.append(prefix + name);
    }
    ::closedir(dir);
  };
  walk(root + QStringLiteral("/T"), QStringLiteral("T/"));
  ASSERT_EQ(expected.size(), 30 * 12 * 3 + 5);

  for (int round = 0; round < 3; ++round) {
    const VolumeScanner::Listing listing = VolumeScanner::listFiles(root, QStringLiteral("T"));
    QStringList paths;
    for (const VolumeScanner::Found& f : listing.files) paths.append(f.path);
    EXPECT_EQ(paths, expected) << "round " << round;
    EXPECT_TRUE(listing.unreadableFolders.isEmpty());
  }
}
