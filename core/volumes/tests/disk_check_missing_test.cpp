// A file an import verified on a disk stays that disk's to account for: once a scan found it gone, a check of the
// disk still looks for it at its place and says it missing, with the disks that hold another copy.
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
// Seen by a scan only, then gone: no import vouches for it on the disk.
const QString scanned = QStringLiteral("P-Mariage/2-RUSHS/VIEUX.MOV");

QByteArray clip(char fill) { return QByteArray(64 * 1024, fill); }

}  // namespace

TEST(DiskCheckMissing, ARecordedFileAScanFoundGoneIsLookedForAtItsPlace) {
  const struct {
    const char* name;
    std::optional<QByteArray> onDisk;  // what stands at its place now
    QStringList missing, damaged, missingCopies;
    int checked;
  } cases[] = {
      {"gone from the disk", std::nullopt, {path}, {}, {backup}, 0},
      {"back as the card gave it", clip('a'), {}, {}, {}, 1},
      {"back with other bytes", clip('b'), {}, {path}, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::shared_ptr<AppDatabase> db = Library::inMemory();
    const QString root = vantel::test::makeTempDir(QStringLiteral("travail"));
    db->setPhysicalDisksSource([] { return QHash<QString, QString>{{work, "sda"}, {backup, "sdb"}}; });
    XXH64Hasher h;
    h.update(clip('a'));
    const CardFile source = fixture::card(QStringLiteral("PRIVATE/M4ROOT/CLIP/A001.MOV"), clip('a').size());
    const CopyResult r = fixture::result(source, target, h.finalize(), {{work, true}, {backup, true}});
    db->recordIngest(fixture::plan(project, "FX3", {r}), {r}, 2, IngestRecord::Status::complete, std::nullopt,
                     fixture::at("2026-03-05T10:00:00"), fixture::at("2026-03-05T10:05:00"), Destination{work, root},
                     std::nullopt);
    for (const QString& uuid : {work, backup}) db->indexImported(fixture::disk(uuid, uuid), project, {r}, {}, {});
    db->queue().write([&](DatabaseConnection& w) {
      w.prepare("UPDATE file SET missing = 1 WHERE volumeUUID = ? AND relativePath = ?").bind(work, path).run();
      w.prepare(
           "INSERT INTO file (volumeUUID, relativePath, kind, size, modified, xxh64, missing) "
           "VALUES (?, ?, 'video', 1, '2026-03-01 10:00:00.000', '0123456789abcdef', 1)")
          .bind(work, scanned)
          .run();
    });
    if (c.onDisk) {
      ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, *c.onDisk));
    }

    const DiskVerifier::Report report = DiskVerifier::verify(DiskCheckFiles::of(db, work), root, {}, {});
    EXPECT_EQ(report.missing, c.missing);
    EXPECT_EQ(report.damaged, c.damaged);
    EXPECT_EQ(report.missingCopies, c.missingCopies);
    EXPECT_EQ(report.checked, c.checked);
    EXPECT_TRUE(report.complete());
  }
}
