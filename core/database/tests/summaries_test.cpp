/*
 * Checks the summary queries of AppDatabase against one small history held in memory. SetUp writes
 * two kinds of data that the queries read separately or combine: ingests with their copy results,
 * and file rows per disk. Each test gets a fresh database, so planning a backup in one doesn't
 * affect another. The expected figures all derive from the sizes and dates in SetUp, and changing
 * a row there shifts the results of several tests.
 */
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Decimal gigabytes in 64 bits: 50 * GB would not fit in an int.
constexpr qint64 GB = 1'000'000'000;

// A small history: project P-A on disks W (10 GB) and B (4 GB), P-B on W, P-Vide without files.
class IngestSummaries : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Library::inMemory();
    // The same results serve as the plan and as its outcome. The end is 60 seconds after the
    // start, which gives the duration of 60.0 expected in the recent ingests.
    const auto ingest = [&](const char* date, const char* project, IngestRecord::Status status, int mode,
                            const QString& workUUID, const QString& root, const QList<CopyResult>& results) {
      return db->recordIngest(plan(QString::fromLatin1(project), "R5C", results), results, mode, status,
                              QStringLiteral("Carte"), at(date), at(date).addSecs(60), {workUUID, root}, std::nullopt);
    };
    const CardFile a = card("A001/C1.MP4", 6 * GB), b = card("A001/C2.MP4", 4 * GB), c = card("B001/C3.MP4", 1 * GB);
    // The root ends with a slash here and not in the next ingest; the pending backup must give it
    // back without one.
    single1 = ingest("2026-03-01T10:00:00", "P-A", IngestRecord::Status::single, 1, "W", "/media/u/Travail/",
                     {result(a, "2-RUSHS/C1.MP4", 1, {{"W", true}}), result(b, "2-RUSHS/C2.MP4", 2, {{"W", true}})});
    single2 = ingest("2026-03-02T10:00:00", "P-A", IngestRecord::Status::single, 1, "ARCH", "/media/u/Archive",
                     {result(c, "2-RUSHS/C3.MP4", 3, {{"ARCH", true}})});
    // C3 is verified on W and B, C1 on W only: two files, 7 GB, and just one of them on two disks.
    twoDisks = ingest("2026-03-03T10:00:00", "P-B", IngestRecord::Status::complete, 2, "W", "/",
                      {result(c, "x/C3.MP4", 3, {{"W", true}, {"B", true}}), result(a, "x/C1.MP4", 1, {{"W", true}})});
    // Written as raw SQL to get rows with an absent work disk and an odd status. The fixed ids 100
    // and 101 let the tests name them.
    db->queue().write([&](DatabaseConnection& db) {
      db.execute(
          "INSERT INTO ingest(id, date, camera, project, mode, status) VALUES"
          " (100, '2026-03-04 10:00:00.000', 'A', 'P-A', 1, 'single'),"      // no work disk recorded
          " (101, '2026-03-05 10:00:00.000', 'A', 'P-C', 1, 'Complete');");  // a word no build wrote
    });

    addFile(*db, "W", "P-A/2-RUSHS/C1.MP4", 6 * GB);
    addFile(*db, "W", "P-A/2-RUSHS/C2.MP4", 4 * GB, MediaKind::video, "2026-03-09T10:00:00");
    // The photo and the sound weigh nothing, so they change the file counts but not the sums.
    addFile(*db, "W", "P-A/7-PHOTOS/I.CR3", 0, MediaKind::photo);
    addFile(*db, "W", "P-A/3-SON/S.WAV", 0, MediaKind::audio);
    // Same relative path as on W but 4 GB instead of 6, so a result shows which copy was counted.
    const FileRecord copyB = addFile(*db, "B", "P-A/2-RUSHS/C1.MP4", 4 * GB);
    const FileRecord gone = addFile(*db, "B", "P-A/2-RUSHS/gone.MP4", 50 * GB);
    addFile(*db, "W", "P-B/x/C3.MP4", 1 * GB, MediaKind::video, "2026-02-01T10:00:00");
    addFile(*db, "W", "P-B/x/C4.MP4", 2 * GB, MediaKind::video, "2026-02-01T10:00:00");
    addFile(*db, "W", "P-Fichiers/x.MOV", 3 * GB, MediaKind::video, "2026-04-01T10:00:00");
    db->queue().write([&](DatabaseConnection& c) {
      // The 50 GB file is marked missing; if a query counted it, the sums for B would be plainly
      // wrong.
      c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(*gone.id).run();
      c.prepare("INSERT INTO aiInfo VALUES (?, 'd', 'm', '2026-03-10 00:00:00.000')").bind(*copyB.id).run();
      AppDatabase::projectID(c, "P-Vide");
    });
  }

  // Filled by SetUp before each test; the ids are those of the three ingests recorded through
  // recordIngest.
  std::shared_ptr<AppDatabase> db;
  qint64 single1 = 0, single2 = 0, twoDisks = 0;
};

}  // namespace

TEST_F(IngestSummaries, SingleCopiesAndTheirPlannedSecondCopy) {
  // Ingests are counted, not files: the two recorded ones and number 100. The second argument
  // lists work disks to leave out.
  EXPECT_EQ(db->singleCopyCount("P-A", {}), 3);
  EXPECT_EQ(db->singleCopyCount("P-A", {"ARCH"}), 2);
  EXPECT_EQ(db->singleCopyCount("P-A", {"ARCH", ""}), 1);  // the ingest without a work disk counts as ""
  EXPECT_TRUE(db->pendingBackups().isEmpty());

  // Planning moves the three ingests from the single copies to the pending backups, hence 0 on one
  // side and 3 on the other.
  db->planBackup("P-A");
  EXPECT_EQ(db->singleCopyCount("P-A", {}), 0);
  QList<AppDatabase::PendingBackup> pending = db->pendingBackups();
  // Sorted by id so that the test doesn't depend on the order of the query.
  std::sort(pending.begin(), pending.end(), [](const auto& x, const auto& y) { return x.ingestID < y.ingestID; });
  ASSERT_EQ(pending.size(), 3);
  EXPECT_EQ(pending[0].ingestID, single1);
  EXPECT_EQ(pending[0].workUUID, QStringLiteral("W"));
  EXPECT_EQ(pending[0].workRoot, QStringLiteral("/media/u/Travail"));
  EXPECT_EQ(QSet<QString>(pending[0].relativeTargets.begin(), pending[0].relativeTargets.end()),
            (QSet<QString>{"2-RUSHS/C1.MP4", "2-RUSHS/C2.MP4"}));
  EXPECT_EQ(pending[1].ingestID, single2);
  // Without a recorded work disk the backup is still listed, with an empty identity, "/" as root
  // and no targets.
  EXPECT_EQ(pending[2], (AppDatabase::PendingBackup{100, "P-A", "", "/", {}}));

  QList<qint64> since;
  for (const auto& p : db->ingests(at("2026-03-03T10:00:00"))) since << p.ingestID;
  std::sort(since.begin(), since.end());
  EXPECT_EQ(since, QList<qint64>({twoDisks, 100, 101}));  // the given moment included
}

TEST_F(IngestSummaries, ProjectsPerDisk) {
  // P-A counts 6 + 4 = 10 GB, not the 14 GB of both disks together. P-Vide has no file and is
  // absent.
  EXPECT_EQ(db->projectSizes(), (QHash<QString, qint64>{{"P-A", 10 * GB}, {"P-B", 3 * GB}, {"P-Fichiers", 3 * GB}}));
  EXPECT_EQ(db->projectVolumes(),
            (QHash<QString, QSet<QString>>{{"P-A", {"W", "B"}}, {"P-B", {"W"}}, {"P-Fichiers", {"W"}}}));
  // P-A is on W and B. With no source of physical disks set, each volume counts as one disk.
  EXPECT_EQ(db->projectDiskCounts(), (QHash<QString, int>{{"P-A", 2}, {"P-B", 1}, {"P-Fichiers", 1}}));

  // W and B are two partitions of one drive: P-A lies on one disk.
  db->setPhysicalDisksSource([] { return QHash<QString, QString>{{"W", "drive"}, {"B", "drive"}}; });
  EXPECT_EQ(db->projectDiskCounts(), (QHash<QString, int>{{"P-A", 1}, {"P-B", 1}, {"P-Fichiers", 1}}));

  const auto byVolume = db->projectsByVolume(30);
  const QList<StatusReport::DiskProject> onW = byVolume.value("W");
  ASSERT_EQ(onW.size(), 3);
  EXPECT_EQ(onW[0], (StatusReport::DiskProject{"P-A", 10 * GB}));  // largest first; equal sums in any order
  EXPECT_EQ(QSet<QString>({onW[1].name, onW[2].name}), (QSet<QString>{"P-B", "P-Fichiers"}));
  // P-B and P-Fichiers tie at 3 GB, so their sum is checked rather than their order.
  EXPECT_EQ(onW[1].bytes + onW[2].bytes, 6 * GB);
  EXPECT_EQ(byVolume.value("B"), (QList<StatusReport::DiskProject>{{"P-A", 4 * GB}}));
  // The limit applies to each disk, not to the whole result: with 1, both W and B still give their
  // largest project.
  const auto largest = db->projectsByVolume(1);
  EXPECT_EQ(largest.value("W"), (QList<StatusReport::DiskProject>{{"P-A", 10 * GB}}));
  EXPECT_EQ(largest.value("B"), (QList<StatusReport::DiskProject>{{"P-A", 4 * GB}}));
  EXPECT_TRUE(db->projectsByVolume(0).isEmpty());
}

TEST_F(IngestSummaries, RecentIngestsAndProjectTotals) {
  const QList<AppDatabase::IngestSummary> recent = db->recentIngestSummaries(10);
  // Newest first: P-C on 5 March, ingest 100, the P-B ingest, then the two recorded for P-A.
  ASSERT_EQ(recent.size(), 5);
  EXPECT_EQ(recent[0].project, QStringLiteral("P-C"));
  EXPECT_EQ(recent[0].status, IngestRecord::Status::failed);  // an unknown word is never "complete"
  EXPECT_EQ(recent[0].files, 0);
  EXPECT_EQ(recent[0].bytes, 0);
  EXPECT_EQ(recent[2], (AppDatabase::IngestSummary{at("2026-03-03T10:00:00"), "R5C", "P-B", QStringLiteral("Carte"),
                                                   60.0, IngestRecord::Status::complete, 2, 2, 7 * GB, 1}));
  // The oldest ingest, C1 and C2: 6 + 4 = 10 GB, each verified on W alone.
  EXPECT_EQ(recent[4].files, 2);
  EXPECT_EQ(recent[4].bytes, 10 * GB);
  EXPECT_EQ(recent[4].onTwoDisks, 0);
  EXPECT_EQ(db->recentIngestSummaries(2).size(), 2);

  const QList<AppDatabase::ProjectSummary> projects = db->projectSummaries(20);
  QStringList order;
  for (const auto& p : projects) order << p.name;
  // By last import, else the latest file date; a project with neither comes last.
  EXPECT_EQ(order, QStringList({"P-Fichiers", "P-A", "P-B", "P-Vide"}));
  // Five files present, four on W and one on B, for 10 + 4 = 14 GB. The 1 matches the single
  // aiInfo row, and the 4 matches three videos plus one photo. The date is that of ingest 100,
  // although a file is dated 9 March.
  EXPECT_EQ(projects[1], (AppDatabase::ProjectSummary{"P-A", at("2026-03-04T10:00:00"), 5, 14 * GB, 1, 4}));
  // P-Fichiers was never imported: its file date places it in the list but is not reported as an
  // import.
  EXPECT_EQ(projects[0].lastImportAt, std::nullopt);
  EXPECT_EQ(projects[3], (AppDatabase::ProjectSummary{"P-Vide", std::nullopt, 0, 0, 0, 0}));
  EXPECT_EQ(db->projectSummaries(1).size(), 1);
}
