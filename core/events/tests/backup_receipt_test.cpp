/*
 * Follows a backup receipt from the computer that writes it to the station that relies on it. On
 * the writing side, record and catchUp turn verified copies into one JSON file per project, signed
 * when a seed is given. On the reading side, load turns away incomplete files, refusal checks
 * signature, project, disk and date, and apply marks the matching rows of a station's library and
 * completes its imports. The fixtures share t0 as the event's start, "W" as work disk and "B" as
 * backup disk. The last tests cover the file that holds the signing key.
 */
#include "core/copy/xxh64.h"
#include "core/library/library.h"
#include "core/database/app_database.h"
#include "core/database/verified_disks.h"
#include "core/events/backup_receipt.h"
#include "core/events/receipt_seal.h"
#include "tests/support/absent_disk.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

using treetest::Tree;

namespace {

// Serves both as the time of files and as the start of the event, so receipt dates are written as
// offsets from it: t0 minus one second is already too old.
const QDateTime t0(QDate(2026, 5, 2), QTime(9, 0, 0), QTimeZone::utc());

// Builds the outcome of a copy without touching a disk. `verified` maps a disk to whether the copy
// was verified there, and that is what record filters on.
CopyResult result(const QString& target, qint64 size, quint64 hash, QMap<QString, bool> verified) {
  const CardFile source{QStringLiteral("/carte/") + target, target, size, t0, MediaKind::video};
  return CopyResult(PlannedCopy{source, target}, hash, std::move(verified));
}

QStringList keysOf(const QMap<QString, BackupReceipt::File>& files) { return files.keys(); }

}  // namespace

TEST(BackupReceipt, RecordKeepsWhatIsVerifiedOnItsDisk) {
  const QString in = vantel::test::makeTempDir();
  const QString file = *BackupReceipt::path(in, QStringLiteral("P-Gala"));
  EXPECT_EQ(file, in + QStringLiteral("/recus/P-Gala.json"));

  // A.MOV is verified on W but not on B, so there is nothing to record for B: the count is 0 and
  // no file is created.
  EXPECT_EQ(BackupReceipt::record({result("2-RUSHS/A.MOV", 5, 1, {{"W", true}, {"B", false}})}, "B", "Sauvegarde",
                                  "P-Gala", in, t0),
            0);
  EXPECT_FALSE(FileIO::exists(file));

  // B.MOV is given before A.MOV to show that the file lists entries by path, and C.MOV, not
  // verified on B, is left out, hence 2.
  EXPECT_EQ(BackupReceipt::record({result("2-RUSHS/B.MOV", 7, 0xABCDEF0123456789, {{"B", true}}),
                                   result("2-RUSHS/A.MOV", 5, 0x1122, {{"B", true}}),
                                   result("2-RUSHS/C.MOV", 9, 3, {{"B", false}})},
                                  "B", "Sauvegarde", "P-Gala", in, t0),
            2);
  const QByteArray text = vantel::test::readFile(file);
  // Digests are written as 16 lower-case digits padded with zeros, so 0x1122 becomes
  // 0000000000001122. Both entries are matched in one string, which also pins their order.
  EXPECT_TRUE(text.contains(
      R"("2-RUSHS/A.MOV":{"size":5,"xxh64":"0000000000001122"},"2-RUSHS/B.MOV":{"size":7,"xxh64":"abcdef0123456789"})"))
      << text.constData();
  auto loaded = BackupReceipt::load(file);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->disk, QStringLiteral("B"));
  EXPECT_EQ(loaded->updated, t0);
  EXPECT_EQ(loaded->files.value("2-RUSHS/B.MOV"), (BackupReceipt::File{7, 0xABCDEF0123456789}));

  // The same target again takes the new size; the count is this call's.
  EXPECT_EQ(BackupReceipt::record({result("2-RUSHS/A.MOV", 6, 4, {{"B", true}})}, "B", "Autre nom", "P-Gala", in,
                                  t0.addSecs(60)),
            1);
  loaded = BackupReceipt::load(file);
  EXPECT_EQ(loaded->files.value("2-RUSHS/A.MOV"), (BackupReceipt::File{6, 4}));
  // A.MOV was replaced, not added, and B.MOV from the first call is still there.
  EXPECT_EQ(loaded->files.size(), 2);
  // The second call gave "Autre nom", but for the same disk the name first recorded stays.
  EXPECT_EQ(loaded->diskName, QStringLiteral("Sauvegarde"));
  EXPECT_EQ(loaded->updated, t0.addSecs(60));

  // Another disk: started afresh.
  BackupReceipt::record({result("2-RUSHS/D.MOV", 1, 5, {{"C", true}})}, "C", "Studio", "P-Gala", in, t0);
  loaded = BackupReceipt::load(file);
  // A receipt describes one disk only. Entries proven on B say nothing about C, so they must not
  // survive the change of disk.
  EXPECT_EQ(loaded->disk, QStringLiteral("C"));
  EXPECT_EQ(keysOf(loaded->files), QStringList{"2-RUSHS/D.MOV"});
}

TEST(BackupReceipt, LoadRefusesAnyFileNotWhole) {
  const QByteArray good = R"({"project":"P-Gala","disk":"B","diskName":"Sauvegarde","updated":"2026-05-02T09:00:00Z",)"
                          R"("files":{"2-RUSHS/A.MOV":{"size":5,"xxh64":"00000000DEADBEEF"}}})";
  const auto decoded = BackupReceipt::fromJson(good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->files.value("2-RUSHS/A.MOV").xxh64, 0xDEADBEEFu);  // either case
  // Each case alters one thing in the sound text. A single bad entry or field must make the whole
  // receipt unreadable, rather than be dropped while the rest is kept.
  const struct {
    const char* why;
    const char* from;
    const char* to;
  } cases[] = {
      {"sizes only, no digest", R"({"size":5,"xxh64":"00000000DEADBEEF"})", "5"},
      {"short digest", "00000000DEADBEEF", "DEADBEEF"},
      {"digest not hexadecimal", "00000000DEADBEEF", "00000000DEADBEEG"},
      {"fraction of a second", "09:00:00Z", "09:00:00.250Z"},
      {"no disk name", R"("diskName":"Sauvegarde",)", ""},
      {"empty disk", R"("disk":"B")", R"("disk":"")"},
      {"path out of the project", "2-RUSHS/A.MOV", "../A.MOV"},
      {"absolute path", "2-RUSHS/A.MOV", "/A.MOV"},
      {"project that is a path", R"("project":"P-Gala")", R"("project":"P-Gala/x")"},
  };
  for (const auto& c : cases) {
    QByteArray bad = good;
    bad.replace(c.from, c.to);
    // Guards the table itself: a `from` that no longer occurs in the text would leave it sound,
    // and the case would test nothing.
    ASSERT_NE(bad, good) << c.why;
    EXPECT_FALSE(BackupReceipt::fromJson(bad)) << c.why;
  }
  // A missing file reads as no receipt, without an exception, which lets callers load before
  // anything has been recorded.
  EXPECT_FALSE(BackupReceipt::load(vantel::test::makeTempDir() + QStringLiteral("/absent.json")));
}

TEST(BackupReceipt, FilesToCatchUp) {
  // All entries share the same time, so only path and size can tell them apart.
  const auto e = [](const char* p, qint64 size) { return MirrorSync::Entry{QString::fromUtf8(p), size, t0}; };
  MirrorSync::Listing source, backup;
  for (const auto& x : {e("2-RUSHS/new.MOV", 5), e("2-RUSHS/known.MOV", 5), e("2-RUSHS/known-other-size.MOV", 6),
                        e("2-RUSHS/not-on-backup.MOV", 5), e("2-RUSHS/other-size-on-backup.MOV", 5),
                        e("7-PHOTOS/BRUTES/a.CR3", 9), e("7-PHOTOS/EXPORTS/b.JPG", 9), e("4-MONTAGE/c.drp", 9)})
    source.insert(x.relativePath, x);
  for (const auto& x : {e("2-RUSHS/new.MOV", 5), e("2-RUSHS/known.MOV", 5), e("2-RUSHS/known-other-size.MOV", 6),
                        e("2-RUSHS/other-size-on-backup.MOV", 4), e("7-PHOTOS/BRUTES/a.CR3", 9),
                        e("7-PHOTOS/EXPORTS/b.JPG", 9), e("4-MONTAGE/c.drp", 9)})
    backup.insert(x.relativePath, x);
  // The receipt knows both files at size 5, but known-other-size.MOV now measures 6 on both disks,
  // so its old proof no longer counts.
  const QMap<QString, BackupReceipt::File> known{{"2-RUSHS/known.MOV", {5, 1}},
                                                 {"2-RUSHS/known-other-size.MOV", {5, 1}}};
  QStringList got;
  for (const auto& x : BackupReceipt::unverified(known, source, backup)) got << x.relativePath;
  // A file is due when source and backup hold it at the same size and the receipt does not have it
  // at that size. known.MOV is already proven, one file is absent from the backup, and another
  // measures 5 against 4. The files under EXPORTS and 4-MONTAGE agree on both sides and are still
  // not asked for.
  EXPECT_EQ(got, (QStringList{"2-RUSHS/known-other-size.MOV", "2-RUSHS/new.MOV", "7-PHOTOS/BRUTES/a.CR3"}));
}

TEST(BackupReceipt, CatchUpBatchByBatch) {
  const QString base = vantel::test::makeTempDir();
  const QString exchange = base + QStringLiteral("/evenement");
  const QString receipt = *BackupReceipt::path(exchange, QStringLiteral("P-Gala"));
  Tree station(base + QStringLiteral("/poste/P-Gala")), other(base + QStringLiteral("/autre/P-Gala")),
      studio(base + QStringLiteral("/studio/P-Gala"));
  // Station and studio get identical files, from 64 to 123 bytes, so each pair can be verified.
  for (int i = 0; i < 60; ++i) {
    const QString p = QStringLiteral("2-RUSHS/C%1.MOV").arg(i, 3, 10, QLatin1Char('0'));
    station.file(p, 64 + i, treetest::base(), quint64(i + 1));
    studio.file(p, 64 + i, treetest::base(), quint64(i + 1));
  }
  // Pending on two disks: copied from the first only.
  other.file("2-RUSHS/C000.MOV", 64, treetest::base(), 1);
  // The order must match `dirs` below: position 1 is the studio, disk B, and the 1 passed to
  // catchUp points to it as the backup.
  const QList<Destination> dests{{"W1", base + QStringLiteral("/poste")},
                                 {"B", base + QStringLiteral("/studio")},
                                 {"W2", base + QStringLiteral("/autre")}};
  const QStringList dirs{station.root, studio.root, other.root};

  QList<std::pair<qint64, qint64>> reports;
  QList<int> inReceipt;
  const QList<CopyResult> results =
      BackupReceipt::catchUp(dirs, dests, 1, QStringLiteral("P-Gala"), QStringLiteral("Studio"), {}, receipt, 25,
                             [&](qint64 done, qint64 total) {
                               // The receipt is read back from inside the callback, to see what is
                               // already on disk when progress is reported.
                               reports.append({done, total});
                               const auto r = BackupReceipt::load(receipt);
                               inReceipt.append(r ? int(r->files.size()) : 0);
                             });
  // The total counts the pending files per disk, 60 on W1 and 1 on W2, hence 61. C000.MOV is
  // handled once, so the count ends at 60. With batches of 25 the steps are 25, 50 and 60.
  EXPECT_EQ(reports, (QList<std::pair<qint64, qint64>>{{0, 61}, {25, 61}, {50, 61}, {60, 61}}));
  // Each batch is in the receipt before its progress is reported, so a run stopped after the
  // second report would keep its 50 entries. The first report comes before any work, when no
  // receipt exists yet.
  EXPECT_EQ(inReceipt, (QList<int>{0, 25, 50, 60}));
  EXPECT_EQ(results.size(), 60);
  const auto r = BackupReceipt::load(receipt);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->files.size(), 60);
  // The recorded digest must be that of the backup's own file, computed again here from the
  // studio's copy.
  EXPECT_EQ(r->files.value("2-RUSHS/C007.MOV").xxh64, xxh64OfFile(studio.at("2-RUSHS/C007.MOV"), 1 << 20));

  reports.clear();
  // With the backup disk alone there is no source to compare with. The result is empty and the
  // callback is not called, not even with zeros.
  EXPECT_TRUE(BackupReceipt::catchUp({studio.root}, {dests[1]}, 0, QStringLiteral("P-Gala"), QStringLiteral("Studio"),
                                     {}, receipt, 25,
                                     [&](qint64 d, qint64 t) {
                                       reports.append({d, t});
                                     })
                  .isEmpty());
  EXPECT_TRUE(reports.isEmpty());
}

namespace {

// A station's library: its copies of the project, each with the size and digest recorded when it was imported.
struct StationLibrary {
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  // The event that receipts are judged against: project P-Gala, work disk W, started at t0.
  EventRecord event{std::nullopt, QStringLiteral("P-Gala"), QStringLiteral("W"), std::nullopt, std::nullopt, t0,
                    std::nullopt};

  // Each call adds an import of its own with a single file. `verifiedOn` is a comma-separated list
  // of disks, such as "W,B", and an absent digest is stored as NULL.
  void copy(const char* target, qint64 size, std::optional<QString> digest, const char* verifiedOn = "W",
            const char* project = "P-Gala") {
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO ingest(date, camera, project, mode, status) VALUES (?, 'FX6', ?, 1, 'complete')")
          .bind(t0, QString::fromUtf8(project))
          .run();
      const FileFingerprint f{QString::fromUtf8(target).section(QLatin1Char('/'), -1), size, t0};
      c.prepare(
           "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) "
           "VALUES (?, ?, ?, ?, ?)")
          .bind(c.lastInsertRowid(), QString::fromUtf8(f.toJson()), verifiedOn, target, digest)
          .run();
    });
  }
  // Lists targets from all projects, so a copy marked in the wrong project shows up as a repeated
  // name. The list of disks is parsed, not searched as text, so a disk whose name merely contains
  // the one asked for does not match.
  QStringList markedOn(const char* disk) {
    return db->queue().read([&](DatabaseConnection& c) {
      QStringList out;
      Query q = c.prepare("SELECT relativeTarget, verifiedOn FROM ingestFile ORDER BY relativeTarget");
      while (q.step())
        if (VerifiedDisks::parse(q.text(1)).contains(QString::fromUtf8(disk))) out << q.text(0);
      return out;
    });
  }
};

// The central computer's key, and another computer's.
const QByteArray centralSeed = QByteArray(32, '\x11');
const QByteArray otherSeed = QByteArray(32, '\x22');
// Stations check with this public key, while the seed it comes from is what signs. It has to be
// defined after `centralSeed`, because objects in one file are initialised from top to bottom.
const QByteArray centralKey = *ReceiptSeal::publicKey(centralSeed);

// The old signature is cleared first, so a receipt signed again is signed over the same content as
// a new one. The parameter is a copy, and the caller's receipt stays unchanged.
BackupReceipt signedWith(BackupReceipt r, const QByteArray& seed) {
  r.signature.clear();
  r.signature = *ReceiptSeal::sign(seed, r.signedBytes());
  return r;
}

// Acceptable by default: disk B, project P-Gala, dated ten minutes after the event's start and
// signed by the central computer. A test then changes just the point it is about.
BackupReceipt receiptOf(QMap<QString, BackupReceipt::File> files, const char* disk = "B",
                        const QDateTime& updated = t0.addSecs(600), const char* project = "P-Gala") {
  return signedWith(
      {QString::fromUtf8(project), QString::fromUtf8(disk), QStringLiteral("Studio"), updated, std::move(files), {}},
      centralSeed);
}

}  // namespace

TEST(BackupReceipt, ApplyMarksOnlyWhatMatchesOurRecords) {
  StationLibrary lib;
  lib.copy("2-RUSHS/A.MOV", 10, "00000000000000aa");
  lib.copy("2-RUSHS/B.MOV", 20, "00000000000000BB");  // recorded in capitals by an older writer
  lib.copy("2-RUSHS/C.MOV", 30, "00000000000000cc");
  lib.copy("2-RUSHS/D.MOV", 40, std::nullopt);  // no digest recorded: nothing to compare with
  lib.copy("2-RUSHS/E.MOV", 50, "00000000000000ee", "W,B");
  // Same path, size and digest, but in another project: the receipt for P-Gala must not reach it.
  lib.copy("2-RUSHS/A.MOV", 10, "00000000000000aa", "W", "P-Autre");
  const BackupReceipt receipt = receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}},
                                           {"2-RUSHS/B.MOV", {20, 0xbb}},
                                           {"2-RUSHS/C.MOV", {31, 0xcc}},  // another size
                                           {"2-RUSHS/D.MOV", {40, 0xdd}},
                                           {"2-RUSHS/E.MOV", {50, 0xee}},
                                           {"2-RUSHS/Z.MOV", {1, 1}}});
  // Only A.MOV and B.MOV are newly marked. C.MOV differs in size (30 against 31), D.MOV has no
  // digest to compare, E.MOV already carries B, and Z.MOV is not in the library.
  EXPECT_EQ(BackupReceipt::apply(*lib.db, receipt, lib.event, "B", centralKey), 2);
  // E.MOV appears because of its earlier mark. A.MOV would appear twice if the copy of P-Autre had
  // been marked as well.
  EXPECT_EQ(lib.markedOn("B"), (QStringList{"2-RUSHS/A.MOV", "2-RUSHS/B.MOV", "2-RUSHS/E.MOV"}));
  EXPECT_EQ(BackupReceipt::apply(*lib.db, receipt, lib.event, "B", centralKey), 0);  // nothing left to mark
}

namespace {

// One import of the station's card, its files copied on the work disk "W" with the digests recorded then.
qint64 importOf(AppDatabase& db, const char* status, const QList<std::pair<const char*, const char*>>& files) {
  // Unlike StationLibrary::copy, this puts several files under one import, since an import
  // completes only when all of them are proven. Each file has size 10 and digest aa, so one
  // receipt entry fits them all.
  return db.queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO ingest(date, camera, project, mode, status) VALUES (?, 'FX6', 'P-Gala', 1, ?)")
        .bind(t0.addSecs(60), QString::fromUtf8(status))
        .run();
    // Kept before the loop, because each file inserted below changes the last row id.
    const qint64 id = c.lastInsertRowid();
    for (const auto& [target, verifiedOn] : files) {
      const FileFingerprint f{QString::fromUtf8(target).section(QLatin1Char('/'), -1), 10, t0};
      c.prepare(
           "INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget, xxh64) "
           "VALUES (?, ?, ?, ?, '00000000000000aa')")
          .bind(id, QString::fromUtf8(f.toJson()), QString::fromUtf8(verifiedOn), QString::fromUtf8(target))
          .run();
    }
    return id;
  });
}

// An import that does not exist gives an empty string, which matches none of the statuses
// expected.
QString statusOf(AppDatabase& db, qint64 ingest) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT status FROM ingest WHERE id = ?");
    q.bind(ingest);
    return q.step() ? q.text(0) : QString();
  });
}

}  // namespace

// The station's own card waits for the central's backup: a receipt that proves every file of an import there
// completes it (nothing waits for the Sauvegarde any more); one that proves only some files leaves it waiting.
TEST(BackupReceipt, AReceiptCoveringEveryFileOfAnImportCompletesIt) {
  StationLibrary lib;
  // Matches the size and digest that importOf gives to each file.
  const BackupReceipt::File ten{10, 0xaa};
  struct Case {
    const char* name;
    const char* status;
    QList<std::pair<const char*, const char*>> files;
    const char* afterPart;  // after a receipt of A, B and M only
    const char* afterAll;   // after a receipt of every file
  };
  // The targets differ from case to case, so all the imports can live in one library without one
  // proving another.
  const Case cases[] = {
      {"waiting, three files",
       "backupPending",
       {{"2-RUSHS/A.MOV", "W"}, {"2-RUSHS/B.MOV", "W"}, {"2-RUSHS/C.MOV", "W"}},
       "backupPending",
       "complete"},
      {"waiting, marked by an earlier receipt", "backupPending", {{"2-RUSHS/M.MOV", "W,B"}}, "complete", "complete"},
      {"a single copy", "single", {{"2-RUSHS/S.MOV", "W"}}, "single", "complete"},
      {"failed", "failed", {{"2-RUSHS/F.MOV", "W"}}, "failed", "failed"},
      {"a file the receipt never lists",
       "backupPending",
       {{"2-RUSHS/D.MOV", "W"}, {"2-RUSHS/HORS.MOV", "W"}},
       "backupPending",
       "backupPending"},
  };
  QList<qint64> ids;
  for (const auto& c : cases) ids.append(importOf(*lib.db, c.status, c.files));
  // Only the cases that start as "backupPending" count, three of the five; "single" and "failed"
  // do not.
  EXPECT_EQ(lib.db->pendingBackups().size(), 3);

  // The imports the receipt covers that are complete, whether this receipt or an earlier one completed them.
  const auto wholeAfter = [&](const char* Case::*after) {
    // `after` selects the column to read, so the same loop gives the expected set for both
    // receipts.
    QSet<qint64> out;
    for (qsizetype i = 0; i < ids.size(); ++i)
      if (QByteArray(cases[i].*after) == "complete") out.insert(ids[i]);
    return out;
  };
  int completed = -1;
  // Both outputs start with values that apply could not leave there: it must set the count and
  // replace the set, not add to it.
  QSet<qint64> whole = {-5};
  BackupReceipt::apply(*lib.db, receiptOf({{"2-RUSHS/A.MOV", ten}, {"2-RUSHS/B.MOV", ten}, {"2-RUSHS/M.MOV", ten}}),
                       lib.event, "B", centralKey, &completed, &whole);
  // The import of M.MOV completes even though its file was already marked for B, so the status is
  // worked out again and not only when a mark is added. The first import still lacks C.MOV.
  EXPECT_EQ(completed, 1);
  for (qsizetype i = 0; i < ids.size(); ++i)
    EXPECT_EQ(statusOf(*lib.db, ids[i]), QString::fromUtf8(cases[i].afterPart)) << cases[i].name;
  EXPECT_EQ(whole, wholeAfter(&Case::afterPart));

  // HORS.MOV is left out, so its import stays waiting although D.MOV, its other file, is proven.
  QMap<QString, BackupReceipt::File> every;
  for (const auto& c : cases)
    for (const auto& [target, on] : c.files)
      if (QByteArray(target) != "2-RUSHS/HORS.MOV") every.insert(QString::fromUtf8(target), ten);
  BackupReceipt::apply(*lib.db, receiptOf(every), lib.event, "B", centralKey, &completed, &whole);
  // The import of three files and the single copy complete now. The one of M.MOV was complete
  // already and is not counted again, and the failed one stays failed although its file is proven.
  EXPECT_EQ(completed, 2);
  for (qsizetype i = 0; i < ids.size(); ++i)
    EXPECT_EQ(statusOf(*lib.db, ids[i]), QString::fromUtf8(cases[i].afterAll)) << cases[i].name;
  EXPECT_EQ(whole, wholeAfter(&Case::afterAll));
  // Read again, the same receipt completes nothing more and still names the imports it covers.
  BackupReceipt::apply(*lib.db, receiptOf(every), lib.event, "B", centralKey, &completed, &whole);
  EXPECT_EQ(completed, 0);
  EXPECT_EQ(whole, wholeAfter(&Case::afterAll));
  // What still waits is the import with HORS.MOV.
  EXPECT_EQ(lib.db->pendingBackups().size(), 1);

  // A refused receipt completes nothing.
  const qint64 later = importOf(*lib.db, "backupPending", {{"2-RUSHS/L.MOV", "W"}});
  BackupReceipt forged = receiptOf({{"2-RUSHS/L.MOV", ten}});
  // Content, disk and date are acceptable; only the signature comes from the other seed, so it
  // alone causes the refusal.
  forged.signature = signedWith(forged, otherSeed).signature;
  BackupReceipt::apply(*lib.db, forged, lib.event, "B", centralKey, &completed, &whole);
  EXPECT_EQ(completed, 0);
  // `whole` still held the imports of the previous call: a refusal must empty it, or the caller
  // would take them for covered by this receipt.
  EXPECT_TRUE(whole.isEmpty());
  EXPECT_EQ(statusOf(*lib.db, later), QStringLiteral("backupPending"));
}

// Any Mac that can write the exchange folder can write a receipt: none of these may make a card formattable.
TEST(BackupReceipt, ForgedStaleAndForeignReceiptsAreRefused) {
  BackupReceipt unsignedReceipt = receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}});
  unsignedReceipt.signature.clear();
  // The file is added after receiptOf has signed, so the signature no longer fits the content,
  // though both entries look plausible.
  BackupReceipt grown = receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}});
  grown.files.insert("2-RUSHS/B.MOV", {20, 0xbb});  // a file added to the central's signed receipt
  // `refusal` is what the check on the receipt as a whole must answer. The first case passes that
  // check, since its signature, disk and date are right, and is stopped only by apply, where
  // digest 0x1234 does not match the recorded aa.
  const struct {
    const char* why;
    BackupReceipt receipt;
    const char* knownBackup;
    BackupReceipt::Refusal refusal;
  } cases[] = {
      {"forged: the sizes right, the content made up", receiptOf({{"2-RUSHS/A.MOV", {10, 0x1234}}}), "B",
       BackupReceipt::Refusal::none},
      {"stale: written before the event started", receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}, "B", t0.addSecs(-1)), "B",
       BackupReceipt::Refusal::stale},
      {"foreign disk: not the event's backup disk", receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}, "X"), "B",
       BackupReceipt::Refusal::otherDisk},
      {"no backup disk known", receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}), "", BackupReceipt::Refusal::otherDisk},
      {"the work disk named as backup", receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}, "W"), "B",
       BackupReceipt::Refusal::otherDisk},
      {"another project's receipt", receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}, "B", t0.addSecs(600), "P-Autre"), "B",
       BackupReceipt::Refusal::otherProject},
      {"the real sizes and digests, unsigned", unsignedReceipt, "B", BackupReceipt::Refusal::notAuthentic},
      {"the real sizes and digests, signed by another computer",
       signedWith(receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}), otherSeed), "B", BackupReceipt::Refusal::notAuthentic},
      {"the central's receipt with a file added", grown, "B", BackupReceipt::Refusal::notAuthentic},
  };
  // A new library for each case, so a mark made wrongly in one cannot hide in or spoil the next.
  for (const auto& c : cases) {
    StationLibrary lib;
    lib.copy("2-RUSHS/A.MOV", 10, "00000000000000aa");
    lib.copy("2-RUSHS/A.MOV", 10, "00000000000000aa", "W", "P-Autre");
    EXPECT_EQ(BackupReceipt::refusal(c.receipt, lib.event, QString::fromUtf8(c.knownBackup), centralKey), c.refusal)
        << c.why;
    EXPECT_EQ(BackupReceipt::apply(*lib.db, c.receipt, lib.event, QString::fromUtf8(c.knownBackup), centralKey), 0)
        << c.why;
    // Both copies, the one of P-Gala and the one of P-Autre, must still be marked for W, hence the
    // size of 2, and neither for B nor X.
    EXPECT_TRUE(lib.markedOn("B").isEmpty() && lib.markedOn("X").isEmpty() && lib.markedOn("W").size() == 2) << c.why;
  }
  // The same receipt, sound, is taken; one written in the event's first second too.
  StationLibrary lib;
  lib.copy("2-RUSHS/A.MOV", 10, "00000000000000aa");
  // Dated exactly t0: only a receipt strictly older than the event's start is stale.
  EXPECT_EQ(BackupReceipt::apply(*lib.db, receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}, "B", t0), lib.event, "B",
                                 centralKey),
            1);
  // Without a key taken from the central computer, no receipt is taken at all.
  StationLibrary keyless;
  keyless.copy("2-RUSHS/A.MOV", 10, "00000000000000aa");
  EXPECT_EQ(BackupReceipt::apply(*keyless.db, receiptOf({{"2-RUSHS/A.MOV", {10, 0xaa}}}), keyless.event, "B", {}), 0);
}

// The central computer signs what it records, and never builds on a file in its place that it did not sign: a
// forged receipt's entries would otherwise come back under its signature.
TEST(BackupReceipt, RecordSignsAndDropsAReceiptItDidNotSign) {
  const QString in = vantel::test::makeTempDir();
  const QString file = *BackupReceipt::path(in, QStringLiteral("P-Gala"));
  ASSERT_TRUE(QDir().mkpath(in + QStringLiteral("/recus")));
  BackupReceipt forged = receiptOf({{"2-RUSHS/FAUX.MOV", {10, 0xaa}}});
  // The rest is what the central computer would write for this project and disk, so the missing
  // signature is the only reason to drop the file.
  forged.signature.clear();
  ASSERT_TRUE(vantel::test::writeFile(file, forged.toJson()));
  EXPECT_EQ(BackupReceipt::record({result("2-RUSHS/A.MOV", 5, 0x1122, {{"B", true}})}, "B", "Studio", "P-Gala", in, t0,
                                  centralSeed),
            1);
  std::optional<BackupReceipt> loaded = BackupReceipt::load(file);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(loaded->authentic(centralKey));
  // Shows that the check above depends on the key and does not accept just any signed receipt.
  EXPECT_FALSE(loaded->authentic(*ReceiptSeal::publicKey(otherSeed)));
  // FAUX.MOV is gone: the receipt was started again from this call's copies alone.
  EXPECT_EQ(keysOf(loaded->files), QStringList{"2-RUSHS/A.MOV"});
  // Its own signed receipt is built upon.
  EXPECT_EQ(BackupReceipt::record({result("2-RUSHS/B.MOV", 6, 0x33, {{"B", true}})}, "B", "Studio", "P-Gala", in,
                                  t0.addSecs(1), centralSeed),
            1);
  loaded = BackupReceipt::load(file);
  ASSERT_TRUE(loaded);
  // Adding B.MOV changes the content, so the receipt must have been signed afresh and not kept its
  // earlier signature.
  EXPECT_TRUE(loaded->authentic(centralKey));
  EXPECT_EQ(keysOf(loaded->files), (QStringList{"2-RUSHS/A.MOV", "2-RUSHS/B.MOV"}));
}

// The key is made once, in a file only its owner reads, and the same key is read back; a damaged file is
// replaced.
TEST(ReceiptSeal, TheKeyIsMadeOnceAndKeptPrivate) {
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/cle");
  const std::optional<QByteArray> made = ReceiptSeal::loadOrCreate(path);
  ASSERT_TRUE(made);
  // Only the rights of the group and of others are compared, and none may be set; the owner's are
  // left out of the check.
  EXPECT_EQ(QFileInfo(path).permissions() &
                (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFileDevice::Permissions());
  // Reading back the same key matters because stations hold its public half: with a new key on
  // each start, they would refuse the receipts that follow.
  EXPECT_EQ(ReceiptSeal::loadOrCreate(path), made);
  const QByteArray signature = *ReceiptSeal::sign(*made, "reçu");
  // Checks the pair of keys both ways: the right message passes, while a changed message or an
  // unrelated public key fails.
  EXPECT_TRUE(ReceiptSeal::verify(*ReceiptSeal::publicKey(*made), "reçu", signature));
  EXPECT_FALSE(ReceiptSeal::verify(*ReceiptSeal::publicKey(*made), "reçu modifié", signature));
  EXPECT_FALSE(ReceiptSeal::verify(centralKey, "reçu", signature));
  // These bytes are no usable key. loadOrCreate must neither return them nor give up, but make
  // another key, which therefore differs from the first.
  ASSERT_TRUE(vantel::test::writeFile(path, "abîmée"));
  const std::optional<QByteArray> again = ReceiptSeal::loadOrCreate(path);
  ASSERT_TRUE(again);
  EXPECT_NE(again, made);
}

// The key lies on the application folder's disk: with that disk not plugged in, none is made in its empty folder,
// which the stations would be given in place of the key they know.
TEST(ReceiptSeal, NoKeyIsMadeInTheEmptyFolderOfADiskNotPluggedIn) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  // The failure is reported as an empty result, not as an exception.
  EXPECT_FALSE(ReceiptSeal::loadOrCreate(ReceiptSeal::file()));
  EXPECT_EQ(disk.written(), QStringList());
}
