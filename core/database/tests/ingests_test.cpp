/*
 * Tests the import history of a library and the indexing of imported files. recordIngest writes an
 * ingest row and a row per copied file, naming the disks it was verified on; indexImported turns
 * the same copy results into file rows, keywords and full text for one disk. notSavedTwice,
 * importedFingerprints and recentIngestSummaries then judge from the history which files have two
 * copies. Each test builds its own library, in memory except for the one about the writer's cache.
 * The helpers here read or write the history tables directly, to deal with the stored form rather
 * than the library's reading of it.
 */
#include "core/copy/card_fingerprint.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/file_table.h"
#include "core/database/verified_disks.h"
#include "core/library/library.h"
#include "library_fixture.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <SQLiteCpp/Exception.h>

#include <sqlite3.h>

using namespace fixture;

namespace {

// The optional members keep a NULL column apart from an empty text: a file verified nowhere has an
// empty verifiedOn but no xxh64 at all.
struct IngestFileRow {
  QString fingerprint, verifiedOn;
  std::optional<QString> relativeTarget, xxh64;
};

QList<IngestFileRow> ingestFiles(AppDatabase& db, qint64 ingest) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare(
        "SELECT fileFingerprint, verifiedOn, relativeTarget, xxh64 FROM ingestFile WHERE ingestID = ? ORDER BY rowid");
    q.bind(ingest);
    QList<IngestFileRow> rows;
    while (q.step()) rows << IngestFileRow{q.text(0), q.text(1), q.optionalText(2), q.optionalText(3)};
    return rows;
  });
}

std::optional<QString> ingestColumn(AppDatabase& db, qint64 ingest, const char* column) {
  return db.queue().read([&](DatabaseConnection& c) {
    // A column name cannot be bound as a parameter, so it is put into the SQL text; callers pass
    // fixed names. An ingest that does not exist and a NULL column both give an empty optional.
    Query q = c.prepareOnce(QStringLiteral("SELECT %1 FROM ingest WHERE id = ?").arg(QLatin1String(column)));
    q.bind(ingest);
    return q.step() ? q.optionalText(0) : std::optional<QString>();
  });
}

// The root ends with a slash here, and the history is expected to store it without one, as
// /media/u/Travail.
const Destination work{QStringLiteral("W-UUID"), QStringLiteral("/media/u/Travail/")};

// The card of these histories: each file's bytes hash to its size, as the copies recorded below were verified.
std::optional<quint64> sizeAsDigest(const FileFingerprint& f) { return quint64(f.size); }

}  // namespace

TEST(IngestHistory, RecordKeepsEachFileWithTheDisksItWasVerifiedOn) {
  const auto db = Library::inMemory();
  const CardFile a = card("A001/C0001.MP4", 1000), b = card("A001/C0002.MP4", 2000), c = card("A001/C0003.MP4", 3000);
  // The three results differ in their disks: both verified, one of two verified, none. The digest
  // of the last, 0x2, must not be stored, as no disk was verified against it.
  const QList<CopyResult> results{
      result(a, "2-RUSHS/C0001.MP4", 0xabc, {{"W-UUID", true}, {"B-UUID", true}}),
      result(b, "2-RUSHS/C0002.MP4", 0x1, {{"W-UUID", true}, {"B-UUID", false}}),
      result(c, "2-RUSHS/C0003.MP4", 0x2, {}),
  };
  const QDateTime started = at("2026-03-05T10:00:00"), ended = at("2026-03-05T10:02:30.500");
  // The list of what is on the card is independent of the results: C0009 was not copied, yet it
  // must be stored.
  const QList<FileFingerprint> onCard{{a.relativePath, a.size, a.modified}, {"A001/C0009.MP4", 9, a.modified}};
  const qint64 id = db->recordIngest(plan("P-Tournage", "R5C", results), results, 2, IngestRecord::Status::failed,
                                     QStringLiteral("Carte 1"), started, ended, work, onCard);

  const QList<IngestRecord> ingests = db->ingests(10);
  ASSERT_EQ(ingests.size(), 1);
  EXPECT_EQ(ingests[0].id, id);
  EXPECT_EQ(ingests[0].date, started);
  EXPECT_EQ(ingests[0].camera, QStringLiteral("R5C"));
  EXPECT_EQ(ingests[0].project, QStringLiteral("P-Tournage"));
  EXPECT_EQ(ingests[0].cardLabel, QStringLiteral("Carte 1"));
  EXPECT_EQ(ingests[0].mode, 2);
  EXPECT_EQ(ingests[0].status, IngestRecord::Status::failed);
  // From 10:00:00 to 10:02:30.500 is 150.5 seconds, so the milliseconds have to be kept.
  EXPECT_DOUBLE_EQ(*ingests[0].duration, 150.5);
  EXPECT_EQ(ingestColumn(*db, id, "workUUID"), QStringLiteral("W-UUID"));
  EXPECT_EQ(ingestColumn(*db, id, "workRoot"), QStringLiteral("/media/u/Travail"));
  EXPECT_FALSE(ingestColumn(*db, id, "cardOperator"));
  const QJsonArray cardFiles = QJsonDocument::fromJson(ingestColumn(*db, id, "cardFiles")->toUtf8()).array();
  ASSERT_EQ(cardFiles.size(), 2);
  EXPECT_EQ(FileFingerprint::fromJsonObject(cardFiles[1].toObject()), onCard[1]);

  const QList<IngestFileRow> rows = ingestFiles(*db, id);
  ASSERT_EQ(rows.size(), 3);
  // The disks are stored sorted, whatever order the results list them in: W-UUID was given first,
  // B-UUID is written first.
  EXPECT_EQ(rows[0].verifiedOn, QStringLiteral("B-UUID,W-UUID"));
  // Digests are stored as sixteen hexadecimal digits, padded with zeros, so 0xabc becomes
  // 0000000000000abc.
  EXPECT_EQ(rows[0].xxh64, QStringLiteral("0000000000000abc"));
  EXPECT_EQ(rows[0].relativeTarget, QStringLiteral("2-RUSHS/C0001.MP4"));
  EXPECT_EQ(FileFingerprint::fromJson(rows[0].fingerprint.toUtf8()),
            (FileFingerprint{a.relativePath, a.size, a.modified}));
  EXPECT_FALSE(rows[0].fingerprint.contains(QLatin1Char(' ')));
  EXPECT_EQ(rows[1].verifiedOn, QStringLiteral("W-UUID"));
  EXPECT_EQ(rows[1].xxh64, QStringLiteral("0000000000000001"));
  EXPECT_EQ(rows[2].verifiedOn, QString());
  EXPECT_FALSE(rows[2].xxh64);

  // No card list, no results, no time spent.
  const qint64 empty = db->recordIngest(plan("P-Tournage", "R5C", {}), {}, 1, IngestRecord::Status::complete,
                                        std::nullopt, started, started, work, std::nullopt);
  EXPECT_FALSE(ingestColumn(*db, empty, "cardFiles"));
  EXPECT_FALSE(ingestColumn(*db, empty, "cardLabel"));
  // A duration of nothing is still a duration: zero is stored as a real number, which reads as the
  // text 0.0, not as NULL.
  EXPECT_EQ(ingestColumn(*db, empty, "duration"), QStringLiteral("0.0"));
  EXPECT_TRUE(ingestFiles(*db, empty).isEmpty());
  const qint64 listed = db->recordIngest(plan("P-Tournage", "R5C", {}), {}, 1, IngestRecord::Status::complete,
                                         std::nullopt, started, started, work, QList<FileFingerprint>{});
  // An empty list and no list are kept apart: the first is stored as [], the second as NULL.
  EXPECT_EQ(ingestColumn(*db, listed, "cardFiles"), QStringLiteral("[]"));
}

TEST(IngestHistory, RecordIsAllOrNothing) {
  const auto db = Library::inMemory();
  // The trigger refuses just the file whose target is refus, so the failure comes part-way through
  // an ingest that is otherwise sound.
  db->queue().write([](DatabaseConnection& c) {
    c.execute(
        "CREATE TRIGGER refuse AFTER INSERT ON ingestFile WHEN NEW.relativeTarget = 'refus' "
        "BEGIN SELECT RAISE(ABORT, 'disque plein'); END");
  });
  const QList<CopyResult> results{result(card("a.mp4", 1), "ok", 1, {{"W-UUID", true}}),
                                  result(card("b.mp4", 1), "refus", 1, {{"W-UUID", true}})};
  EXPECT_THROW(db->recordIngest(plan("P-X", "A", results), results, 1, IngestRecord::Status::single, std::nullopt,
                                at("2026-03-05T10:00:00"), at("2026-03-05T10:00:00"), work, std::nullopt),
               SQLite::Exception);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM ingest") + scalar(*db, "SELECT count(*) FROM ingestFile"), 0);
}

TEST(IngestHistory, OneDiskNeverCountsAsTwoCopies) {
  const auto db = Library::inMemory();
  // Work and backup destinations on the same volume: the copier's results hold that disk once.
  const Destination sameDisk{QStringLiteral("W-UUID"), QStringLiteral("/media/u/Travail/Sauvegarde")};
  const CardFile f = card("A001/C0001.MP4", 1000);
  const QList<CopyResult> results{
      result(f, "2-RUSHS/C0001.MP4", 7, {{work.volumeUUID, true}, {sameDisk.volumeUUID, true}})};
  db->recordIngest(plan("P-X", "A", results), results, 2, IngestRecord::Status::complete, std::nullopt,
                   at("2026-03-05T10:00:00"), at("2026-03-05T10:01:00"), work, std::nullopt);
  // Another build appended the same disk a second time.
  db->queue().write(
      [](DatabaseConnection& c) { c.execute("UPDATE ingestFile SET verifiedOn = verifiedOn || ',W-UUID,'"); });

  // The stored text now names the disk twice and ends with a comma, which is the form the next
  // calls have to read as a single disk.
  EXPECT_EQ(ingestFiles(*db, 1)[0].verifiedOn, QStringLiteral("W-UUID,W-UUID,"));
  EXPECT_TRUE(db->importedFingerprints().isEmpty());
  EXPECT_EQ(db->recentIngestSummaries(5).first().onTwoDisks, 0);
  EXPECT_EQ(db->verifiedOn().value({f.relativePath, f.size, f.modified}), QSet<QString>{"W-UUID"});
  // parse drops empty parts and repeats, and join writes the rest in sorted order, so ,B,A,,B
  // comes back as A,B.
  EXPECT_EQ(VerifiedDisks::join(VerifiedDisks::parse(QStringLiteral(",B,A,,B"))), QStringLiteral("A,B"));
}

TEST(IngestHistory, IndexImportedEntersVerifiedMediaOfOneDisk) {
  const auto db = Library::inMemory();
  const CardFile clip = card("A001/C0001.MP4", 1000), photo = card("DCIM/IMG_1.CR3", 20, MediaKind::photo),
                 xml = card("A001/C0001M01.XML", 5, MediaKind::sidecar), other = card("A001/C0002.MP4", 30),
                 wav = card("ZOOM/Z1.WAV", 40, MediaKind::audio);
  // Indexing for disk W keeps a result when its file is media and W verified it, which leaves the
  // clip, the photo and the sound.
  const QList<CopyResult> results{
      result(clip, "2-RUSHS/R5C/C0001.MP4", 0x10, {{"W", true}, {"B", true}}),
      result(photo, "7-PHOTOS/IMG_1.CR3", 0x11, {{"W", true}}),
      result(xml, "2-RUSHS/R5C/C0001M01.XML", 0x12, {{"W", true}}),               // sidecars are not indexed
      result(other, "2-RUSHS/R5C/C0002.MP4", 0x13, {{"W", false}, {"B", true}}),  // verified elsewhere only
      result(wav, "3-SON/Z1.WAV", 0x14, {{"W", true}}),
  };
  MediaInfo info;
  info.captureDate = at("2026-03-05T09:00:00");
  info.cameraModel = QStringLiteral("Canon EOS R5 C");
  info.duration = 12.5;
  info.width = 4096;
  info.height = 2160;
  info.fps = 25;
  info.codec = QStringLiteral("h264");
  MediaInfo photoInfo;
  photoInfo.cameraModel = QStringLiteral("Sony ZV-E1");
  // Both maps are keyed by the path of the card file, not by its target. The sound file has no
  // entry, which later shows as probed being false.
  const QHash<QString, MediaInfo> infos{{clip.path, info}, {photo.path, photoInfo}};
  // Of these four words two are expected to remain: mariage differs from the first only in case,
  // and the empty one is dropped.
  const QHash<QString, QStringList> keywords{
      {clip.path, {QStringLiteral("Mariage"), QStringLiteral("mariage"), QString(), QStringLiteral("Soir")}}};

  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Mariage"), results, infos, keywords);

  const QList<FileRow> rows = db->files(QStringLiteral("W"));
  QStringList indexed;
  for (const FileRow& r : rows) indexed << r.file.relativePath;
  indexed.sort();
  EXPECT_EQ(indexed, QStringList({"Projets/P-Mariage/2-RUSHS/R5C/C0001.MP4", "Projets/P-Mariage/3-SON/Z1.WAV",
                                  "Projets/P-Mariage/7-PHOTOS/IMG_1.CR3"}));
  // Asked by path, as the pictures after an import are: the disk's own rows, in the order asked; what the disk
  // does not hold (a file verified on the backup only, a path of no file) is passed over.
  const QStringList asked{QStringLiteral("Projets/P-Mariage/7-PHOTOS/IMG_1.CR3"),
                          QStringLiteral("Projets/P-Mariage/2-RUSHS/R5C/C0002.MP4"),
                          QStringLiteral("Projets/P-Mariage/nulle-part.MP4"),
                          QStringLiteral("Projets/P-Mariage/2-RUSHS/R5C/C0001.MP4")};
  // The expected rows are picked from files() in the order asked, so the comparison covers whole
  // rows as well as their order. Two of the four paths exist on W.
  QList<FileRow> expected;
  for (const QString& path : asked)
    for (const FileRow& r : rows)
      if (r.file.relativePath == path) expected << r;
  ASSERT_EQ(expected.size(), 2);
  EXPECT_EQ(db->filesAt(QStringLiteral("W"), asked), expected);
  EXPECT_TRUE(db->filesAt(QStringLiteral("B"), {asked.first()}).isEmpty());
  EXPECT_TRUE(db->filesAt(QStringLiteral("inconnu"), asked).isEmpty());
  EXPECT_EQ(db->volumes().first().name, QStringLiteral("Travail"));

  // row points into rows, which stays alive and unchanged until the end of the test, so f still
  // describes the file as it was after the first import.
  const FileRow* row = nullptr;
  for (const FileRow& r : rows)
    if (r.file.relativePath.endsWith(QLatin1String("C0001.MP4"))) row = &r;
  ASSERT_TRUE(row);
  const FileRecord& f = row->file;
  EXPECT_EQ(f.kind, MediaKind::video);
  EXPECT_EQ(f.size, 1000);
  EXPECT_EQ(f.modified, clip.modified);
  EXPECT_TRUE(f.probed);
  EXPECT_FALSE(f.missing);
  EXPECT_EQ(f.xxh64, QStringLiteral("0000000000000010"));
  EXPECT_EQ(f.camera, QStringLiteral("R5C"));  // the short name of the model
  EXPECT_EQ(f.captureDate, info.captureDate);
  EXPECT_EQ(f.width, 4096);
  EXPECT_EQ(f.codec, QStringLiteral("h264"));
  ASSERT_TRUE(row->project);
  EXPECT_EQ(row->project->folderName, QStringLiteral("P-Mariage"));
  EXPECT_TRUE(row->project->validated);
  EXPECT_EQ(db->keywords(*f.id), QStringList({"Mariage", "Soir"}));
  // The search is looser than the stored words: soirs finds the keyword Soir. The other files of
  // the project lack that keyword, so one row is found although the project's name contains
  // Mariage.
  EXPECT_EQ(db->search(QStringLiteral("soirs mariage")).size(), 1);

  for (const FileRow& r : rows) {
    if (r.file.kind == MediaKind::photo) {
      EXPECT_EQ(r.file.camera, QStringLiteral("Sony ZV-E1"));  // no short name
    }
    if (r.file.kind == MediaKind::audio) {
      EXPECT_FALSE(r.file.probed);
      EXPECT_FALSE(r.file.camera);
    }
  }

  // Imported again, now without media information: the same row is updated, its metadata cleared.
  db->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET kind = 'photo' WHERE id = ?").bind(*f.id).run(); });
  // The kind was changed to photo beforehand to make it visible whether the import overwrites it.
  // One result is given, and the count of three rows below shows that files not named in a call
  // stay indexed.
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Mariage"), {results[0]}, {}, {});
  const auto again = db->queue().read([&](DatabaseConnection& c) { return *Records::fetchOne<FileRecord>(c, *f.id); });
  EXPECT_EQ(db->files(QStringLiteral("W")).size(), 3);
  EXPECT_EQ(again.kind, MediaKind::photo);  // a found row keeps its kind
  EXPECT_FALSE(again.probed);
  // An optional counts as true when it holds a value, so a single leftover field makes the whole
  // expression true.
  EXPECT_FALSE(again.captureDate || again.camera || again.duration || again.width || again.height || again.fps ||
               again.codec);
  EXPECT_EQ(db->keywords(*f.id), QStringList({"Mariage", "Soir"}));  // keywords are never taken off here

  // The backup disk without a prefix: only its verified files.
  db->indexImported(disk("B", "Sauvegarde"), QString(), results, infos, {});
  // With an empty prefix the targets are used as they are. The clip and C0002 are the two results
  // verified on B.
  QStringList onBackup;
  for (const FileRow& r : db->files(QStringLiteral("B"))) onBackup << r.file.relativePath;
  onBackup.sort();
  EXPECT_EQ(onBackup, QStringList({"2-RUSHS/R5C/C0001.MP4", "2-RUSHS/R5C/C0002.MP4"}));
}

TEST(IngestHistory, IndexImportedWritesTheFullTextTheLibraryWouldRebuild) {
  const auto db = Library::inMemory();
  // A keyword the library already has in another spelling, and a full-text row left under the next file's id.
  const CardFile old = card("A/old.MP4", 1);
  // This file takes identifier 1, so the next new files become 2, 3 and 4; both leftovers below
  // are placed by that count.
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Avant"),
                    {result(old, "2-RUSHS/old.MP4", 1, {{"W", true}})}, {}, {{old.path, {QStringLiteral("Mer")}}});
  // sqlite_sequence holds the highest identifier given out so far, 1 at this point, so the stray
  // text lands on rowid 2, the identifier file a will get.
  db->queue().write([](DatabaseConnection& c) {
    c.execute(
        "INSERT INTO fileFTS(rowid, text) VALUES ((SELECT seq + 1 FROM sqlite_sequence WHERE name = 'file'), "
        "'reste')");
  });
  // And a description left under the photo's id, by a library written with its foreign keys off.
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
    c.execute("PRAGMA foreign_keys = OFF");
    // Here seq + 3 is 4, the photo's identifier, as it is the third new file of the next import.
    // Foreign keys must be off, since no such file exists yet.
    c.execute(
        "INSERT INTO aiInfo(fileID, description, date) VALUES ((SELECT seq + 3 FROM sqlite_sequence WHERE "
        "name = 'file'), 'un cheval', '2026-03-05T10:00:00.000Z')");
    // The setting belongs to the connection, so it is put back for the writes that follow.
    c.execute("PRAGMA foreign_keys = ON");
  });

  const CardFile a = card("A001/C0001.MP4", 10), b = card("A001/C0002.MP4", 20),
                 photo = card("DCIM/IMG_1.CR3", 30, MediaKind::photo);
  // The repeated result must not get a text row of its own: the old file and three new ones make
  // the four rows expected below.
  const QList<CopyResult> results{
      result(a, "2-RUSHS/R5C/C0001.MP4", 1, {{"W", true}}), result(b, "2-RUSHS/R5C/C0002.MP4", 2, {{"W", true}}),
      result(photo, "7-PHOTOS/IMG_1.CR3", 3, {{"W", true}}),
      result(b, "2-RUSHS/R5C/C0002.MP4", 2, {{"W", true}}),  // met twice in one call
  };
  MediaInfo info;
  info.cameraModel = QStringLiteral("Canon EOS R5 C");
  // MER has to join the existing keyword Mer, and Soir is given twice; the text written has to
  // agree with what the keyword tables end up holding.
  const QHash<QString, QStringList> keywords{
      {b.path, {QStringLiteral("forêt")}},
      {photo.path, {QStringLiteral("Soir"), QStringLiteral("MER"), QStringLiteral("aube"), QStringLiteral("Soir")}}};
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Mariage Dupont"), results, {{a.path, info}},
                    keywords);

  // The texts are copied out first, because reindex rewrites each row and the import's own text
  // would be gone before it could be compared.
  QHash<qint64, QString> written;
  db->queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT rowid, text FROM fileFTS ORDER BY rowid");
    while (q.step()) written.insert(q.int64(0), q.text(1));
  });
  ASSERT_EQ(written.size(), 4);
  for (auto it = written.cbegin(); it != written.cend(); ++it) {
    db->queue().write([&](DatabaseConnection& c) { AppDatabase::reindex(c, it.key()); });
    const QString rebuilt = db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT text FROM fileFTS WHERE rowid = ?");
      q.bind(it.key());
      return q.step() ? q.text(0) : QString();
    });
    EXPECT_EQ(it.value(), rebuilt);
  }
  EXPECT_FALSE(written.values().contains(QStringLiteral("reste")));
  EXPECT_EQ(db->search(QStringLiteral("mer aube soir")).size(), 1);
  EXPECT_EQ(db->search(QStringLiteral("forêt dupont")).size(), 1);
  // The word cheval occurs nowhere but in the description left under identifier 4, so finding it
  // shows that the import takes aiInfo into account for new files too.
  EXPECT_EQ(db->search(QStringLiteral("cheval")).size(), 1);
}

TEST(IngestHistory, IndexImportedLinksEveryKeywordOnceInTheOrderMet) {
  const auto db = Library::inMemory();
  const CardFile kept = card("A/kept.MP4", 1);
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Lac"),
                    {result(kept, "2-RUSHS/kept.MP4", 1, {{"W", true}})}, {}, {{kept.path, {QStringLiteral("lac")}}});

  // More links than one statement writes, a keyword given twice to one file, a file that was already there.
  QList<CopyResult> results{result(kept, "2-RUSHS/kept.MP4", 1, {{"W", true}})};
  // For the file already there, soir is new and lac is already linked, so the second import adds
  // one link for it.
  QHash<QString, QStringList> keywords{{kept.path, {QStringLiteral("soir"), QStringLiteral("lac")}}};
  QList<std::pair<QString, QString>> expected;
  for (int i = 0; i < 40; ++i) {
    const CardFile file = card(QStringLiteral("A/C%1.MP4").arg(i), 100 + i);
    const QString target = QStringLiteral("2-RUSHS/C%1.MP4").arg(i);
    results << result(file, target, 1, {{"W", true}});
    QStringList words{QStringLiteral("k%1").arg(i % 5), QStringLiteral("commun")};
    // File 17 has k2 already, as 17 % 5 is 2, and gets it once more: its words are k2, k2, commun.
    if (i == 17) words.insert(1, QStringLiteral("k2"));
    keywords.insert(file.path, words);
    // The first k2 of file 17 follows the commun of file 16 and is kept; the second follows k2
    // itself and is left out. Each of the 40 files thus adds two links.
    for (const QString& word : words)
      if (!(i == 17 && word == QStringLiteral("k2") && !expected.isEmpty() && expected.last().second == word))
        expected.append({QStringLiteral("Projets/P-Lac/") + target, word});
  }
  // Prepending in reverse order puts lac, linked by the first import, before soir, and both ahead
  // of the 80 links of the new files.
  expected.prepend({QStringLiteral("Projets/P-Lac/2-RUSHS/kept.MP4"), QStringLiteral("soir")});
  expected.prepend({QStringLiteral("Projets/P-Lac/2-RUSHS/kept.MP4"), QStringLiteral("lac")});
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Lac"), results, {}, keywords);

  const auto links = db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare(
        "SELECT f.relativePath, k.text FROM fileKeyword fk JOIN file f ON f.id = fk.fileID "
        "JOIN keyword k ON k.id = fk.keywordID ORDER BY fk.rowid");
    QList<std::pair<QString, QString>> read;
    while (q.step()) read.append({q.text(0), q.text(1)});
    return read;
  });
  EXPECT_EQ(links, expected);
  // k3 goes to the files whose number leaves 3 when divided by 5, which is 8 of the 40.
  EXPECT_EQ(db->search(QStringLiteral("k3 commun")).size(), 8);
  EXPECT_EQ(db->search(QStringLiteral("soir lac")).size(), 1);
}

TEST(IngestHistory, IndexImportedUpdatesTheFilesItAlreadyHasAmongMany) {
  const auto db = Library::inMemory();
  // Files already there at both ends of a card of seventy, one of them with a name that is not ASCII.
  const auto target = [](int i) {
    return i == 66 ? QStringLiteral("2-RUSHS/Forêt_%1.MP4").arg(i) : QStringLiteral("2-RUSHS/C%1.MP4").arg(i);
  };
  // before holds three targets with size 1 and digest 7, while all holds the seventy with size 100
  // + i, so the size tells an updated row from one left alone.
  QList<CopyResult> before, all;
  for (int i = 0; i < 70; ++i) {
    const CopyResult r =
        result(card(QStringLiteral("A/C%1.MP4").arg(i), 100 + i), target(i), quint64(i), {{"W", true}});
    all << r;
    if (i == 3 || i == 65 || i == 66)
      before << result(card(QStringLiteral("A/C%1.MP4").arg(i), 1), target(i), 7, {{"W", true}});
  }
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Lac"), before, {}, {});
  const auto rows = [&] {
    return db->queue().read([](DatabaseConnection& c) {
      Query q = c.prepare("SELECT relativePath, id, size FROM file ORDER BY id");
      QMap<QString, std::pair<qint64, qint64>> read;
      while (q.step()) read.insert(q.text(0), {q.int64(1), q.int64(2)});
      return read;
    });
  };
  const auto first = rows();
  ASSERT_EQ(first.size(), 3);
  db->indexImported(disk("W", "Travail"), QStringLiteral("Projets/P-Lac"), all, {}, {});
  const auto second = rows();
  ASSERT_EQ(second.size(), 70);
  for (int i = 0; i < 70; ++i) {
    const QString path = QStringLiteral("Projets/P-Lac/") + target(i);
    ASSERT_TRUE(second.contains(path)) << path.toStdString();
    EXPECT_EQ(second[path].second, 100 + i) << path.toStdString();
    // The identifier must survive the update, because other tables, such as fileKeyword, refer to
    // a file by it.
    if (first.contains(path)) {
      EXPECT_EQ(second[path].first, first[path].first) << path.toStdString();  // the same row, updated
    }
  }
}

TEST(IngestHistory, IndexImportedRollsBackItsFilesButKeepsTheDisk) {
  const auto db = Library::inMemory();
  // The trigger refuses b.mp4 alone, so a.mp4 shows whether a file that was acceptable is taken
  // back with it.
  db->queue().write([](DatabaseConnection& c) {
    c.execute(
        "CREATE TRIGGER refuse AFTER INSERT ON file WHEN NEW.relativePath LIKE '%b.mp4' "
        "BEGIN SELECT RAISE(ABORT, 'refus'); END");
  });
  const QList<CopyResult> results{result(card("a.mp4", 1), "a.mp4", 1, {{"W", true}}),
                                  result(card("b.mp4", 1), "b.mp4", 1, {{"W", true}})};
  EXPECT_THROW(db->indexImported(disk("W", "Travail"), QString(), results, {}, {}), SQLite::Exception);
  // The disk is known even though none of its files could be indexed: its row must not share the
  // files' rollback.
  EXPECT_EQ(db->volumes().size(), 1);
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM file") + scalar(*db, "SELECT count(*) FROM fileFTS"), 0);
}

// The indexing of a card runs with a smaller writer cache; the writer has its own back afterwards, whether the
// write went through or was refused.
TEST(IngestHistory, IndexImportedGivesTheWriterItsCacheBack) {
  const QString dir = vantel::test::makeTempDir(QStringLiteral("cache"));
  const auto db = Library::open(dir + QStringLiteral("/library.sqlite"));
  // cache_size belongs to a connection, so it is asked through write, on the connection whose
  // cache is changed; a read might answer for another.
  const auto cacheSize = [&] {
    return db->queue().write([](DatabaseConnection& c) {
      Query q = c.prepareOnce(QStringLiteral("PRAGMA cache_size"));
      return q.step() ? q.int64(0) : 0;
    });
  };
  const qint64 own = cacheSize();
  // A negative cache_size is a size in KiB, so this asks that the writer's own cache is larger
  // than 16 MiB. With a small cache to begin with, the comparisons below would say little about
  // whether it was given back.
  ASSERT_LT(own, -16384);
  const QList<CopyResult> results{result(card("a.mp4", 1), "a.mp4", 1, {{"W", true}})};
  db->indexImported(disk("W", "Travail"), QString(), results, {}, {});
  EXPECT_EQ(cacheSize(), own);
  db->queue().write([](DatabaseConnection& c) {
    c.execute("CREATE TRIGGER refuse AFTER INSERT ON file BEGIN SELECT RAISE(ABORT, 'refus'); END");
  });
  // A new path is needed: a.mp4 is already indexed and would be updated, which an insert trigger
  // does not see.
  const QList<CopyResult> refused{result(card("b.mp4", 1), "b.mp4", 1, {{"W", true}})};
  EXPECT_THROW(db->indexImported(disk("W", "Travail"), QString(), refused, {}, {}), SQLite::Exception);
  EXPECT_EQ(cacheSize(), own);
}

TEST(IngestHistory, CardHashesStatusAndLatestIngests) {
  const auto db = Library::inMemory();
  const auto record = [&](const char* date, const char* project, const QList<CopyResult>& results) {
    return db->recordIngest(plan(QString::fromLatin1(project), "A", results), results, 1, IngestRecord::Status::single,
                            std::nullopt, at(date), at(date), work, std::nullopt);
  };
  const CardFile f = card("C1.MP4", 1);
  // The ingest dated 6 March is recorded before the one dated 5 March, so order by identifier and
  // order by date differ.
  const qint64 later = record("2026-03-06T10:00:00", "P-X", {result(f, "2-RUSHS/C1.MP4", 0x2, {{"W", true}})});
  const qint64 earlier = record("2026-03-05T10:00:00", "P-X",
                                {result(f, "2-RUSHS/C1.MP4", 0x1, {{"W", true}}),
                                 result(card("C2.MP4", 1), "2-RUSHS/C2.MP4", 0x3, {})});  // no digest
  record("2026-03-07T10:00:00", "P-Y", {result(f, "2-RUSHS/C1.MP4", 0x9, {{"W", true}})});
  // Both P-X ingests have C1.MP4; the digest of the later date wins, 0x2, though 0x1 was recorded
  // last. C2.MP4 has no digest to give, and the 0x9 of P-Y belongs to another project.
  EXPECT_EQ(db->cardHashes(QStringLiteral("P-X")), (QHash<QString, QString>{{"2-RUSHS/C1.MP4", "0000000000000002"}}));

  db->setIngestStatus(earlier, IngestRecord::Status::complete);
  db->setIngestStatus(4242, IngestRecord::Status::complete);  // no such ingest: nothing
  const QList<IngestRecord> newest = db->ingests(2);
  ASSERT_EQ(newest.size(), 2);
  EXPECT_EQ(newest[0].project, QStringLiteral("P-Y"));
  EXPECT_EQ(newest[1].id, later);
  EXPECT_EQ(db->ingests(5).last().status, IngestRecord::Status::complete);
}

TEST(IngestHistory, NotSavedTwiceCountsDistinctDisksOverEveryIngest) {
  const auto db = Library::inMemory();
  const auto record = [&](const QList<CopyResult>& results) {
    db->recordIngest(plan("P-X", "A", results), results, 1, IngestRecord::Status::single, std::nullopt,
                     at("2026-03-05T10:00:00"), at("2026-03-05T10:00:00"), work, std::nullopt);
  };
  const CardFile split = card("A/1.MP4", 1), sameDisk = card("A/2.MP4", 2), both = card("A/3.MP4", 3),
                 failed = card("A/4.MP4", 4), never = card("A/5.MP4", 5);
  // Over the two ingests, split reaches W and B, sameDisk reaches W twice, both reaches W and B at
  // once, and failed has W alone since B did not verify.
  record({result(split, "1.MP4", 1, {{"W", true}}), result(sameDisk, "2.MP4", 2, {{"W", true}}),
          result(both, "3.MP4", 3, {{"W", true}, {"B", true}}),
          result(failed, "4.MP4", 4, {{"W", true}, {"B", false}})});
  record({result(split, "1.MP4", 1, {{"B", true}}), result(sameDisk, "2.MP4", 2, {{"W", true}})});
  // A row whose fingerprint no longer reads is passed over.
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn) VALUES (1, '{\"name\":', 'W,B')");
  });

  const auto fp = [](const CardFile& f) { return fingerprintOf(f); };
  const QSet<FileFingerprint> all{fp(split), fp(sameDisk), fp(both), fp(failed), fp(never)};
  EXPECT_EQ(db->notSavedTwice(all, sizeAsDigest), 3);  // sameDisk, failed and never
  EXPECT_EQ(db->notSavedTwice({fp(split), fp(both)}, sizeAsDigest), 0);
  // The static form takes the map from volume to physical disk as an argument; with an empty map
  // each volume is a disk of its own.
  EXPECT_EQ(db->queue().read(
                [&](DatabaseConnection& c) { return AppDatabase::notSavedTwice(c, all, {}, sizeAsDigest); }),
            3);

  // An empty set reads nothing, so it answers even when the history cannot be read.
  db->queue().write([](DatabaseConnection& c) { c.execute("ALTER TABLE ingestFile RENAME TO gone"); });
  EXPECT_EQ(db->notSavedTwice({}, sizeAsDigest), 0);
  EXPECT_THROW(db->notSavedTwice(all, sizeAsDigest), SQLite::Exception);
}

// Work and backup volumes that are two partitions of one drive: a copy on both is one copy, in every look at the
// history, also once the drive is unplugged.
TEST(IngestHistory, TwoVolumesOfOneDriveAreOneCopy) {
  const auto db = Library::inMemory();
  QHash<QString, QString> mounted{{"W", "drive-1"}, {"B", "drive-1"}, {"C", "drive-2"}};
  // The source reads mounted by reference, so clearing the map later stands for unplugging the
  // drives.
  db->setPhysicalDisksSource([&] { return mounted; });
  const CardFile oneDrive = card("A/1.MP4", 1), twoDrives = card("A/2.MP4", 2), unseen = card("A/3.MP4", 3);
  const QList<CopyResult> results{result(oneDrive, "1.MP4", 1, {{"W", true}, {"B", true}}),
                                  result(twoDrives, "2.MP4", 2, {{"W", true}, {"C", true}}),
                                  result(unseen, "3.MP4", 3, {{"W", true}, {"X", true}})};
  db->recordIngest(plan("P-X", "A", results), results, 2, IngestRecord::Status::complete, std::nullopt,
                   at("2026-03-05T10:00:00"), at("2026-03-05T10:00:00"), work, std::nullopt);
  const auto fp = [](const CardFile& f) { return fingerprintOf(f); };

  // The order of the two passes matters: recordIngest and the first pass run with the map filled,
  // and the second, with it empty, has to rely on what was learned by then.
  for (const bool plugged : {true, false}) {
    if (!plugged) mounted.clear();
    // Of the three files, oneDrive alone lacks a second copy, as W and B are both drive-1.
    // twoDrives spans two drives, and unseen counts X as a further one.
    EXPECT_EQ(db->notSavedTwice({fp(oneDrive), fp(twoDrives), fp(unseen)}, sizeAsDigest), 1) << plugged;
    EXPECT_EQ(db->notSavedTwice({fp(oneDrive)}, sizeAsDigest), 1) << plugged;
    // A volume never seen mounted (X) counts as a disk of its own.
    EXPECT_EQ(db->importedFingerprints(), (QSet<FileFingerprint>{fp(twoDrives), fp(unseen)})) << plugged;
    EXPECT_EQ(db->recentIngestSummaries(1).value(0).onTwoDisks, 2) << plugged;
    EXPECT_EQ(db->queue().read([&](DatabaseConnection& c) {
      return AppDatabase::notSavedTwice(c, {fp(oneDrive)}, db->physicalDisks(), sizeAsDigest);
    }),
              1)
        << plugged;
  }
}

namespace {

// Ingested files written as text, the way older writers or other computers may have stored them; each verified
// against the digest given, or against its fingerprint's size when none is.
void ingestRows(AppDatabase& db, const QList<std::pair<QString, QString>>& rows,
                const std::optional<QString>& xxh64 = {}) {
  db.queue().write([&](DatabaseConnection& c) {
    c.execute(
        "INSERT INTO ingest(date, camera, project, mode, status) VALUES ('2026-03-05 10:00:00.000', 'A', 'P-X', 2, "
        "'complete')");
    // The identifier is taken before the file rows go in, as each of those inserts would change
    // lastInsertRowid.
    const qint64 id = c.lastInsertRowid();
    for (const auto& [fingerprint, verifiedOn] : rows) {
      // A text that does not parse has no size to make a digest from, and gets NULL unless the
      // caller gives a digest.
      const auto f = FileFingerprint::fromJson(fingerprint.toUtf8());
      const std::optional<QString> digest = xxh64 ? xxh64
                                            : f   ? std::optional<QString>(xxh64Hex(quint64(f->size)))
                                                  : std::nullopt;
      c.prepare("INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, xxh64) VALUES (?, ?, ?, ?)")
          .bind(id, fingerprint, verifiedOn, digest)
          .run();
    }
  });
}

}  // namespace

// The rows of the sizes asked for are found whatever the form of their text, and rows that are no fingerprint
// count nowhere.
TEST(IngestHistory, NotSavedTwiceReadsEveryFormOfAStoredFingerprint) {
  const auto db = Library::inMemory();
  const FileFingerprint f{QStringLiteral("A/1.MP4"), 100, at("2026-03-05T10:00:00")};
  const double seconds = secondsSinceReferenceDate(f.modified);
  // The date falls on a whole second, so writing it without decimals loses nothing.
  const QString m = QString::number(seconds, 'f', 0);
  // The first two texts are the same fingerprint in another key order, spacing and number form,
  // one verified on W, the other on B. The three others name X and Y, so each would make two disks
  // if it were taken for f: one is not JSON, one has its size as a string, one has a digit added
  // to its date.
  ingestRows(*db, {{QStringLiteral(R"({"size":100,"name":"A/1.MP4","modified":%1})").arg(m), "W"},
                   {QStringLiteral(R"({ "modified" : %1, "size" : 1.0e2, "name" : "A/1.MP4" })").arg(m), "B"},
                   {QStringLiteral("{not json"), "X,Y"},
                   {QStringLiteral(R"({"name":"A/1.MP4","size":"100","modified":%1})").arg(m), "X,Y"},
                   {QStringLiteral(R"({"name":"A/1.MP4","size":100,"modified":%1})").arg(m + "1"), "X,Y"}});
  EXPECT_EQ(db->notSavedTwice({f}, sizeAsDigest), 0);  // W and B, each through one form
  const FileFingerprint other{f.name, 101, f.modified};
  EXPECT_EQ(db->notSavedTwice({f, other}, sizeAsDigest), 1);
}

// Two disks hold a file of that name, size and date: it is saved only when the card's bytes are the ones both
// copies were verified against. The card is asked only of files that could be saved.
TEST(IngestHistory, NotSavedTwiceDecidesByTheCardsBytes) {
  const auto db = Library::inMemory();
  db->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
  const CardFile same = card("A/1.MP4", 10), lookAlike = card("A/2.MP4", 20), split = card("A/3.MP4", 30),
                 unread = card("A/4.MP4", 40), once = card("A/5.MP4", 50);
  // The digest of each result is what its copies were verified against. For split it is 0x33 on W
  // and 0x3f on B, so no single content is on two disks.
  const QList<CopyResult> first{result(same, "1.MP4", 0x11, {{"W", true}, {"B", true}}),
                                result(lookAlike, "2.MP4", 0x22, {{"W", true}, {"B", true}}),
                                result(split, "3.MP4", 0x33, {{"W", true}}),
                                result(unread, "4.MP4", 0x44, {{"W", true}, {"B", true}}),
                                result(once, "5.MP4", 0x55, {{"W", true}})};
  const QList<CopyResult> second{result(split, "3.MP4", 0x3f, {{"B", true}})};  // other bytes on the other disk
  for (const auto& results : {first, second})
    db->recordIngest(plan("P-X", "A", results), results, 2, IngestRecord::Status::complete, std::nullopt,
                     at("2026-03-05T10:00:00"), at("2026-03-05T10:00:00"), work, std::nullopt);
  const auto fp = [](const CardFile& f) { return fingerprintOf(f); };
  // What this card's files hash to, read from it: the look-alike holds other bytes, one file cannot be read.
  const QHash<FileFingerprint, quint64> onCard{{fp(same), 0x11},
                                               {fp(lookAlike), 0x2f},
                                               {fp(split), 0x33},
                                               {fp(once), 0x55}};
  QList<FileFingerprint> asked;
  // The reader notes each file it is asked for, which lets the table check that files without two
  // matching copies are not read from the card.
  const CardHashCheck::CardDigest read = [&](const FileFingerprint& f) -> std::optional<quint64> {
    asked.append(f);
    const auto it = onCard.constFind(f);
    return it == onCard.cend() ? std::nullopt : std::optional<quint64>(*it);
  };

  const struct {
    CardFile file;
    int notSaved;
    bool read;
  } cases[] = {{same, 0, true}, {lookAlike, 1, true}, {split, 1, false}, {unread, 1, true}, {once, 1, false}};
  // lookAlike is read and gives 0x2f against the recorded 0x22; unread is asked for and gives
  // nothing. Both count as not saved, like split and once, which are settled without reading the
  // card.
  for (const auto& c : cases) {
    asked.clear();
    EXPECT_EQ(db->notSavedTwice({fp(c.file)}, read), c.notSaved) << c.file.relativePath.toStdString();
    EXPECT_EQ(!asked.isEmpty(), c.read) << c.file.relativePath.toStdString();
    EXPECT_EQ(db->queue().read(
                  [&](DatabaseConnection& conn) { return AppDatabase::notSavedTwice(conn, {fp(c.file)}, {}, read); }),
              c.notSaved)
        << c.file.relativePath.toStdString();
  }
  // Without the card's word nothing is saved; a row without a digest never makes a copy.
  EXPECT_EQ(db->notSavedTwice({fp(same)}, {}), 1);
  db->queue().write([](DatabaseConnection& c) { c.execute("UPDATE ingestFile SET xxh64 = NULL"); });
  EXPECT_EQ(db->notSavedTwice({fp(same)}, read), 1);
}

// It runs every minute during an event: a card's files are found through the index, never by reading the whole
// history. SQLite's step counter shows it without a clock.
TEST(IngestHistory, NotSavedTwiceDoesNotReadTheWholeHistory) {
  const auto db = Library::inMemory();
  QList<std::pair<QString, QString>> rows;
  for (int i = 0; i < 20000; ++i)
    rows.append({QString::fromUtf8(
                     FileFingerprint{QStringLiteral("C%1.MP4").arg(i), 1000 + i, at("2026-03-05T10:00:00")}.toJson()),
                 QStringLiteral("W,B")});
  ingestRows(*db, rows);
  // C7 and C8 are in the history with their sizes, 1007 and 1008; new.MP4 is not, and is the one
  // file counted as missing.
  const QSet<FileFingerprint> card{{QStringLiteral("C7.MP4"), 1007, at("2026-03-05T10:00:00")},
                                   {QStringLiteral("C8.MP4"), 1008, at("2026-03-05T10:00:00")},
                                   {QStringLiteral("new.MP4"), 5, at("2026-03-05T10:00:00")}};
  long steps = 0;
  const int missing = db->queue().read([&](DatabaseConnection& c) {
    // An interval of 1 makes SQLite call the handler about once for each instruction of its
    // virtual machine. The handler has to return 0, as any other value would interrupt the query.
    sqlite3_progress_handler(
        c.sqlite().getHandle(), 1, [](void* n) { return ++*static_cast<long*>(n), 0; }, &steps);
    const int n = AppDatabase::notSavedTwice(c, card, {}, sizeAsDigest);
    // The handler holds a pointer to the local steps, so it is removed before the connection is
    // used for anything else.
    sqlite3_progress_handler(c.sqlite().getHandle(), 0, nullptr, nullptr);
    return n;
  });
  EXPECT_EQ(missing, 1);
  // Reading 20000 rows takes more than 20000 steps, over ten times the limit, so the limit clearly
  // separates a scan from lookups by index.
  EXPECT_LT(steps, 2000) << "a scan of the history takes several steps per row";
}

TEST(IngestHistory, CardOperatorIsStoredAsGivenAndCleared) {
  const auto db = Library::inMemory();
  const qint64 id = db->recordIngest(plan("P-X", "A", {}), {}, 1, IngestRecord::Status::complete, std::nullopt,
                                     at("2026-03-05T10:00:00"), at("2026-03-05T10:00:00"), work, std::nullopt);
  // The spaces around the name are part of what is expected back: the text is not trimmed on its
  // way in.
  db->setCardOperator(id, QStringLiteral(" Léa "));
  EXPECT_EQ(ingestColumn(*db, id, "cardOperator"), QStringLiteral(" Léa "));
  db->setCardOperator(id, std::nullopt);
  EXPECT_FALSE(ingestColumn(*db, id, "cardOperator"));
}
