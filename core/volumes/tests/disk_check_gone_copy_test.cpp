// A copy a disk check finds gone is no copy: the card it came from must stop counting it (never « formatable » on
// the word of a file that is not there), and it counts again only once a check reads it back with the card's bytes.
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/disk_check_files.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

#include <optional>

namespace {

const QString work = QStringLiteral("UUID-TRAVAIL");
const QString backup = QStringLiteral("UUID-SECOURS");
const QString project = QStringLiteral("P-Mariage");
const QString target = QStringLiteral("2-RUSHS/A001.MOV");
const QString path = project + QLatin1Char('/') + target;

QByteArray clip(char fill) { return QByteArray(64 * 1024, fill); }

}  // namespace

TEST(DiskCheckGoneCopy, AFileFoundMissingStopsCountingAsACopyOfItsCard) {
  const struct {
    const char* name;
    bool scanSawItGone;                   // the library's row was marked missing before the check
    std::optional<QByteArray> backLater;  // what stands at its place at a second check
    QStringList missingThen, damagedThen;
    bool savedTwiceAtTheEnd;
  } cases[] = {
      {"gone, the scan not run since", false, std::nullopt, {path}, {}, false},
      {"gone, the scan saw it gone", true, std::nullopt, {path}, {}, false},
      {"back as the card gave it", true, clip('a'), {}, {}, true},
      {"back with other bytes", true, clip('b'), {}, {path}, false},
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
    if (c.scanSawItGone)
      db->queue().write([&](DatabaseConnection& w) {
        w.prepare("UPDATE file SET missing = 1 WHERE volumeUUID = ? AND relativePath = ?").bind(work, path).run();
      });
    const auto byTheCard = [cardDigest](const FileFingerprint&) { return std::optional<quint64>(cardDigest); };
    ASSERT_EQ(db->notSavedTwice({fp}, byTheCard), 0);

    const DiskVerifier::Report first = DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {});
    EXPECT_EQ(first.missing, QStringList{path});
    EXPECT_TRUE(first.complete());
    // One copy is left, on the backup: the card is not saved twice, by any count of it.
    EXPECT_EQ(db->notSavedTwice({fp}, byTheCard), 1);
    EXPECT_FALSE(db->importedFingerprints().contains(fp));
    const QList<AppDatabase::IngestSummary> summaries = db->recentIngestSummaries(10);
    ASSERT_EQ(summaries.size(), 1);
    EXPECT_EQ(summaries[0].onTwoDisks, 0);

    // Checked again: still looked for at its place, and read if it is back.
    if (c.backLater) {
      ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, *c.backLater));
    }
    const DiskVerifier::Report second = DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {});
    EXPECT_EQ(second.missing, c.missingThen);
    EXPECT_EQ(second.damaged, c.damagedThen);
    EXPECT_EQ(second.missingCopies, c.missingThen.isEmpty() ? QStringList() : QStringList{backup});
    EXPECT_EQ(db->notSavedTwice({fp}, byTheCard), c.savedTwiceAtTheEnd ? 0 : 1);
    EXPECT_EQ(db->importedFingerprints().contains(fp), c.savedTwiceAtTheEnd);
  }
}
