// A scan that finds a card's copy gone forgets its row: the card it came from must stop counting that copy then, not
// only at the next disk check, and count it again once a check reads it back with the card's bytes.
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/database_scan_library.h"
#include "core/database/disk_check_files.h"
#include "core/database/tests/library_fixture.h"
#include "core/ingest/media_probe.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "core/volumes/volume_scanner.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <optional>
#include <thread>

namespace {

const QString work = QStringLiteral("UUID-TRAVAIL");
const QString backup = QStringLiteral("UUID-SECOURS");
const QString project = QStringLiteral("P-Mariage");
const QString target = QStringLiteral("2-RUSHS/A001.MOV");
const QString path = project + QLatin1Char('/') + target;
const QString notes = project + QStringLiteral("/notes.txt");  // on the disk, never on a card

QByteArray clip(char fill) { return QByteArray(64 * 1024, fill); }

class NoProbe : public MediaProbe {
 public:
  MediaInfo probe(const QString&) const override { return {}; }
};

// The application's two passes of « Lire ce disque ».
void scanBoth(const std::shared_ptr<AppDatabase>& db, const QString& root) {
  DatabaseScanLibrary library(db);
  NoProbe probe;
  VolumeScanner scanner(library, probe);
  for (const bool quick : {true, false}) {
    // A row the quick pass marked is missing since before the full pass only once the clock (whole ms) moved on.
    const QDateTime last = QDateTime::currentDateTimeUtc();
    while (QDateTime::currentDateTimeUtc() <= last) std::this_thread::yield();
    scanner.scan(root, VolumeIdentity{work, QStringLiteral("TRAVAIL"), true, root}, quick, [](const ScanProgress&) {});
  }
}

QStringList rows(const std::shared_ptr<AppDatabase>& db, const char* sql) {
  return db->queue().read([&](DatabaseConnection& c) {
    QStringList out;
    Query q = c.prepare(sql);
    q.bind(work);
    while (q.step()) out.append(q.text(0));
    out.sort();
    return out;
  });
}

}  // namespace

TEST(ScanGoneCopy, ACardsCopyAScanFindsGoneStopsCountingUntilACheckReadsItBack) {
  const struct {
    const char* name;
    std::optional<QByteArray> backLater;  // what stands at its place when the disk is checked
    QStringList missingThen, damagedThen;
    bool savedTwiceAtTheEnd;
  } cases[] = {
      {"still gone", std::nullopt, {path}, {}, false},
      {"back as the card gave it", clip('a'), {}, {}, true},
      {"back with other bytes", clip('b'), {}, {path}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<AppDatabase> db = Library::inMemory();
    const QString root = vantel::test::makeTempDir(QStringLiteral("travail"));
    db->setPhysicalDisksSource([] { return QHash<QString, QString>{{work, "sda"}, {backup, "sdb"}}; });
    XXH64Hasher h;
    h.update(clip('a'));
    const quint64 cardDigest = h.finalize();
    const CardFile source = fixture::card(QStringLiteral("PRIVATE/M4ROOT/CLIP/A001.MOV"), clip('a').size());
    const FileFingerprint fp = FileFingerprint::of(source);
    const CopyResult r = fixture::result(source, target, cardDigest, {{work, true}, {backup, true}});
    db->recordIngest(fixture::plan(project, "FX3", {r}), {r}, 2, IngestRecord::Status::complete, std::nullopt,
                     fixture::at("2026-03-05T10:00:00"), fixture::at("2026-03-05T10:05:00"), Destination{work, root},
                     std::nullopt);
    for (const QString& uuid : {work, backup}) db->indexImported(fixture::disk(uuid, uuid), project, {r}, {}, {});
    ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, clip('a')));
    ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + notes, QByteArray("rappel")));
    scanBoth(db, root);
    const auto byTheCard = [cardDigest](const FileFingerprint&) { return std::optional<quint64>(cardDigest); };
    ASSERT_EQ(db->notSavedTwice({fp}, byTheCard), 0);
    ASSERT_TRUE(db->importedFingerprints().contains(fp));

    ASSERT_TRUE(QFile::remove(root + QLatin1Char('/') + path));
    ASSERT_TRUE(QFile::remove(root + QLatin1Char('/') + notes));
    scanBoth(db, root);
    // The scan forgets both rows, as it always did; the card's copy stops counting, the other file is no card's.
    EXPECT_EQ(rows(db, "SELECT relativePath FROM file WHERE volumeUUID = ?"), QStringList());
    EXPECT_EQ(rows(db, "SELECT relativePath FROM damagedCopy WHERE volumeUUID = ?"), QStringList{path});
    EXPECT_EQ(db->notSavedTwice({fp}, byTheCard), 1);
    EXPECT_FALSE(db->importedFingerprints().contains(fp));
    const QList<AppDatabase::IngestSummary> summaries = db->recentIngestSummaries(10);
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].onTwoDisks, 0);

    // A check still looks for it at its place, and reads it if it is back.
    if (c.backLater) {
      ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, *c.backLater));
    }
    const DiskVerifier::Report check = DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {});
    EXPECT_EQ(check.missing, c.missingThen);
    EXPECT_EQ(check.damaged, c.damagedThen);
    EXPECT_EQ(db->notSavedTwice({fp}, byTheCard), c.savedTwiceAtTheEnd ? 0 : 1);
    EXPECT_EQ(db->importedFingerprints().contains(fp), c.savedTwiceAtTheEnd);
  }
}

TEST(ScanGoneCopy, ACopyFoundBadThatIsMovedOnItsDiskIsStillBadAtItsNewPlace) {
  const QString moved = project + QStringLiteral("/2-RUSHS/JOUR1/A001.MOV");
  const QString plan = project + QStringLiteral("/2-RUSHS/PLAN.MP4");  // indexed by a scan, never on a card
  const QString planMoved = project + QStringLiteral("/3-EXTRAS/PLAN.MP4");
  const std::shared_ptr<AppDatabase> db = Library::inMemory();
  const QString root = vantel::test::makeTempDir(QStringLiteral("travail"));
  XXH64Hasher h;
  h.update(clip('a'));
  const CardFile source = fixture::card(QStringLiteral("PRIVATE/M4ROOT/CLIP/A001.MOV"), clip('a').size());
  const CopyResult r = fixture::result(source, target, h.finalize(), {{work, true}, {backup, true}});
  db->recordIngest(fixture::plan(project, "FX3", {r}), {r}, 2, IngestRecord::Status::complete, std::nullopt,
                   fixture::at("2026-03-05T10:00:00"), fixture::at("2026-03-05T10:05:00"), Destination{work, root},
                   std::nullopt);
  ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, clip('a')));
  ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + plan, QByteArray("plan de coupe")));
  scanBoth(db, root);
  ASSERT_TRUE(DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {}).ok());

  // Both rot in place (same size), a check finds them bad, then both are moved into other folders of the project.
  QFile clipFile(root + QLatin1Char('/') + path);
  ASSERT_TRUE(clipFile.open(QIODevice::ReadWrite));
  ASSERT_TRUE(clipFile.seek(100));
  ASSERT_EQ(clipFile.write("x"), 1);
  clipFile.close();
  QFile planFile(root + QLatin1Char('/') + plan);
  ASSERT_TRUE(planFile.open(QIODevice::ReadWrite));
  ASSERT_EQ(planFile.write("R"), 1);
  planFile.close();
  const DiskVerifier::Report found = DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {});
  ASSERT_EQ(QSet<QString>(found.damaged.cbegin(), found.damaged.cend()), (QSet<QString>{path, plan}));
  ASSERT_TRUE(QDir(root).mkpath(project + QStringLiteral("/2-RUSHS/JOUR1")));
  ASSERT_TRUE(QDir(root).mkpath(project + QStringLiteral("/3-EXTRAS")));
  ASSERT_TRUE(QFile::rename(root + QLatin1Char('/') + path, root + QLatin1Char('/') + moved));
  ASSERT_TRUE(QFile::rename(root + QLatin1Char('/') + plan, root + QLatin1Char('/') + planMoved));
  scanBoth(db, root);

  // The rows are the moved files' now, and so is the mark: neither counts as a sound copy anywhere.
  EXPECT_EQ(rows(db, "SELECT relativePath FROM file WHERE volumeUUID = ?"), (QStringList{moved, planMoved}));
  EXPECT_EQ(rows(db, "SELECT relativePath FROM damagedCopy WHERE volumeUUID = ?"), (QStringList{moved, planMoved}));
  const QList<qint64> ids = db->queue().read([&](DatabaseConnection& c) {
    QList<qint64> out;
    Query q = c.prepare("SELECT id FROM file WHERE volumeUUID = ?");
    q.bind(work);
    while (q.step()) out.append(q.int64(0));
    return out;
  });
  EXPECT_EQ(DiskCheckFiles::damagedFiles(*db, ids), QSet<qint64>(ids.cbegin(), ids.cend()));
  // The next check reads them where they are, against what they should hold, and misses nothing.
  const DiskVerifier::Report again = DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {});
  EXPECT_EQ(QSet<QString>(again.damaged.cbegin(), again.damaged.cend()), (QSet<QString>{moved, planMoved}));
  EXPECT_EQ(again.missing, QStringList());
}
