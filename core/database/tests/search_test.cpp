/*
 * Checks what a library's database answers once files are in it: search by words and filters,
 * folder totals, copies of a file, overall figures, the full-text rows and the reading of file
 * rows. Tests fill an in-memory library through addFile or plain SQL, call the database as an
 * application would, then compare the answer with literal lists or with a second, slower way of
 * getting it. The search fixture seeds files on two disks, and its tests add to them; the other
 * tests start from an empty library. Some tests also bound the work SQLite does, so a right answer
 * got by reading the whole table still fails.
 */
#include "core/database/app_database.h"
#include "core/database/file_table.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace fixture;

namespace {

// Keeps the order of the rows, so a comparison with its result checks the order as well as the
// files found.
QStringList paths(const QList<FileRow>& rows) {
  QStringList list;
  for (const FileRow& r : rows) list << r.file.relativePath;
  return list;
}

// Takes the list by value and sorts that copy. It serves the tests that ask which files are found,
// where the order does not matter.
QStringList sorted(QStringList list) {
  list.sort();
  return list;
}

// GoogleTest makes a new instance for each test, so a test can delete projects or add files
// without the next one seeing it.
class LibrarySearch : public ::testing::Test {
 protected:
  void SetUp() override {
    db = Library::inMemory();
    // The callback reads the member when it is called, not now: a test that assigns `mounted`
    // later changes what the next search sees. Until then the set is empty and no disk counts as
    // mounted.
    db->setMountedVolumesSource([this] { return mounted; });
    // disk A "Rushs", disk B "Archive"
    mariage = addFile(*db, "A", "P-Mariage/2-RUSHS/2026-03-05/A001C003.MOV", 900, MediaKind::video,
                      "2026-03-05T10:00:00", QStringLiteral("R5C"));
    // Dated 12:00, two hours after the clip above, and about half its size: the order by date and
    // the order by size place these files differently, so one cannot pass for the other.
    drone = addFile(*db, "A", "P-Mariage/2-RUSHS/2026-03-05/DJI_0001.MP4", 500, MediaKind::video, "2026-03-05T12:00:00",
                    QStringLiteral("DRONE"));
    photo = addFile(*db, "A", "P-Mariage/7-PHOTOS/IMG_0001.CR3", 30, MediaKind::photo, "2026-03-04T09:00:00",
                    QStringLiteral("R7"));
    son = addFile(*db, "A", "P-Mariage/3-SON/ZOOM0001.WAV", 40, MediaKind::audio, "2026-03-06T09:00:00");
    racine = addFile(*db, "A", "Lisez-moi.MOV", 1, MediaKind::video, "2026-01-01T00:00:00");
    fete = addFile(*db, "B", "P-Fête des vignes/Scène/C0001.MP4", 700, MediaKind::video, "2026-02-01T20:00:00");
    // Shares its disk and folder with the file above and is one hour newer. Once marked missing it
    // must stay out of searches; if it slipped in, it would show just before that file.
    perdu = addFile(*db, "B", "P-Fête des vignes/C0002.MP4", 10, MediaKind::video, "2026-02-01T21:00:00");
    db->queue().write([this](DatabaseConnection& c) {
      // Marked in SQL after the insertion, so the `perdu` member still holds the record as addFile
      // returned it.
      c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(*perdu.id).run();
      // The photo was shot before the wedding clips were copied, the clip's capture date comes first.
      c.prepare("UPDATE file SET captureDate = '2026-03-01 08:00:00.000' WHERE id = ?").bind(*mariage.id).run();
      // The two descriptions differ in their third value, 'llava-provisoire' here and 'llava'
      // below. The provisional filter is expected to return this file alone, while the "not
      // described" filter leaves out both.
      c.prepare(
           "INSERT INTO aiInfo VALUES (?, 'une foule danse sous les lampions', 'llava-provisoire', '2026-03-07 "
           "00:00:00.000')")
          .bind(*fete.id)
          .run();
      c.prepare("INSERT INTO aiInfo VALUES (?, 'vue du ciel', 'llava', '2026-03-07 00:00:00.000')")
          .bind(*drone.id)
          .run();
      // The descriptions came in through plain SQL, so the search text of both files is rebuilt
      // here, in the same write. The word cases rely on it: "foules" is found through the
      // description alone.
      AppDatabase::reindex(c, *fete.id);
      AppDatabase::reindex(c, *drone.id);
    });
    // No reindex follows this call, yet "maries" and "cheval" must find the photo: adding keywords
    // has to make them searchable by itself.
    db->addKeywords({QStringLiteral("horse"), QStringLiteral("Mariés")}, {*photo.id});
  }

  // Returns the paths in the order the search gave them; callers that do not care about it pass
  // the result through sorted().
  QStringList found(const QString& text, const SearchFilters& filters = {}) { return paths(db->search(text, filters)); }

  std::shared_ptr<AppDatabase> db;
  QSet<QString> mounted;
  // Kept for their ids, paths and project ids. Updates made in SQL after the insertion do not
  // reach these copies: `mariage` does not carry the capture date set above.
  FileRecord mariage, drone, photo, son, racine, fete, perdu;
};

}  // namespace

TEST_F(LibrarySearch, TypedWordsFindFilesWhateverTheirFormAccentsAndCase) {
  const QString clip = mariage.relativePath, dji = drone.relativePath, img = photo.relativePath,
                scene = fete.relativePath;
  // Words may match in different parts of a file's text, but all in the same file. "mariage,
  // drone" finds the drone clip, whose project gives one word and whose camera the other. "mariés
  // drone" finds nothing, since the keyword is on the photo and the camera name on the clip. The
  // missing file shares the project of `scene`, yet "vign" must return `scene` alone.
  const struct {
    const char* typed;
    QStringList expected;
  } cases[] = {
      {"mariage", {clip, dji, img, son.relativePath}},  // the project name
      {"MARIÉS", {img}},                                // a keyword, accents and case ignored
      {"maries", {img}},
      {"mariés drone", {}},  // every word must match
      {"mariage, drone", {dji}},
      {"fetes", {scene}},   // plural of the folded word
      {"scene", {scene}},   // "Scène" in the path
      {"foules", {scene}},  // description
      {"cheval", {img}},    // the English label of "cheval"
      {"chevaux", {img}},
      {"A001", {clip}},  // a part of a camera file name, by prefix
      {"a001c00", {clip}},
      {"003", {clip}},
      {"C003", {clip}},  // the name's parts as crews type them
      {"a001-c003", {clip}},
      {"A001 C003", {clip}},
      {"mariage - .", {clip, dji, img, son.relativePath}},  // a lone dash or dot is no word to find
      {"R5C", {clip}},                                      // the camera
      {"vign", {scene}},                                    // prefix of a project word
      {"zzz", {}},
      {"\"*", {clip, dji, img, son.relativePath, racine.relativePath, scene}},  // nothing searchable: no text condition
      {"-", {clip, dji, img, son.relativePath, racine.relativePath, scene}},
  };
  // Both sides are sorted because these cases settle which files match; the order of results has
  // its own test below. The typed text goes through UTF-8, as several cases hold accents.
  for (const auto& c : cases) EXPECT_EQ(sorted(found(QString::fromUtf8(c.typed))), sorted(c.expected)) << c.typed;
}

// Punctuation inside a name must neither break the query nor loosen it. Both files lie under
// "P-Fête des vignes", so a "d" and an "église" looked for apart, by prefix, could match "des" and
// "église". The empty result wanted for "d'église" requires the two to be matched together.
TEST_F(LibrarySearch, ANameIsFoundAsItIsWritten) {
  const FileRecord eglise =
      addFile(*db, "B", "P-Fête des vignes/l'église vue du ciel.MOV", 70, MediaKind::video, "2026-02-02T10:00:00");
  const FileRecord cite =
      addFile(*db, "B", "P-Fête des vignes/clip \"cité\" (v2).MOV", 80, MediaKind::video, "2026-02-03T10:00:00");
  const QStringList none;
  const struct {
    const char* typed;
    QStringList expected;
  } cases[] = {
      {"l'église", {eglise.relativePath}}, {"L’ÉGLISE vue", {eglise.relativePath}},  // the typographic apostrophe
      {"\"cité\"", {cite.relativePath}},   {"(v2)", {cite.relativePath}},           {"d'église", none},
  };
  // The expected side needs no sorting, as no case here lists more than one path.
  for (const auto& c : cases) EXPECT_EQ(sorted(found(QString::fromUtf8(c.typed))), c.expected) << c.typed;
}

TEST_F(LibrarySearch, FiltersOrderAndLimit) {
  // Starts from default filters and applies one change, so each case states just what it departs
  // from. The callable must take its argument by reference, or the change would be lost on a copy.
  const auto with = [](auto change) {
    SearchFilters f;
    change(f);
    return f;
  };
  const QString clip = mariage.relativePath, dji = drone.relativePath, img = photo.relativePath, wav = son.relativePath,
                root = racine.relativePath, scene = fete.relativePath;
  // Newest first by capture date, else modification date; the missing file never shows.
  EXPECT_EQ(found(QString()), QStringList({wav, dji, img, clip, scene, root}));
  // Largest first: 900, 700, 500, 40, 30 and 1 bytes. The clip moves from fourth place by date to
  // first.
  EXPECT_EQ(found(QString(), with([](SearchFilters& f) { f.sortBySize = true; })),
            QStringList({clip, scene, dji, wav, img, root}));
  // The limit cuts the ordered list, so the two newest files remain, not the first two inserted.
  EXPECT_EQ(found(QString(), with([](SearchFilters& f) { f.limit = 2; })), QStringList({wav, dji}));

  // Every expected list is in newest-first order, since the comparison below does not sort. An
  // empty set is not the same as no filter: an empty set of wanted disks lets nothing through,
  // whereas an empty exclusion removes nothing.
  const struct {
    const char* name;
    SearchFilters filters;
    QStringList expected;
  } cases[] = {
      {"one disk", with([](SearchFilters& f) { f.volumeUUIDs = QSet<QString>{"B"}; }), {scene}},
      {"empty disk set", with([](SearchFilters& f) { f.volumeUUIDs = QSet<QString>{}; }), {}},
      {"empty exclusion",
       with([](SearchFilters& f) { f.excludedVolumes = QSet<QString>{}; }),
       {wav, dji, img, clip, scene, root}},
      {"exclusion", with([](SearchFilters& f) { f.excludedVolumes = QSet<QString>{"A"}; }), {scene}},
      {"scope and disks",
       with([](SearchFilters& f) {
         // The two disk filters are combined by intersection: {A, B} with {B} leaves B and its one
         // present file.
         f.volumeUUIDs = QSet<QString>{"A", "B"};
         f.scopeVolumes = QSet<QString>{"B"};
       }),
       {scene}},
      {"nothing mounted", with([](SearchFilters& f) { f.mountedOnly = true; }), {}},
      {"kinds",
       with([](SearchFilters& f) {
         // Kinds are alternatives: a file of either kind passes, and the result stays ordered by
         // date, the sound of 6 March before the photo of 4 March.
         f.kinds = QSet<MediaKind>{MediaKind::photo, MediaKind::audio};
       }),
       {wav, img}},
      {"cameras",
       with([](SearchFilters& f) {
         f.cameras = QSet<QString>{"R7", "DRONE"};
       }),
       {dji, img}},
      {"project", with([this](SearchFilters& f) { f.projectIDs = QSet<qint64>{*fete.projectID}; }), {scene}},
      {"capture date or else modification date, ends included",
       with([](SearchFilters& f) {
         // Both ends fall exactly on a file's date: the start is the clip's capture date, the end
         // is the drone clip's modification date. If either bound were exclusive, one of the two
         // would drop out. The sound, dated 6 March, lies beyond the end.
         f.dateRange = {at("2026-03-01T08:00:00"), at("2026-03-05T12:00:00")};
       }),
       {dji, img, clip}},
      {"folder and below",
       with([](SearchFilters& f) { f.folder = QStringLiteral("P-Mariage/2-RUSHS/"); }),
       {dji, clip}},
      {"folder only",
       with([](SearchFilters& f) {
         // Everything seeded under "P-Mariage/" lies in a subfolder, so nothing is directly inside
         // it. Without directOnly the same folder would give four files.
         f.folder = QStringLiteral("P-Mariage/");
         f.directOnly = true;
       }),
       {}},
      {"root only",
       with([](SearchFilters& f) {
         // An empty folder together with directOnly stands for the root of a disk: "Lisez-moi.MOV"
         // is the one seeded path without a slash.
         f.folder = QString();
         f.directOnly = true;
       }),
       {root}},
      {"folder prefix is case-sensitive", with([](SearchFilters& f) { f.folder = QStringLiteral("p-mariage/"); }), {}},
      {"not described", with([](SearchFilters& f) { f.notDescribed = true; }), {wav, img, clip, root}},
      {"provisional description", with([](SearchFilters& f) { f.provisionalDescription = true; }), {scene}},
  };
  // Compared without sorting, so a filter that found the right files in another order would fail
  // here.
  for (const auto& c : cases) EXPECT_EQ(found(QString(), c.filters), c.expected) << c.name;
}

// The date order, the tie rule and the limit must hold for every combination of words and disk
// filters, as each may lead the database to walk the rows along a different path.
TEST(LibrarySearchOrder, LimitKeepsTheNewestWhicheverWayTheRowsAreRead) {
  const auto db = Library::inMemory();
  // All files are put on "A", the one mounted disk, so the shapes below all select the same six
  // files and can share one expected list.
  db->setMountedVolumesSource([] { return QSet<QString>{QStringLiteral("A")}; });
  // Added out of date order; "z" and "a" share a date, and their path order is not their id order.
  const char* dates[][2] = {{"m-clip.mov", "2026-03-02T10:00:00"}, {"z-clip.mov", "2026-03-04T10:00:00"},
                            {"c-clip.mov", "2026-03-01T10:00:00"}, {"d-clip.mov", "2026-03-05T10:00:00"},
                            {"a-clip.mov", "2026-03-04T10:00:00"}, {"f-clip.mov", "2026-03-03T10:00:00"}};
  for (const auto& [path, date] : dates) addFile(*db, "A", QString::fromLatin1(path), 1, MediaKind::video, date);
  // On the shared date "z" comes before "a", the order in which they were added; sorting ties by
  // path would swap them.
  const QStringList newest{"d-clip.mov", "z-clip.mov", "a-clip.mov", "f-clip.mov", "m-clip.mov", "c-clip.mov"};

  const struct {
    const char* name;
    const char* text;
    SearchFilters filters;
  } shapes[] = {
      {"every file", "", {}},
      {"by words", "clip", {}},
      {"one disk", "",
       [] {
         SearchFilters f;
         f.volumeUUIDs = QSet<QString>{"A"};
         return f;
       }()},
      {"mounted disks", "",
       [] {
         SearchFilters f;
         f.mountedOnly = true;
         return f;
       }()},
      {"by words on one disk", "clip",
       [] {
         SearchFilters f;
         f.volumeUUIDs = QSet<QString>{"A"};
         return f;
       }()},
  };
  for (const auto& shape : shapes) {
    // A copy, because the table is const and the limit is changed between the three searches.
    SearchFilters f = shape.filters;
    EXPECT_EQ(paths(db->search(QString::fromLatin1(shape.text), f)), newest) << shape.name;
    // Three rows end just after the tied pair: "d", "z", "a". Cutting before sorting would keep
    // "m", "z" and "c", the first three added.
    f.limit = 3;
    EXPECT_EQ(paths(db->search(QString::fromLatin1(shape.text), f)), newest.mid(0, 3)) << shape.name;
    // Removes the limit altogether, whereas the first search ran with the one the filters start
    // with. Six files fit both, so the two lists must agree.
    f.limit.reset();
    EXPECT_EQ(paths(db->search(QString::fromLatin1(shape.text), f)), newest) << shape.name;
  }
}

TEST_F(LibrarySearch, RowsCarryTheirDiskProjectAndMountState) {
  // Takes effect at the next search, because the fixture's callback reads this member each time it
  // is called.
  mounted = {QStringLiteral("B")};
  SearchFilters onlyMounted;
  onlyMounted.mountedOnly = true;
  const QList<FileRow> rows = db->search(QString(), onlyMounted);
  // Disk B holds two files, but one is missing. ASSERT stops the test here, since the lines below
  // index rows[0].
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].isMounted);
  EXPECT_EQ(rows[0].volume.uuid, QStringLiteral("B"));
  ASSERT_TRUE(rows[0].project);
  EXPECT_EQ(rows[0].project->folderName, QStringLiteral("P-Fête des vignes"));

  // Disk A is wanted but not mounted, B is mounted but not wanted: nothing satisfies both
  // conditions.
  onlyMounted.volumeUUIDs = QSet<QString>{"A"};  // intersected with the mounted disks
  EXPECT_TRUE(db->search(QString(), onlyMounted).isEmpty());

  // Deleting a project must leave its files in place. The file is still listed afterwards, with
  // neither a project row nor a project id that points to nothing.
  db->queue().write(
      [this](DatabaseConnection& c) { c.prepare("DELETE FROM project WHERE id = ?").bind(*fete.projectID).run(); });
  const QList<FileRow> onB = db->files(QStringLiteral("B"));
  ASSERT_EQ(onB.size(), 1);
  EXPECT_FALSE(onB[0].project);
  EXPECT_FALSE(onB[0].file.projectID);
}

// Totals add up everything below a folder, at any depth, and list the direct children of the
// prefix alone.
TEST_F(LibrarySearch, FolderTotalsPerDisk) {
  // Gives "2-RUSHS" a second day folder, so the totals at each level sum over several subfolders.
  addFile(*db, "A", "P-Mariage/2-RUSHS/2026-03-06/A002C001.MOV", 100);
  addFile(*db, "A", "p-annexe/x.mov", 5);
  // Writes a folder as "name files bytes", so one string comparison checks the three together.
  const auto folders = [this](const char* volume, const char* prefix) {
    QStringList list;
    for (const AppDatabase::Folder& f : db->subfolders(QLatin1String(volume), QString::fromUtf8(prefix)))
      list << QStringLiteral("%1 %2 %3").arg(f.name).arg(f.files).arg(f.bytes);
    return list;
  };
  // For P-Mariage, 900 + 500 + 30 + 40 + 100 = 1570 bytes in five files. "Lisez-moi.MOV" lies at
  // the root, in no folder, and is not counted. An order by character code would put the capital
  // "P-Mariage" first.
  EXPECT_EQ(folders("A", ""), QStringList({"p-annexe 1 5", "P-Mariage 5 1570"}));  // case-insensitive order
  // The prefix is removed from the names: "2-RUSHS", not the full path. Its 1500 bytes are the
  // 1400 of one day and the 100 of the other.
  EXPECT_EQ(folders("A", "P-Mariage/"), QStringList({"2-RUSHS 3 1500", "3-SON 1 40", "7-PHOTOS 1 30"}));
  EXPECT_EQ(folders("A", "P-Mariage/2-RUSHS/"), QStringList({"2026-03-05 2 1400", "2026-03-06 1 100"}));
  EXPECT_EQ(folders("A", "P-Mariage/2-RUSHS/2026-03-05/"), QStringList());  // files at the prefix level only
  EXPECT_EQ(folders("B", ""), QStringList({"P-Fête des vignes 1 700"}));    // the missing file is left out
  // The order ignores case but the prefix does not: this spelling names another folder, which
  // holds nothing.
  EXPECT_EQ(folders("A", "p-mariage/"), QStringList());
}

// A copy has the same file name, case included, and the same size, in whatever folder or disk. In
// an SQL LIKE pattern "_" and "%" are wildcards: "A_1.MOV" would also match "AB1.MOV", and
// "100%.MOV" would match "100X.MOV". The near misses below are all there to catch such a loose
// match.
TEST_F(LibrarySearch, CopiesMatchTheNameLiterally) {
  const FileRecord underscore = addFile(*db, "B", "Backup/A_1.MOV", 77);
  addFile(*db, "B", "Backup/AB1.MOV", 77);
  const FileRecord percent = addFile(*db, "B", "Backup/100%.MOV", 77);
  addFile(*db, "A", "Ailleurs/100X.MOV", 77);
  addFile(*db, "A", "Ailleurs/a_1.mov", 77);   // another file: names differ in case
  addFile(*db, "A", "Ailleurs/A_1.mov", 77);   // the extension too
  addFile(*db, "A", "Ailleurs/xA_1.MOV", 77);  // another name ending the same way
  addFile(*db, "A", "A_1.MOV", 78);            // another size
  addFile(*db, "A", "Rushs/A_1.MOV", 77);
  // A path without a folder: the name has to be compared properly both here and after the last
  // slash of a longer path.
  const FileRecord atRoot = addFile(*db, "C", "A_1.MOV", 77);
  // Same size as the next file and the same letters in another case, so the case of the name alone
  // tells them apart.
  const FileRecord lower = addFile(*db, "C", "a001.mov", 5);
  addFile(*db, "A", "A001.MOV", 5);

  // The disk goes in front of the path, since the same path could exist on two disks.
  QStringList ofUnderscore;
  for (const FileRow& r : db->copies(underscore))
    ofUnderscore << r.volume.uuid + QLatin1Char(':') + r.file.relativePath;
  // The file asked about is part of its own list of copies.
  EXPECT_EQ(sorted(ofUnderscore), QStringList({"A:Rushs/A_1.MOV", "B:Backup/A_1.MOV", "C:A_1.MOV"}));
  EXPECT_EQ(paths(db->copies(percent)), QStringList({"Backup/100%.MOV"}));
  // Asking from another member of the group gives the same three files.
  EXPECT_EQ(paths(db->copies(atRoot)).size(), 3);
  EXPECT_EQ(paths(db->copies(lower)), QStringList({"a001.mov"}));

  // Search hides this file, but a request for copies still returns it. Its row comes without a
  // project, though it lies in the same project folder as `fete`.
  const QList<FileRow> own = db->copies(perdu);  // missing rows are included
  ASSERT_EQ(own.size(), 1);
  EXPECT_TRUE(own[0].file.missing);
  EXPECT_FALSE(own[0].project);
}

// The camera names are found by a seek per name, not by a pass over every file.
TEST(LibraryFigures, CameraNamesAreReadAlongTheirIndex) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    // The disk goes in before the files, whose rows refer to it by its uuid.
    c.execute("INSERT INTO volume (uuid, name) VALUES ('d1', 'Rushs')");
    // One file in four has no camera: 750 rows are NULL and the other 2,250 share three names, 750
    // each. The NULL rows must not add an empty name to the list.
    for (int i = 0; i < 3000; ++i)
      c.prepare(
           "INSERT INTO file (volumeUUID, relativePath, kind, size, modified, camera) VALUES ('d1', ?, 'video', 1, "
           "'2026-01-01 00:00:00.000', ?)")
          .bind(QStringLiteral("A/%1.MOV").arg(i),
                i % 4 == 0 ? std::optional<QString>() : QStringList{"FX6", "A7S", "R5C"}[i % 3])
          .run();
  });
  // Created once the rows are in, so the inserts stay out of the count.
  fixture::SqliteSteps steps(*db);
  EXPECT_EQ(db->cameras(), QStringList({"A7S", "FX6", "R5C"}));
  EXPECT_LT(steps.count(), 1000);  // a scan of 3,000 rows takes several times that
}

TEST(LibraryFigures, StatsCamerasAndFullTextRows) {
  const auto db = Library::inMemory();
  // An empty library gives the default figures rather than an error or a missing result.
  EXPECT_EQ(db->stats(), AppDatabase::Stats{});
  EXPECT_TRUE(db->cameras().isEmpty());

  const FileRecord bare = addFile(*db, "A", "clipName_A001C003.MOV", 1);
  addFile(*db, "A", "b.mov", 1, MediaKind::video, "2026-03-05T10:00:00", QStringLiteral("R7"));
  addFile(*db, "B", "c.mov", 1, MediaKind::video, "2026-03-05T10:00:00", QStringLiteral("A7V"));
  // Both changes are made in SQL after the insertion: "c.mov" is the one file of disk B, so that
  // disk is left with no present file.
  db->queue().write([](DatabaseConnection& c) {
    c.execute("UPDATE file SET missing = 1 WHERE relativePath = 'c.mov'");
    c.execute("UPDATE volume SET lastScan = '2026-03-01 10:00:00.000' WHERE uuid = 'A'");
  });
  const AppDatabase::Stats stats = db->stats();
  EXPECT_EQ(stats.files, 2);
  EXPECT_EQ(stats.volumes, 2);  // missing files count for their disk
  EXPECT_EQ(stats.lastScan, at("2026-03-01T10:00:00"));
  // "A7V" belongs to the missing "c.mov": a camera stays listed while its file is missing. Names
  // come sorted, not in the order of insertion.
  EXPECT_EQ(db->cameras(), QStringList({"A7V", "R7"}));

  // Returns a marker when the file has no full-text row, which tells that case apart from a row
  // with an empty text.
  const auto ftsText = [&](qint64 id) {
    return db->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT text FROM fileFTS WHERE rowid = ?");
      q.bind(id);
      return q.step() ? q.text(0) : QStringLiteral("(aucune)");
    });
  };
  // No project, camera, description or keyword: the path and its split form, then the empty parts' blanks.
  EXPECT_EQ(ftsText(*bare.id), QStringLiteral("clipName_A001C003.MOV clip Name_A 001 C 003.MOV    "));
  // No file has this id: reindexing it must neither fail nor leave a row that a search could find.
  db->queue().write([](DatabaseConnection& c) { AppDatabase::reindex(c, 999); });
  EXPECT_EQ(ftsText(999), QStringLiteral("(aucune)"));
}

// The totals count files, not copies: a clip copied to two disks is one file; two files of one name on one disk,
// or one name in two sizes, stay two.
TEST(LibraryFigures, StatsCountAClipOnTwoDisksOnce) {
  const auto db = Library::inMemory();
  struct Row {
    const char* disk;
    const char* path;
    qint64 size;
  };
  // A name and size counts as many times as on the disk that holds it most often. In the last case
  // disk A has it twice and B once, so the count is 2, not 3. With 10 and 11 bytes the two A001
  // are different files, which also makes 2.
  const struct {
    const char* what;
    QList<Row> rows;
    int files;
    int volumes;
  } cases[] = {
      {"one clip on two disks", {{"A", "P/2-RUSHS/A001.MOV", 10}, {"B", "P/2-RUSHS/A001.MOV", 10}}, 1, 2},
      {"copied to another folder of the other disk", {{"A", "x/A001.MOV", 10}, {"B", "y/z/A001.MOV", 10}}, 1, 2},
      {"two folders of one disk", {{"A", "x/A001.MOV", 10}, {"A", "y/A001.MOV", 10}}, 2, 1},
      {"two cards' A001 in two sizes", {{"A", "x/A001.MOV", 10}, {"B", "x/A001.MOV", 11}}, 2, 2},
      {"no folder at all", {{"A", "A001.MOV", 10}, {"B", "A001.MOV", 10}, {"B", "B001.MOV", 10}}, 2, 2},
      {"twice on one disk, once on the other",
       {{"A", "x/A001.MOV", 10}, {"A", "y/A001.MOV", 10}, {"B", "x/A001.MOV", 10}},
       2,
       2},
  };
  for (const auto& c : cases) {
    // The cases share one database, so it is emptied before each. Files go first, because their
    // rows refer to the disks.
    db->queue().write([](DatabaseConnection& conn) {
      conn.execute("DELETE FROM file");
      conn.execute("DELETE FROM volume");
    });
    for (const Row& r : c.rows) addFile(*db, r.disk, r.path, r.size);
    const AppDatabase::Stats stats = db->stats();
    EXPECT_EQ(stats.files, c.files) << c.what;
    EXPECT_EQ(stats.volumes, c.volumes) << c.what;
  }
  // The first disk's two gone missing: the other disk's copy is the one file left, and the disk still counts.
  db->queue().write(
      [](DatabaseConnection& conn) { conn.execute("UPDATE file SET missing = 1 WHERE volumeUUID = 'A'"); });
  // This reads the rows left by the last case of the table: disk A's two files and B's one. A case
  // added after it would change the expected figures. No disk was scanned, hence the empty date.
  EXPECT_EQ(db->stats(), (AppDatabase::Stats{1, 2, std::nullopt}));
}

// The totals are kept as the rows change: after each write they are those a count of every row gives, whether the
// rows were counted before it (the writes of known files) or come after the last count (an import), and the count
// after a small write reads a few rows, not the library.
TEST(LibraryFigures, StatsStayRightAsRowsChange) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('A', 'Rushs'), ('B', 'Copie'), ('C', 'Autre')");
    // Makes F1 to F3000 in one statement, each with its own name and a size equal to its number,
    // so no two count as the same file.
    c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) "
        "SELECT 'A', 'Fond/F' || i || '.MOV', 'video', i, '2026-01-01 00:00:00.000' FROM n");
  });
  // Every present row, counted as the totals count: a name and size once per disk at most, across disks.
  const auto counted = [&] {
    // The file name is got in SQL by trimming from the right all characters of the path other than
    // "/", then removing the prefix left. 'P/A001.MOV' is trimmed to 'P/', which leaves
    // 'A001.MOV'. A path without a slash is trimmed to nothing, and SQLite's replace then returns
    // it unchanged. COALESCE turns the NULL sum of an empty table into 0.
    return db->queue().read([](DatabaseConnection& c) {
      Query q = c.prepare(
          "SELECT COALESCE(SUM(n), 0), (SELECT COUNT(DISTINCT volumeUUID) FROM file) FROM (SELECT MAX(n) AS n FROM"
          " (SELECT COUNT(*) AS n, size, replace(relativePath, rtrim(relativePath, replace(relativePath, '/', '')),"
          " '') AS name FROM file WHERE missing = 0 GROUP BY volumeUUID, name, size) GROUP BY name, size)");
      q.step();
      return std::pair(int(q.int64(0)), int(q.int64(1)));
    });
  };
  const auto add = [&](const char* disk, const char* path, qint64 size) { addFile(*db, disk, path, size); };
  // Runs each statement in a write of its own, so a step with several calls makes several separate
  // writes.
  const auto sql = [&](const char* statement) {
    db->queue().write([&](DatabaseConnection& c) { c.execute(statement); });
  };
  // The steps build on one another, so their order matters and each total follows from the one
  // before. Example: once C's copy of A001 has moved to A, that disk holds the name and size twice
  // and B once, so the count goes from 3002 to 3003, while C, left without files, is no longer
  // counted.
  const struct {
    const char* what;
    std::function<void()> write;
    int files;
    int volumes;
  } steps[] = {
      {"a card imported", [&] { add("A", "P/A001.MOV", 10), add("A", "P/A002.MOV", 20); }, 3002, 1},
      {"its copy on the other disk", [&] { add("B", "Q/A001.MOV", 10), add("B", "Q/A002.MOV", 20); }, 3002, 2},
      {"a third copy, the same file again", [&] { add("C", "A001.MOV", 10); }, 3002, 3},
      {"a copy moved to another folder",
       [&] {
         sql("UPDATE file SET relativePath = 'R/A001.MOV' WHERE volumeUUID = 'B' AND relativePath = 'Q/A001.MOV'");
       },
       3002, 3},
      {"a copy renamed: another file",
       [&] {
         sql("UPDATE file SET relativePath = 'Q/B001.MOV' WHERE volumeUUID = 'B' AND relativePath = 'R/A001.MOV'");
       },
       3003, 3},
      {"renamed back",
       [&] {
         sql("UPDATE file SET relativePath = 'Q/A001.MOV' WHERE volumeUUID = 'B' AND relativePath = 'Q/B001.MOV'");
       },
       3002, 3},
      {"moved to a disk that holds it", [&] { sql("UPDATE file SET volumeUUID = 'A' WHERE volumeUUID = 'C'"); }, 3003,
       2},
      {"two on one disk, one gone missing", [&] { sql("UPDATE file SET missing = 1 WHERE relativePath = 'A001.MOV'"); },
       3002, 2},
      {"found again", [&] { sql("UPDATE file SET missing = 0 WHERE relativePath = 'A001.MOV'"); }, 3003, 2},
      {"its size changed", [&] { sql("UPDATE file SET size = 11 WHERE relativePath = 'A001.MOV'"); }, 3003, 2},
      {"a known file removed", [&] { sql("DELETE FROM file WHERE relativePath = 'Fond/F7.MOV'"); }, 3002, 2},
      {"new files changed before any count",
       [&] {
         // The figures are not asked for between these five writes, so rows are renamed and
         // deleted before any count has seen them. C001 and C003 on disk C remain: 3002 + 2 =
         // 3004.
         add("C", "N/C001.MOV", 5), add("C", "N/C002.MOV", 5), add("B", "N/C001.MOV", 5);
         sql("UPDATE file SET relativePath = 'N/C003.MOV' WHERE volumeUUID = 'C' AND relativePath = 'N/C002.MOV'");
         sql("DELETE FROM file WHERE volumeUUID = 'B' AND relativePath = 'N/C001.MOV'");
       },
       3004, 3},
      {"a row given an old id",
       [&] {
         // Id 7 is far below those already counted and was freed when F7 was removed. A count that
         // took up just the ids above the last one seen would miss this row.
         sql("INSERT INTO file (id, volumeUUID, relativePath, kind, size, modified) VALUES (7, 'C', 'Fond/F7.MOV',"
             " 'video', 7, '2026-01-01 00:00:00.000')");
       },
       3005, 3},
      {"a known file's id changed", [&] { sql("UPDATE file SET id = 999999 WHERE id = 8"); }, 3005, 3},
      {"the copies' disk removed", [&] { sql("DELETE FROM volume WHERE uuid = 'B'"); }, 3005, 2},
      {"a part of the counts lost", [&] { sql("DROP TRIGGER clipCount_fileDelete"); }, 3005, 2},
      {"after it, a removal", [&] { sql("DELETE FROM file WHERE volumeUUID = 'C'"); }, 3002, 1},
  };
  // Besides checking the start, this call has the 3,000 rows counted, so the steps that touch them
  // change files the totals already know.
  EXPECT_EQ(db->stats().files, 3000);
  for (const auto& step : steps) {
    step.write();
    const AppDatabase::Stats stats = db->stats();
    // Compares with the independent query first, then with literal numbers, so a mistake shared by
    // the query and the totals would still show.
    EXPECT_EQ(std::pair(stats.files, stats.volumes), counted()) << step.what;
    EXPECT_EQ(stats.files, step.files) << step.what;
    EXPECT_EQ(stats.volumes, step.volumes) << step.what;
  }
  // A count of every row takes tens of thousands of steps here.
  fixture::SqliteSteps sqlite(*db);
  // The last step left 3,002 files. F9 going missing takes one away and the new A003 adds one, so
  // the figure is again 3,002, but it has to come from two changes.
  sql("UPDATE file SET missing = 1 WHERE relativePath = 'Fond/F9.MOV'");
  add("A", "P/A003.MOV", 30);
  // Leaves the two writes out, so the bound below covers the reading of the totals alone.
  sqlite.restart();
  EXPECT_EQ(db->stats().files, 3002);
  EXPECT_LT(sqlite.count(), 2000);
}

// The disks the library lists files of: read through or filled by an import, not one whose files all went missing,
// nor a disk declared by name.
TEST(LibraryFigures, VolumesWithFilesAreThoseWithPresentRows) {
  const auto db = Library::inMemory();
  EXPECT_TRUE(db->volumesWithFiles().isEmpty());
  addFile(*db, "A", "x/A001.MOV", 10);
  addFile(*db, "B", "x/A001.MOV", 10);
  addFile(*db, "B", "x/A002.MOV", 10);
  addFile(*db, "C", "x/A003.MOV", 10);
  // This disk has a row of its own but no files, so a plain list of the known disks would wrongly
  // include it.
  db->declareVolume(QStringLiteral("Disque promis"));
  db->queue().write([](DatabaseConnection& conn) {
    // C loses its one file and B one of its two, so B must stay in the result and C must not.
    conn.execute("UPDATE file SET missing = 1 WHERE volumeUUID = 'C' OR relativePath = 'x/A002.MOV'");
  });
  EXPECT_EQ(db->volumesWithFiles(), (QSet<QString>{QStringLiteral("A"), QStringLiteral("B")}));
}

// Reindexing a list of files must write exactly the texts that reindexing them one by one does.
// The first way gives the reference, the second is compared with it.
TEST(LibraryFigures, ManyFilesAtOnceGetTheRowsOneAtATimeGives) {
  const auto db = Library::inMemory();
  const FileRecord clip = addFile(*db, "A", "P-Fête/2-RUSHS/A001C003.MOV", 1, MediaKind::video, "2026-03-05T10:00:00",
                                  QStringLiteral("R5C"));
  const FileRecord bare = addFile(*db, "A", "racine.mov", 1);
  const FileRecord photo = addFile(*db, "B", "P-Fête/7-PHOTOS/IMG_0001.CR3", 1, MediaKind::photo);
  // Keywords made in an order that is not their files' order; a description; a renamed project.
  db->addKeywords({QStringLiteral("aube")}, {*photo.id});
  db->addKeywords({QStringLiteral("zèbre"), QStringLiteral("plan large")}, {*photo.id, *clip.id});
  // The clip receives this keyword last, yet its text must have it first: "aube", "zèbre", "plan
  // large" is the order in which the keywords were created, neither that of attachment nor the
  // alphabet.
  db->addKeywords({QStringLiteral("aube")}, {*clip.id});
  db->queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO aiInfo VALUES (?, 'deux mariés', 'llava', '2026-03-07 00:00:00.000')").bind(*photo.id).run();
    // Renamed in SQL, so the text checked below shows that reindexing reads the project's current
    // name while the path keeps the old folder.
    c.execute("UPDATE project SET name = 'Fête des vignes'");
  });
  // The ids are out of order, with an unknown one in the middle and the clip listed twice. The
  // list version must skip the first of these oddities and write a single text for the second.
  const QList<qint64> ids{*photo.id, *clip.id, 999, *bare.id, *clip.id};
  // Reads the texts in the order of the ids, with a marker where there is no row, so the two
  // results can be compared entry by entry.
  const auto texts = [&] {
    return db->queue().read([&](DatabaseConnection& c) {
      QStringList all;
      for (qint64 id : ids) {
        Query q = c.prepare("SELECT text FROM fileFTS WHERE rowid = ?");
        q.bind(id);
        all << (q.step() ? q.text(0) : QStringLiteral("(aucune)"));
      }
      return all;
    });
  };
  db->queue().write([&](DatabaseConnection& c) {
    for (qint64 id : ids) AppDatabase::reindex(c, id);
  });
  const QStringList oneAtATime = texts();
  EXPECT_EQ(oneAtATime[1],
            QStringLiteral("P-Fête/2-RUSHS/A001C003.MOV P-Fête/2-RUSHS/A 001 C 003.MOV R5C Fête des vignes "
                           "Fête des vignes  aube zèbre plan large"));
  db->queue().write([&](DatabaseConnection& c) {
    // Without this, the texts of the first round would still be there, and the comparison would
    // pass even if the list version wrote nothing.
    c.execute("DELETE FROM fileFTS");
    AppDatabase::reindex(c, ids);
  });
  EXPECT_EQ(texts(), oneAtATime);
}

// A space goes in where a lower-case letter meets a capital and where letters and digits meet. A
// run of capitals followed by small letters stays whole, and punctuation adds no break.
TEST(LibraryFigures, SplitWords) {
  const std::pair<const char*, const char*> cases[] = {
      {"clipName", "clip Name"},
      {"A001C003", "A 001 C 003"},
      {"ABCdef", "ABCdef"},
      {"", ""},
      {"x-1", "x-1"},
      {"Été2026", "Été 2026"},
      // Letters and digits beyond ASCII: accented case changes, other scripts' digits, letters without case.
      {"étéÀ2", "été À 2"},
      {"ab٣cd", "ab ٣ cd"},
      {"中2", "中 2"},
      {"ǅx", "ǅx"},
      {"x²", "x ²"},
  };
  // Converted to a UTF-8 std::string, which compares by content with the expected literal and is
  // readable in a failure message.
  for (const auto& [text, split] : cases)
    EXPECT_EQ(AppDatabase::splitWords(QString::fromUtf8(text)).toStdString(), split) << text;
}

namespace {

// A library whose file rows are inserted as SQL values, each with the full-text word "essai", on disks "A" and "B"
// and the projects 1 and 2.
std::shared_ptr<AppDatabase> libraryOfValues(const QStringList& values) {
  auto db = Library::inMemory();
  db->queue().write([&](DatabaseConnection& c) {
    // Disks and projects are inserted first, since the file rows name them. One label is NULL, so
    // a disk with an empty optional column is read too.
    c.execute("INSERT INTO volume(uuid, name, label) VALUES ('A', 'Rushs', 'Travail'), ('B', 'Archive', NULL)");
    c.execute("INSERT INTO project(id, name, folderName) VALUES (1, 'Mariage', 'P-Mariage'), (2, 'Gala', 'P-Gala')");
    // The values are spliced in as SQL text rather than bound, which lets a row state its storage
    // itself: a blob, a real or a NULL.
    for (const QString& row : values) {
      c.prepareOnce(QStringLiteral("INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified, "
                                   "captureDate, camera, duration, width, height, fps, codec, xxh64, missing, probed) "
                                   "VALUES (") +
                    row + QLatin1Char(')'))
          .run();
      // The full-text row takes the id of the file just inserted, so the id has to be read before
      // any other insert.
      c.prepare("INSERT INTO fileFTS(rowid, text) VALUES (?, 'essai')").bind(c.lastInsertRowid()).run();
    }
  });
  return db;
}

// Every file row as the general record reading gives it, with its disk and project, newest first.
QList<FileRow> readOneByOne(AppDatabase& db, const QList<FileRow>& found) {
  // Takes just the ids and their order from the rows found; all the rest is read again, one record
  // at a time, so no value is compared with itself.
  return db.queue().read([&](DatabaseConnection& c) {
    QList<FileRow> rows;
    for (const FileRow& r : found) {
      FileRow row;
      row.file = *Records::fetchOne<FileRecord>(c, *r.file.id);
      row.volume = *Records::fetchOne<VolumeRecord>(c, row.file.volumeUUID);
      if (row.file.projectID) row.project = Records::fetchOne<ProjectRecord>(c, *row.file.projectID);
      // Fixed to disk "A", which must match the mounted disks the test sets.
      row.isMounted = row.volume.uuid == QLatin1String("A");
      rows << row;
    }
    return rows;
  });
}

}  // namespace

// The search reads its rows' columns straight from SQLite when they are of the types the library writes, and
// otherwise as any record is read: either way, each row is the record that reading it alone gives, and a row
// that cannot be read fails the search as it fails the record.
TEST(LibraryRows, StoredValuesOfEveryTypeGiveTheRecordsOfTheGeneralReading) {
  struct Readable {
    const char* what;
    const char* values;
  };
  // Neighbouring rows switch disk and project, then go back, so a reader that held on to the
  // previous row's disk or project would show it. The later rows hold the same kinds of values in
  // other storage types, which SQLite accepts unless a table forbids it.
  const Readable readable[] = {
      {"as the library writes it, every column set",
       "'A', 'P-Mariage/2-RUSHS/A001C001.MOV', 1, 'video', 900, '2026-03-05 10:00:00.000', '2026-03-05 09:00:00.250', "
       "'R5C', 12.5, 3840, 2160, 25, 'h265', '0123456789abcdef', 0, 1"},
      {"every optional column empty, and no project",
       "'B', 'Lisez-moi.txt', NULL, 'sidecar', 0, '2026-03-05 08:00:00.000', NULL, NULL, NULL, NULL, NULL, NULL, "
       "NULL, NULL, 0, 0"},
      {"another disk, kind and project than the rows around it",
       "'B', 'P-Gala/7-PHOTOS/IMG_0001.CR3', 2, 'photo', 30, '2026-03-05 07:00:00.000', NULL, 'R7', NULL, 6000, "
       "4000, NULL, NULL, NULL, 0, 1"},
      {"back to the first disk and project",
       "'A', 'P-Mariage/3-SON/ZOOM0001.WAV', 1, 'audio', 40, '2026-03-05 06:00:00.000', NULL, 'H6', 7, NULL, NULL, "
       "NULL, 'pcm', NULL, 0, 0"},
      {"texts stored as blobs",
       "'A', CAST('P-Mariage/2-RUSHS/Scène.MOV' AS BLOB), 1, 'video', 5, CAST('2026-03-05 05:00:00.000' AS BLOB), "
       "NULL, CAST('R5C' AS BLOB), NULL, NULL, NULL, NULL, NULL, NULL, 0, 0"},
      {"a name that is not UTF-8",
       "'A', X'502D4D61726961676521E92E4D4F56', 1, 'video', 6, '2026-03-05 04:00:00.000', NULL, NULL, NULL, NULL, "
       "NULL, NULL, X'6832', NULL, 0, 0"},
      {"a date written with a T and without thousandths, numbers written as reals",
       "'A', 'P-Mariage/Fête des vignes.MP4', 1, 'video', 7.0, '2026-03-05T03:00:00', '2026-03-05T03:00:00', "
       "'R5C', 1, 1920.0, 1080, 29.97, 'h264', NULL, 0.0, 1.0"},
  };
  QStringList values;
  for (const Readable& c : readable) values << QString::fromUtf8(c.values);
  const auto db = libraryOfValues(values);
  db->setMountedVolumesSource([] { return QSet<QString>{QStringLiteral("A")}; });
  SearchFilters all;
  // Without a limit, every row of the table must come back, which the size check relies on.
  all.limit.reset();
  // Reads the same rows in two ways, with no words and through a word that stands in every row's
  // text.
  for (const QString& words : {QString(), QStringLiteral("essai")}) {
    const QList<FileRow> rows = db->search(words, all);
    ASSERT_EQ(rows.size(), values.size()) << words.toStdString();
    const QList<FileRow> expected = readOneByOne(*db, rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
      // Search orders by date, not by place in the table, so the position in the result does not
      // tell which case a row is. The id does: id 1 is readable[0].
      const char* what = readable[*rows[i].file.id - 1].what;  // ids in the order of insertion, from 1
      EXPECT_EQ(rows[i], expected[i]) << words.toStdString() << ": " << what;
      EXPECT_EQ(rows[i].file.relativePath, expected[i].file.relativePath) << what;
    }
    // Id 6 is the sixth entry of the table, so moving the entries around means changing this
    // number.
    const auto notUtf8 = std::find_if(rows.begin(), rows.end(), [](const FileRow& r) { return r.file.id == 6; });
    ASSERT_NE(notUtf8, rows.end());
    // The byte E9 of the stored name becomes 0xDC00 + 0xE9 = 0xDCE9. This is a lone low surrogate,
    // which valid UTF-8 does not produce, so the name cannot be confused with one that was
    // properly encoded.
    EXPECT_EQ(notUtf8->file.relativePath, QStringLiteral("P-Mariage!") + QChar(0xDCE9) + QStringLiteral(".MOV"))
        << "a byte that is not UTF-8 keeps its place in the name";
  }

  struct Unreadable {
    const char* what;
    const char* values;
  };
  // Each row differs from a readable one by a single value. 5000000000 is a whole number but
  // exceeds 2147483647, the largest 32-bit integer, so it must be refused rather than cut short.
  const Unreadable unreadable[] = {
      {"a size with a fraction",
       "'A', 'a.MOV', 1, 'video', 1.5, '2026-03-05 10:00:00.000', NULL, NULL, NULL, NULL, "
       "NULL, NULL, NULL, NULL, 0, 0"},
      {"a width beyond an integer",
       "'A', 'a.MOV', 1, 'video', 1, '2026-03-05 10:00:00.000', NULL, NULL, NULL, "
       "5000000000, NULL, NULL, NULL, NULL, 0, 0"},
      {"an unknown kind",
       "'A', 'a.MOV', 1, 'film', 1, '2026-03-05 10:00:00.000', NULL, NULL, NULL, NULL, NULL, NULL, "
       "NULL, NULL, 0, 0"},
      {"a date that is none",
       "'A', 'a.MOV', 1, 'video', 1, 'hier', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 0, "
       "0"},
      {"a capture date stored as a number",
       "'A', 'a.MOV', 1, 'video', 1, '2026-03-05 10:00:00.000', 20260305, NULL, "
       "NULL, NULL, NULL, NULL, NULL, NULL, 0, 0"},
      {"a flag stored as a text",
       "'A', 'a.MOV', 1, 'video', 1, '2026-03-05 10:00:00.000', NULL, NULL, NULL, NULL, "
       "NULL, NULL, NULL, NULL, 0, 'oui'"},
      {"a width with a fraction",
       "'A', 'a.MOV', 1, 'video', 1, '2026-03-05 10:00:00.000', NULL, NULL, NULL, 1920.5, "
       "NULL, NULL, NULL, NULL, 0, 0"},
  };
  // Each row gets a library of its own: in a shared one, a single unreadable row would make the
  // search fail and hide that another was accepted.
  for (const Unreadable& c : unreadable) {
    const auto one = libraryOfValues({QString::fromLatin1(c.values)});
    // The record read alone has to fail first, as it is the model for the two searches below. The
    // row has id 1, being the first inserted.
    EXPECT_THROW(one->queue().read([](DatabaseConnection& conn) { return Records::fetchOne<FileRecord>(conn, 1); }),
                 SQLite::Exception)
        << c.what;
    // The whole search throws: it neither leaves the row out nor returns it with a default value.
    // Both ways of searching are tried, without words and with one.
    EXPECT_THROW(one->search(QString()), SQLite::Exception) << c.what;
    EXPECT_THROW(one->search(QStringLiteral("essai")), SQLite::Exception) << c.what;
  }
}
