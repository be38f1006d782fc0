/*
 * Runs a real ClipDetailController on an in-memory library, with ClipStandIns playing the disks,
 * the scans, sleep and the file manager and recording what is asked of them. Loads and edits
 * finish later, so the tests wait with waitUntil() for an expected result and use settle() where
 * something must stay as it was. Disks and library rows are mostly prepared before show(), which
 * starts the load.
 */
#include "app/library/clip_detail_controller.h"
#include "app/library/tests/clip_rows.h"
#include "app/library/tests/clip_stand_ins.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QThreadPool>

using namespace vantel::test;

namespace {

// Each test gets its own stand and an empty library. The controllers are locals of the tests, so
// they are destroyed before the stand they work on.
class ClipDetailControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { stand.database = Library::inMemory(); }
  // Lets the work started on the pool end and hand its results back.
  static void settle() {
    // A result handed back can start further work on the pool, which a single round would leave
    // running. In each round the pool is emptied first, so that the results it posted are there
    // for processEvents().
    for (int i = 0; i < 4; ++i) {
      QThreadPool::globalInstance()->waitForDone();
      QCoreApplication::processEvents();
    }
  }
  // Reads the library directly, past the controller, and needs a row that has an id.
  QStringList keywordsOf(const FileRow& r) { return stand.database->keywords(*r.file.id); }

  ClipStandIns stand;
};

TEST_F(ClipDetailControllerTest, KeywordsGoToEverySelectedFileAndTheChipsShowTheFirstOnes) {
  const FileRow a = clips::addFile(*stand.database, "D", QStringLiteral("P-X/A.MOV"));
  const FileRow b = clips::addFile(*stand.database, "D", QStringLiteral("P-X/B.MOV"));
  const FileRow c = clips::addFile(*stand.database, "D", QStringLiteral("P-X/C.MOV"));
  // A selected row without id has nothing to store a keyword under. It must not keep the other
  // three from being edited.
  FileRow noID = c;
  noID.file.id.reset();
  // Puts the spelling "Plage" in the library on a file that is not the shown one; the later
  // "PLAGE" has to take it over.
  stand.database->addKeywords({QStringLiteral("Plage")}, {*b.file.id});

  ClipDetailController detail(stand.services());
  QSignalSpy edited(&detail, &ClipDetailController::keywordsEdited);
  detail.show(a, {a, b, c, noID});
  // The copies arrive with the load, so the edits below start from a loaded file.
  ASSERT_TRUE(waitUntil([&] { return !detail.copies().isEmpty(); }));

  // Blanks only: nothing stored, the field keeps its text.
  detail.setNewKeyword(QStringLiteral("   "));
  detail.add();
  EXPECT_EQ(detail.newKeyword(), QStringLiteral("   "));
  EXPECT_EQ(edited.count(), 0);

  // Spaces around go; a word in another letter case joins the library's spelling.
  detail.setNewKeyword(QStringLiteral("  PLAGE \t"));
  detail.add();
  EXPECT_TRUE(detail.newKeyword().isEmpty());
  // One edit gives one signal, however many files are selected: three files change and the count
  // is 1.
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 1 && detail.keywords() == QStringList{"Plage"}; }));
  for (const FileRow& r : {a, b, c})
    EXPECT_EQ(keywordsOf(r), QStringList{"Plage"}) << r.file.relativePath.toStdString();

  // Suggestions come from the library, the shown file's own left out.
  stand.database->addKeywords({QStringLiteral("place"), QStringLiteral("plongée")}, {*c.file.id});
  // The words were added behind the controller's back, so it has to load again before it can
  // suggest them.
  detail.load();
  settle();
  detail.setNewKeyword(QStringLiteral("pl"));
  // "Plage" also begins with "pl" but is already on the shown file A, so only the two words of C
  // remain.
  ASSERT_TRUE(waitUntil([&] { return detail.suggestions() == QStringList{"place", "plongée"}; }));
  detail.addSuggestion(QStringLiteral("plongée"));
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 2 && detail.keywords().contains("plongée"); }));
  // B is selected but not shown, which proves that a suggestion too goes to the whole selection.
  EXPECT_TRUE(keywordsOf(b).contains(QStringLiteral("plongée")));

  // Removing and barring act on every selected file too.
  detail.block(QStringLiteral("Plage"));
  ASSERT_TRUE(waitUntil([&] { return edited.count() == 3; }));
  // The word is barred once although it is removed from three files.
  EXPECT_EQ(stand.blocked, QStringList{"Plage"});
  for (const FileRow& r : {a, b, c}) EXPECT_FALSE(keywordsOf(r).contains(QStringLiteral("Plage")));
}

TEST_F(ClipDetailControllerTest, WithoutALibraryTheFieldEmptiesAndNothingIsStored) {
  // Leaves the services without a library from the start of the controller's life.
  stand.database.reset();
  ClipDetailController detail(stand.services());
  QSignalSpy edited(&detail, &ClipDetailController::keywordsEdited);
  const FileRow row = clips::Clip("D", {}, false, false, 7);
  detail.show(row, {row});
  detail.setNewKeyword(QStringLiteral("plage"));
  detail.add();
  EXPECT_TRUE(detail.newKeyword().isEmpty());
  // The signal comes even though nothing could be stored, and it comes before add() returns: there
  // is no wait here.
  EXPECT_EQ(edited.count(), 1);
  EXPECT_TRUE(detail.suggestions().isEmpty());
  ASSERT_EQ(detail.copyLines().size(), 1);  // the row alone
}

TEST_F(ClipDetailControllerTest, AnUnpluggedFileAsksForItsDiskAndIsShownWhenItArrives) {
  const QString path = QStringLiteral("P-X/2-RUSHS/A001.MOV");
  const FileRow work = clips::addFile(*stand.database, "WORK", path);
  // The same path on a second disk makes this a copy of the clip: copies() reaches 2 though only
  // the row of WORK is passed to show().
  clips::addFile(*stand.database, "BACKUP", path);
  stand.work = {"WORK"};
  ClipDetailController detail(stand.services());
  detail.show(work, {work});
  // The message names the disks of the copies, so it is complete only once both are loaded.
  ASSERT_TRUE(waitUntil([&] { return detail.copies().size() == 2; }));
  EXPECT_EQ(detail.diskMessage().title, QStringLiteral("Branche ton disque de travail « WORK »"));
  EXPECT_EQ(detail.diskMessage().detail,
            QStringLiteral(
                "Le gestionnaire de fichiers s'ouvrira dès qu'il sera branché.\nAussi sur « BACKUP » (sauvegarde)."));

  // With neither disk mounted there is no path to show, so the request turns into the alert and
  // stays pending.
  detail.revealInFileManager();
  EXPECT_TRUE(detail.askDisk());
  EXPECT_TRUE(stand.revealed.isEmpty());

  // Another disk arrives: the alert stays.
  stand.mountDisk(QStringLiteral("OTHER"), makeTempDir(QStringLiteral("other")));
  // Gives a wrong reaction the time to happen; without it the check below could pass too early.
  settle();
  EXPECT_TRUE(detail.askDisk());
  // The backup arrives: the alert closes and the file is shown from it.
  const QString root = makeTempDir(QStringLiteral("backup"));
  // The alert asked for WORK, but any disk holding a copy fulfils the pending request.
  stand.mountDisk(QStringLiteral("BACKUP"), root);
  ASSERT_TRUE(waitUntil([&] { return !detail.askDisk(); }));
  // Comparing the whole list also proves that the file was shown just once.
  EXPECT_EQ(stand.revealed, QStringList{root + "/" + path});
}

TEST_F(ClipDetailControllerTest, ASleepingDiskIsWokenAndTheFileShownOnceItIsBack) {
  const FileRow row = clips::addFile(*stand.database, "NUIT", QStringLiteral("A.MOV"));
  // The disk is asleep and not mounted, so a wake is expected in place of the alert to plug it in.
  stand.sleeping = {"NUIT"};
  ClipDetailController detail(stand.services());
  detail.show(row, {row});
  ASSERT_TRUE(waitUntil([&] { return !detail.copies().isEmpty(); }));
  EXPECT_EQ(detail.copyLines().first().state, QStringLiteral("en veille"));
  detail.revealInFileManager();
  ASSERT_EQ(stand.wakes.size(), 1);
  EXPECT_EQ(stand.wakes[0].uuid, QStringLiteral("NUIT"));
  EXPECT_EQ(stand.wakes[0].reason, QStringLiteral("pour l'ouvrir"));
  EXPECT_FALSE(detail.askDisk());

  const QString root = makeTempDir(QStringLiteral("nuit"));
  stand.mountDisk(QStringLiteral("NUIT"), root);
  // The stand only records the wake, so the test plays the disk's return itself. The disk is
  // mounted first because the callback needs a path on it.
  stand.wakes[0].then();
  ASSERT_TRUE(waitUntil([&] { return !stand.revealed.isEmpty(); }));
  EXPECT_EQ(stand.revealed.first(), root + "/A.MOV");
}

TEST_F(ClipDetailControllerTest, AFileLostFromAConnectedDiskOffersARescanAndTheNearestFolder) {
  const QString root = makeTempDir(QStringLiteral("D"));
  // "JOUR 2" is left out on purpose: the nearest folder that exists is then 2-RUSHS, one level
  // above the lost file's own.
  QDir().mkpath(root + QStringLiteral("/P-X/2-RUSHS"));
  const FileRow lost =
      clips::addFile(*stand.database, "D", QStringLiteral("P-X/2-RUSHS/JOUR 2/A.MOV"), 1000, MediaKind::video, true);
  // The disk has to be mounted for the file to count as lost; on an unplugged disk the same row
  // would only ask for the disk.
  stand.mountDisk(QStringLiteral("D"), root);
  ClipDetailController detail(stand.services());
  detail.show(lost, {lost});
  ASSERT_TRUE(waitUntil([&] { return !detail.copies().isEmpty(); }));
  ASSERT_TRUE(detail.lostRow().has_value());
  EXPECT_FALSE(detail.availablePath().has_value());
  EXPECT_EQ(detail.diskMessage().title, QStringLiteral("Fichier introuvable"));

  detail.rescanLostDisk();
  EXPECT_EQ(stand.scanned, QStringList{"D"});
  // The stand does not start a scan by itself. The test sets the running ones, and
  // lostDiskScanning() reads them when asked.
  stand.scans = {"D"};
  EXPECT_TRUE(detail.lostDiskScanning());

  detail.openNearestFolder();
  // The folder is looked for in the background, so the opening has to be waited for.
  ASSERT_TRUE(waitUntil([&] { return !stand.opened.isEmpty(); }));
  EXPECT_EQ(stand.opened.first(), root + QStringLiteral("/P-X/2-RUSHS"));

  // The whole project folder is gone: the disk's root, never the folders above it.
  QDir(root + QStringLiteral("/P-X")).removeRecursively();
  detail.openNearestFolder();
  ASSERT_TRUE(waitUntil([&] { return stand.opened.size() == 2; }));
  EXPECT_EQ(stand.opened[1], root);

  // The file is back at its place: it opens from there and the notice goes.
  writeFile(root + QStringLiteral("/P-X/2-RUSHS/JOUR 2/A.MOV"), "clip");
  // The library still records the file as missing. Loading again looks at its place on the disk,
  // and finding it there is enough to make it available.
  detail.load();
  ASSERT_TRUE(waitUntil([&] { return detail.availablePath().has_value(); }));
  EXPECT_FALSE(detail.lostRow().has_value());
}

TEST_F(ClipDetailControllerTest, AnOlderFilesLoadArrivingLateIsDropped) {
  const FileRow a = clips::addFile(*stand.database, "D", QStringLiteral("A.MOV"));
  const FileRow b = clips::addFile(*stand.database, "D", QStringLiteral("B.MOV"));
  stand.database->addKeywords({QStringLiteral("de A")}, {*a.file.id});
  stand.database->addKeywords({QStringLiteral("de B")}, {*b.file.id});
  stand.hidden = {"TEAM"};
  // Has the same path as the B.MOV of D, so it would be a second copy if its disk were not hidden.
  clips::addFile(*stand.database, "TEAM", QStringLiteral("B.MOV"));
  ClipDetailController detail(stand.services());
  // Nothing is awaited between the calls, so loads of both files overlap. Even turns show B and
  // odd ones A; the last, i = 19, shows A, and the call after the loop ends on B.
  for (int i = 0; i < 20; ++i) detail.show(i % 2 ? a : b, {i % 2 ? a : b});
  detail.show(b, {b});
  // Lets the late loads finish before the keywords are read, so that one of A wrongly accepted
  // would show as "de A".
  settle();
  ASSERT_TRUE(waitUntil([&] { return detail.keywords() == QStringList{"de B"}; }));
  // The team's disk kept out of the lists is not among the copies.
  ASSERT_EQ(detail.copies().size(), 1);
  EXPECT_EQ(detail.copies().first().volume.uuid, QStringLiteral("D"));
}

}  // namespace
