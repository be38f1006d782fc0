/*
 * Checks the catalogue side of the library: volumes, projects, keywords and the record of past
 * ingests. Each test opens its own in-memory library, so no row passes from one test to another.
 * Rows come from addFile, addIngest and the public methods, while raw SQL through the queue sets
 * states directly, such as a missing file or a past scan date. The outcome is then read back
 * through the public methods, or by a query where the table itself matters.
 */
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

using namespace fixture;

namespace {

// Uses the same fixed time as fp, so the JSON stored in ingestFile and the key built by fp stand
// for equal fingerprints when name and size match.
QString fingerprintJson(const char* name, qint64 size) {
  return QString::fromUtf8(FileFingerprint{QString::fromUtf8(name), size, at("2026-03-05T10:00:00")}.toJson());
}

FileFingerprint fp(const char* name, qint64 size) { return {QString::fromUtf8(name), size, at("2026-03-05T10:00:00")}; }

// ingest id, project, date, mode; then (fingerprint, verifiedOn, relativeTarget) rows.
void addIngest(AppDatabase& db, qint64 id, const char* project, const char* date, int mode,
               const QList<std::tuple<QString, const char*, std::optional<QString>>>& files) {
  db.queue().write([&](DatabaseConnection& c) {
    // The ingest row goes in before its files, which carry its id in ingestID. The status is
    // 'complete' for every ingest made here.
    c.prepare("INSERT INTO ingest(id, date, camera, project, mode, status) VALUES (?, ?, 'A', ?, ?, 'complete')")
        .bind(id, QString::fromLatin1(date), QString::fromUtf8(project), mode)
        .run();
    for (const auto& [json, disks, target] : files)
      c.prepare("INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget) VALUES (?, ?, ?, ?)")
          .bind(id, json, QString::fromLatin1(disks), target)
          .run();
  });
}

}  // namespace

TEST(LibraryCatalogue, DisksAreUpdatedInPlaceAndDeclaredDisksCanGo) {
  const auto db = Library::inMemory();
  const VolumeRecord first = db->upsertVolume(disk("U1", "T7"), qint64(1000));
  db->setVolumeLabel("U1", "Rushs A");
  db->queue().write([](DatabaseConnection& c) { c.execute("UPDATE volume SET lastScan = '2026-01-01 00:00:00.000'"); });
  // Same uuid, new name and no capacity: the row is updated, the name follows the disk, and the
  // label, the last scan and the capacity of 1000 stay.
  const VolumeRecord second = db->upsertVolume(disk("U1", "T7 renommé"), std::nullopt);
  EXPECT_EQ(db->volumes().size(), 1);
  EXPECT_EQ(second.name, QStringLiteral("T7 renommé"));
  EXPECT_EQ(second.label, QStringLiteral("Rushs A"));
  EXPECT_EQ(second.capacity, 1000);
  EXPECT_EQ(second.lastScan, at("2026-01-01T00:00:00"));
  // Not strictly later, because both calls can fall on the same clock reading.
  EXPECT_GE(*second.lastSeen, *first.lastSeen);
  EXPECT_EQ(db->volumes().first(), second);
  EXPECT_EQ(db->upsertVolume(disk("U1", "T7"), qint64(2000)).capacity, 2000);

  db->declareVolume(QStringLiteral("Disque rouge"));
  std::optional<VolumeRecord> declaredDisk;
  // The uuid of a declared disk is not known to the test, so the record is found by isDeclared()
  // among the two volumes.
  for (const VolumeRecord& v : db->volumes())
    if (v.isDeclared()) declaredDisk = v;
  ASSERT_TRUE(declaredDisk);
  const VolumeRecord red = *declaredDisk;
  const QString declared = red.uuid;
  EXPECT_EQ(red.name, QStringLiteral("Disque rouge"));
  EXPECT_EQ(red.label, QStringLiteral("Disque rouge"));
  // Fails as soon as one of the three is set: a disk only declared was not seen, scanned or
  // measured.
  EXPECT_FALSE(red.lastSeen || red.lastScan || red.capacity);

  addFile(*db, "U1", "a.mov", 5);
  db->removeDeclaredVolume(QStringLiteral("U1"));  // a real disk: nothing happens
  EXPECT_EQ(db->volumes().size(), 2);
  EXPECT_EQ(db->volumeStats("U1").files, 1);
  db->removeDeclaredVolume(declared);
  EXPECT_EQ(db->volumes().size(), 1);
  db->setVolumeLabel("inconnu", "x");  // no row, no error
}

TEST(LibraryCatalogue, VolumeStatsCountPresentFilesAndTheirProjects) {
  const auto db = Library::inMemory();
  // A disk without any row gives zeros, not an error.
  EXPECT_EQ(db->volumeStats("U1"), AppDatabase::VolumeStats{});
  addFile(*db, "U1", "P-A/x.mov", 10);
  addFile(*db, "U1", "P-A/y.mov", 20);
  addFile(*db, "U1", "P-B/z.mov", 30);
  addFile(*db, "U1", "loose.mov", 40);  // no project
  const FileRecord gone = addFile(*db, "U1", "P-C/w.mov", 50);
  db->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(*gone.id).run(); });
  // Four files, 10 + 20 + 30 + 40 = 100 bytes, two projects. P-A counts once for its two files,
  // the loose file has no project, and the missing file takes its 50 bytes and P-C out of the
  // count.
  EXPECT_EQ(db->volumeStats("U1"), (AppDatabase::VolumeStats{4, 100, 2}));
}

TEST(LibraryCatalogue, ProjectsFoundByFolderNameValidatedAndCleaned) {
  const auto db = Library::inMemory();
  // Asking twice for the same folder must give the first id back, not make a second project.
  const auto [p, plainID, again] = db->queue().write([](DatabaseConnection& c) {
    return std::tuple(AppDatabase::projectID(c, "P-Tournage"), AppDatabase::projectID(c, "Tournage"),
                      AppDatabase::projectID(c, "P-Tournage"));
  });
  EXPECT_EQ(p, again);
  const QList<ProjectRecord> projects = db->projects();
  ASSERT_EQ(projects.size(), 2);
  // A folder starting with "P-" is valid from the start; "Tournage" waits for validateProject.
  EXPECT_EQ(projects[0], (ProjectRecord{p, "P-Tournage", "P-Tournage", true}));
  EXPECT_EQ(projects[1], (ProjectRecord{plainID, "Tournage", "Tournage", false}));

  // Added before the project is renamed, so the search below finds it only if validateProject also
  // refreshes the full-text rows of files already there.
  const FileRecord clip = addFile(*db, "U1", "Tournage/a.mov", 1);
  db->validateProject(plainID, QStringLiteral("Mariage Dupont"));
  EXPECT_EQ(db->projects()[1], (ProjectRecord{plainID, "Mariage Dupont", "Tournage", true}));
  const QList<FileRow> rows = db->search(QStringLiteral("dupont"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].file.id, clip.id);
  db->validateProject(9999, QStringLiteral("x"));  // unknown id: nothing

  for (const char* folder : {"2-RUSHS", "12-X", "P-2-X", "-X", "2A-X", "RUSHS", "3-PLEIN"})
    db->queue().write([&](DatabaseConnection& c) { AppDatabase::projectID(c, QString::fromLatin1(folder)); });
  const FileRecord held = addFile(*db, "U1", "a/b.mov", 1);  // a numbered project that still holds a file
  db->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE file SET projectID = ? WHERE id = ?").bind(AppDatabase::projectID(c, "3-PLEIN"), *held.id).run();
  });
  // Only 2-RUSHS and 12-X go: digits, a hyphen and no file. 3-PLEIN has that form but holds a
  // file. The others are not digits followed directly by a hyphen, so they stay even when empty.
  EXPECT_EQ(db->removeEmptyNumberedProjects(), 2);
  QStringList left;
  for (const ProjectRecord& r : db->projects()) left << r.folderName;
  // The order follows the folder name, upper case before lower case. "Tournage" keeps its place
  // although its project is now called "Mariage Dupont", and "a" was made by adding a/b.mov.
  EXPECT_EQ(left, QStringList({"-X", "2A-X", "3-PLEIN", "P-2-X", "P-Tournage", "RUSHS", "Tournage", "a"}));
}

TEST(LibraryCatalogue, KeywordsAndRemovalMarkers) {
  const auto db = Library::inMemory();
  const FileRecord a = addFile(*db, "U1", "a.mov", 1);
  const FileRecord b = addFile(*db, "U1", "b.mov", 1);
  // Reads the table directly, since the test needs the exact text each marker was stored with.
  const auto markers = [&] {
    return db->queue().read([](DatabaseConnection& c) {
      Query q = c.prepare("SELECT relativePath || ':' || text FROM removedKeyword ORDER BY relativePath");
      QStringList list;
      while (q.step()) list << q.text(0);
      return list;
    });
  };

  // Two spellings that differ by case make one keyword, under the first spelling, and the empty
  // text makes none.
  db->addKeywords({QStringLiteral("Mer"), QStringLiteral("mer"), QString()}, {*a.id, *b.id});
  EXPECT_EQ(db->allKeywords(), QStringList{"Mer"});
  EXPECT_EQ(db->keywords(*a.id), QStringList{"Mer"});
  EXPECT_EQ(db->search(QStringLiteral("mers")).size(), 2);

  // 424242 is no file: it gets no marker and does not stop the removal from the other file.
  db->removeKeywords({QStringLiteral("MER"), QStringLiteral("Soleil")}, {*a.id, 424242});
  EXPECT_TRUE(db->keywords(*a.id).isEmpty());
  EXPECT_EQ(db->keywords(*b.id), QStringList{"Mer"});
  EXPECT_EQ(db->allKeywords(), QStringList{"Mer"});                  // the keyword itself stays
  EXPECT_EQ(markers(), QStringList({"a.mov:MER", "a.mov:Soleil"}));  // even for a keyword the file did not carry
  EXPECT_EQ(db->search(QStringLiteral("mer")).size(), 1);

  db->addKeywords({QStringLiteral("mer")}, {*a.id});  // adding back clears the marker, whatever its case
  EXPECT_EQ(markers(), QStringList({"a.mov:Soleil"}));
  EXPECT_EQ(db->keywords(*a.id), QStringList{"Mer"});

  db->addKeywords({QStringLiteral("Nuit")}, {});  // no file: the keyword is still made
  EXPECT_EQ(db->allKeywords(), QStringList({"Mer", "Nuit"}));

  // Only the empty text: nothing added, yet the full-text rows are rebuilt.
  db->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET camera = 'X100VI' WHERE id = ?").bind(*b.id).run(); });
  // The direct UPDATE leaves the full-text rows as they were, so the camera is not found yet.
  // Without this check the next search would not prove that addKeywords rebuilt them.
  EXPECT_TRUE(db->search(QStringLiteral("x100vi")).isEmpty());
  db->addKeywords({QString()}, {*b.id});
  EXPECT_EQ(db->search(QStringLiteral("x100vi")).size(), 1);
}

// Mode 2 is a two-disk ingest, mode 1 a one-disk ingest. C0003 counts as imported with A and B,
// while C0001 and C0002 get there through the second ingest, on B. C0004 lists A twice, which is
// one disk of the two needed, and Z.MOV lists none.
TEST(LibraryCatalogue, WhatEarlierIngestsCopied) {
  const auto db = Library::inMemory();
  const QString one = fingerprintJson("A001/C0001.MP4", 100), two = fingerprintJson("A001/C0002.MP4", 200),
                three = fingerprintJson("A001/C0003.MP4", 300), four = fingerprintJson("A001/C0004.MP4", 400);
  addIngest(*db, 1, "P-X", "2026-03-01 10:00:00.000", 2,
            {{one, "A", QStringLiteral("2-RUSHS/C0001.MP4")},
             {two, "A", QStringLiteral("2-RUSHS/C0002.MP4")},
             {three, "A,B", QStringLiteral("2-RUSHS/C0003.MP4")},
             {four, "A,A", QStringLiteral("2-RUSHS/C0004.MP4")},
             {QStringLiteral("pas du json"), "A,B", QStringLiteral("x")}});
  addIngest(*db, 2, "P-X", "2026-03-02 10:00:00.000", 1,
            {{one, "B", QStringLiteral("2-RUSHS/C0001.MP4")},          // same target, another disk
             {two, "B", QStringLiteral("2-RUSHS/jour2/C0002.MP4")}});  // another target
  addIngest(*db, 3, "P-Y", "2026-03-03 10:00:00.000", 1, {{fingerprintJson("Z.MOV", 1), "", std::nullopt}});

  const auto known = db->knownCopies();
  // P-Y is left out because its only file has no relative target.
  ASSERT_EQ(known.keys(), QStringList{"P-X"});
  // Both ingests give the same target, so their disks add up to A and B.
  EXPECT_EQ(known["P-X"].value(fp("A001/C0001.MP4", 100)), (KnownCopy{"2-RUSHS/C0001.MP4", {"A", "B"}}));
  // The later ingest gives another target, which replaces the first one together with its disk: A
  // held the file at the old path only.
  EXPECT_EQ(known["P-X"].value(fp("A001/C0002.MP4", 200)), (KnownCopy{"2-RUSHS/jour2/C0002.MP4", {"B"}}));
  // Four and not five: the row whose fingerprint is not JSON is skipped without an error.
  EXPECT_EQ(known["P-X"].size(), 4);

  const auto disks = db->verifiedOn();
  // Here the target plays no part, so A from the first ingest and B from the second are joined.
  EXPECT_EQ(disks.value(fp("A001/C0002.MP4", 200)), (QSet<QString>{"A", "B"}));
  EXPECT_EQ(disks.value(fp("Z.MOV", 1)), QSet<QString>{});
  // value() gives an empty set for an unknown key too; only this line shows that the file is
  // listed with no disk.
  EXPECT_TRUE(disks.contains(fp("Z.MOV", 1)));

  // Two-disk ingest: two different disks are needed; a disk listed twice is one copy. One-disk ingest: one disk.
  EXPECT_EQ(db->importedFingerprints(),
            (QSet<FileFingerprint>{fp("A001/C0003.MP4", 300), fp("A001/C0001.MP4", 100), fp("A001/C0002.MP4", 200)}));
}
