/*
 * Checks CardImport one step at a time on temporary folders that stand for the work and backup
 * disks. No card is copied here: the tests hand ready-made CopyResult values to a step, then look
 * at the folders, reports, library records or requests it leaves behind. Folders makes the disks,
 * importOf builds an import over them, and each test sets the switches it needs (db, inEvent,
 * premiereOn and so on) before calling the step. The map of disk id to bool in each result drives
 * nearly all the outcomes: it decides the verdict, each disk's hash list and what the editing
 * applications receive. The PDF and build tests also run pdftotext and cmake, so both must be
 * installed.
 */
#include "app/import/card_import.h"

#include "app/state/error_log.h"
#include "common/build_version.h"
#include "core/copy/ascmhl.h"
#include "core/copy/ascmhl_chain.h"
#include "core/copy/c4_id.h"
#include "core/copy/tests/ascmhl_schemas.h"
#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/events/event_library.h"
#include "core/ingest/ingest_planner.h"
#include "core/library/library.h"
#include "platform/app_paths.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

namespace {

using vantel::test::makeTempDir;
using vantel::test::readFile;
using vantel::test::writeFile;

// Disk ids, used as keys in dests, names and the verified maps. Their text matters too: the test
// with two disks of one name expects these letters in the column titles.
const QString work = QStringLiteral("W");
const QString backup = QStringLiteral("B");

// Builds metadata only: nothing is written under /carte, so this suits steps that do not read the
// card. The date is fixed, so two calls with the same name and size describe the same file.
CardFile file(const QString& relative, MediaKind kind, qint64 size = 10) {
  return CardFile{QStringLiteral("/carte/") + relative, relative, size,
                  QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC), kind};
}

// The digest is a constant, so results made here differ only by name, target, kind and verified. A
// disk missing from the map gave no answer, which is a different input from false. Tests that
// compare contents compute real digests instead.
CopyResult result(const QString& relative, const QString& target, MediaKind kind, QMap<QString, bool> verified) {
  return CopyResult(PlannedCopy{file(relative, kind), target}, 0x1234, std::move(verified));
}
QMap<QString, bool> both() { return {{work, true}, {backup, true}}; }

// The order of the members matters: workRoot and backupRoot are built from root and otherDisk, and
// C++ initialises members in the order they are declared. The QTemporaryDir deletes its folder
// when it is destroyed, so a Folders must outlive the import that uses its paths.
struct Folders {
  QString root = makeTempDir(QStringLiteral("disks"));
  QTemporaryDir otherDisk{QStringLiteral("/dev/shm/vantel-XXXXXX")};  // the backup on another file system
  QString workRoot = root + QStringLiteral("/travail");
  QString backupRoot = otherDisk.path() + QStringLiteral("/sauvegarde");
  // The two roots play the part of mount folders and have to exist before an import starts, since
  // prepareFolders refuses a disk whose root is gone.
  Folders() {
    QDir().mkpath(workRoot);
    QDir().mkpath(backupRoot);
    QDir().mkpath(AppPaths::appSupport());
  }
};

// The import has no library and no card file list; a test that records or judges the card sets db,
// cardFiles and thisImport itself. With copies left empty the plan is empty as well, which is
// enough for steps that take the results as an argument.
CardImport importOf(const Folders& f, const QList<PlannedCopy>& copies, bool twoDisks = true) {
  CardImport i(QUuid::createUuid(), IngestPlan{*ProjectName::existingFolder(QStringLiteral("P-Demo")),
                                               QStringLiteral("FX6"),
                                               copies,
                                               {},
                                               IngestPlan::sumOfSizes(copies),
                                               {}});
  i.dests = {Destination{work, f.workRoot}, std::nullopt};
  i.names = {{work, QStringLiteral("TRAVAIL")}};
  // With one disk, the destination, name and volume of the backup all stay unset together, so no
  // step sees half a backup.
  if (twoDisks) {
    i.dests.backup = Destination{backup, f.backupRoot};
    i.names.insert(backup, QStringLiteral("SAUVEGARDE"));
    i.backupVolume = VolumeIdentity{backup, QStringLiteral("SAUVEGARDE"), true, f.backupRoot};
  }
  i.workVolume = VolumeIdentity{work, QStringLiteral("TRAVAIL"), true, f.workRoot};
  i.cardLabel = QStringLiteral("A001");
  return i;
}

// Lists the folders at every depth, relative to the given one; the extra 1 drops the slash after
// the prefix. Sorting is needed because the iterator promises no order, and callers compare the
// list as it stands. A folder that does not exist gives an empty list.
QStringList tree(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) found << it.next().mid(folder.size() + 1);
  found.sort();
  return found;
}

// The text of the PDF report written beside the CSV one.
bool pdfTextBeside(const QString& csv, QByteArray& text) {
  // The dash makes pdftotext print to standard output, which lands in text. Only the last suffix
  // of the CSV's name is replaced, so "x_FX6_2.csv" leads to "x_FX6_2.pdf".
  return vantel::test::runProgram(QStringLiteral("pdftotext"),
                                  {QFileInfo(csv).path() + u'/' + QFileInfo(csv).completeBaseName() + ".pdf",
                                   QStringLiteral("-")},
                                  &text) == 0;
}

// ---- project folders ----

TEST(CardImportFolders, TemplateGoesUnderEachBaseOnEveryDisk) {
  // A base is what precedes the footage or photo folder in a target: "Interview/2-RUSHS/d/C.MP4"
  // gives "Interview", "2-RUSHS/d/C1.MP4" gives the project root. Targets with neither folder fall
  // back to the root. An empty bases list means that the template must appear nowhere.
  struct Case {
    const char* name;
    QStringList targets;
    bool existingWithoutRushes;
    QStringList bases;  // where the template's "1-PROJET" must appear, "" for the project root
  } cases[] = {
      {"new project", {"2-RUSHS/d/C1.MP4"}, false, {""}},
      {"bases in ascending order",
       {"Plateau/7-PHOTOS/BRUTES/d/P.JPG", "Interview/2-RUSHS/d/C.MP4"},
       false,
       {"Interview", "Plateau"}},
      {"no footage folder in the targets", {"divers/C.MP4"}, false, {""}},
      {"existing project without 2-RUSHS", {"2-RUSHS/d/C1.MP4"}, true, {}},
      {"existing without 2-RUSHS, no base at all", {"divers/C.MP4"}, true, {}},
  };
  for (const Case& c : cases) {
    Folders f;
    QList<PlannedCopy> copies;
    // The card file gets the bare name while the target keeps the whole path, so the bases can
    // only come from the targets.
    for (const QString& t : c.targets) copies << PlannedCopy{file(QFileInfo(t).fileName(), MediaKind::video), t};
    const CardImport i = importOf(f, copies);
    // One unrelated folder is enough to make the project an existing one. It is made on the work
    // disk alone, yet the backup is expected to go without the template too.
    if (c.existingWithoutRushes) QDir().mkpath(i.workProject() + QStringLiteral("/ancien"));
    i.prepareFolders();
    for (const QString& root : {f.workRoot, f.backupRoot}) {
      QStringList projects;
      // "1-PROJET" is 8 characters long, so chopping it from "Interview/1-PROJET" leaves
      // "Interview/", and from a match at the root leaves an empty string. Testing for the slash
      // keeps out folders whose name merely ends the same way.
      for (const QString& d : tree(root + QStringLiteral("/P-Demo")))
        if (d == QStringLiteral("1-PROJET") || d.endsWith(QStringLiteral("/1-PROJET"))) projects << d.chopped(8);
      // Drops the slash left by the cut, so "Interview/" becomes "Interview", as the table writes
      // it. The order already comes from the sort in tree.
      for (QString& p : projects)
        if (p.endsWith(u'/')) p.chop(1);
      EXPECT_EQ(projects, c.bases) << c.name << " on " << root.toStdString();
    }
  }
}

// Brackets the age limit from both sides: a partial copy 8 days old goes, one 6 days old stays.
TEST(CardImportFolders, StalePartialCopiesGoAfterAWeek) {
  Folders f;
  const CardImport i = importOf(f, {PlannedCopy{file("C.MP4", MediaKind::video), "2-RUSHS/d/C.MP4"}}, false);
  const QString old = i.workProject() + QStringLiteral("/2-RUSHS/d/A.MP4.part");
  const QString recent = i.workProject() + QStringLiteral("/2-RUSHS/d/B.MP4.part");
  // Both files are marked as the application's own partial copies. The date is set after the
  // write, because writing stamps the file with the present time and would make both look new.
  for (const auto& [path, days] : {std::pair{old, 8}, std::pair{recent, 6}}) {
    ASSERT_TRUE(writeFile(path, "x"));
    FileIO::markOwnPart(path);
    FileIO::setModificationDate(path, QDateTime::currentDateTimeUtc().addDays(-days));
  }
  i.prepareFolders();
  EXPECT_FALSE(QFileInfo::exists(old));
  EXPECT_TRUE(QFileInfo::exists(recent));
}

TEST(CardImportFolders, FailuresStopTheImport) {
  {
    Folders f;
    CardImport i = importOf(f, {PlannedCopy{file("C.MP4", MediaKind::video), "2-RUSHS/d/C.MP4"}});
    // A plain file holds the name the project folder needs, so no folder can be made at that path
    // or below it.
    writeFile(f.backupRoot + QStringLiteral("/P-Demo"), "un fichier à la place du projet");
    EXPECT_THROW(i.prepareFolders(), VantelError);
  }
  {
    // A disk that went away: its mount folder is gone, and nothing is made in its place.
    Folders f;
    CardImport i = importOf(f, {PlannedCopy{file("C.MP4", MediaKind::video), "2-RUSHS/d/C.MP4"}});
    // Only the root goes; its parent in the temporary directory remains. Making the path again
    // would therefore succeed, and the card would be copied to a folder that is not the disk. That
    // is why the test also checks that the root is still missing afterwards.
    QDir(f.backupRoot).removeRecursively();
    try {
      i.prepareFolders();
      ADD_FAILURE() << "no error";
    } catch (const CopyError& e) {
      // The kind is checked as well as the type, so that a failure of the destination is not
      // mistaken for another copy error.
      EXPECT_EQ(e.kind(), CopyError::Kind::destinationFailed);
    }
    EXPECT_FALSE(QFileInfo::exists(f.backupRoot));
  }
}

// P1 and P2 share folder d, which must come out once; P2 counts although its backup copy failed,
// because the paths lead into the work project. Folder e drops out since P3 is verified nowhere,
// the _CARTE folder is left out although P4 is verified, and the video adds nothing.
TEST(CardImportFolders, PhotoFoldersOfVerifiedPhotosOnly) {
  Folders f;
  const CardImport i = importOf(f, {});
  const QList<CopyResult> results{
      result("P1.JPG", "7-PHOTOS/BRUTES/d/P1.JPG", MediaKind::photo, both()),
      result("P2.JPG", "7-PHOTOS/BRUTES/d/P2.JPG", MediaKind::photo, {{work, true}, {backup, false}}),
      result("P3.JPG", "7-PHOTOS/BRUTES/e/P3.JPG", MediaKind::photo, {{work, false}, {backup, false}}),
      result("P4.JPG", "7-PHOTOS/BRUTES/_CARTE/DCIM/P4.JPG", MediaKind::photo, both()),
      result("C.MP4", "2-RUSHS/d/C.MP4", MediaKind::video, both()),
  };
  EXPECT_EQ(i.photoFolders(results), QStringList{i.workProject() + QStringLiteral("/7-PHOTOS/BRUTES/d")});
}

// ---- verification ----

TEST(CardImportVerified, OnlyAnAnswerOfEveryDiskCounts) {
  Folders f;
  const CardImport i = importOf(f, {});
  EXPECT_TRUE(i.verifiedEverywhere(result("a", "a", MediaKind::video, both())));
  EXPECT_FALSE(i.verifiedEverywhere(result("a", "a", MediaKind::video, {{work, true}, {backup, false}})));
  // A missing answer counts as a failure. The check has to start from the disks of the import, not
  // from the entries of the map, where the only value here is true.
  EXPECT_FALSE(i.verifiedEverywhere(result("a", "a", MediaKind::video, {{work, true}})));
  // The empty map is the extreme case: asking whether all its values are true would say yes, with
  // nothing verified at all.
  EXPECT_FALSE(i.verifiedEverywhere(result("a", "a", MediaKind::video, {})));
}

// ---- record and verdict ----

TEST(CardImportRecord, StatusAndVerdictFromTheResults) {
  // The flags combine in this way: with two disks, one missing or false answer makes the import
  // failed. With one disk, a good copy gives single and a formatable card, but inside an event the
  // same copy is backupPending and the card must be kept. At a station the record is complete, yet
  // the card is still not formatable.
  struct Case {
    const char* name;
    bool twoDisks, station, event;
    QMap<QString, bool> verified;
    IngestRecord::Status status;
    bool formatable;
  } cases[] = {
      {"both verified", true, false, false, both(), IngestRecord::Status::complete, true},
      {"backup copy differs", true, false, false, {{work, true}, {backup, false}}, IngestRecord::Status::failed, false},
      {"no answer at all", true, false, false, {}, IngestRecord::Status::failed, false},
      {"no answer for the backup", true, false, false, {{work, true}}, IngestRecord::Status::failed, false},
      {"one disk", false, false, false, {{work, true}}, IngestRecord::Status::single, true},
      {"one disk in an event", false, false, true, {{work, true}}, IngestRecord::Status::backupPending, false},
      {"archive station", false, true, false, {{work, true}}, IngestRecord::Status::complete, false},
  };
  for (const Case& c : cases) {
    Folders f;
    CardImport i = importOf(f, {}, c.twoDisks);
    i.db = Library::inMemory();
    i.station = c.station;
    i.inEvent = c.event;
    i.operatorName = QStringLiteral("Léa");
    const CopyResult r = result("C.MP4", "2-RUSHS/d/C.MP4", MediaKind::video, c.verified);
    // importOf was given no copies, so the plan is filled here to agree with the result being
    // recorded.
    i.plan.copies = {r.file};
    const CardVerdict v =
        i.recordAndDecide({r}, QDateTime::currentDateTimeUtc().addSecs(-10), QDateTime::currentDateTimeUtc());
    EXPECT_EQ(v.status, c.status) << c.name;
    EXPECT_EQ(v.formatable, c.formatable) << c.name;
    if (c.station) {
      EXPECT_TRUE(v.message.startsWith(QStringLiteral("Archivée"))) << c.name;
    }
    // The status is read back from the library as well, so the verdict shown and the record kept
    // cannot drift apart.
    const auto ingests = i.db->ingests(5);
    ASSERT_EQ(ingests.size(), 1) << c.name;
    EXPECT_EQ(ingests[0].status, c.status) << c.name;
    // The mode follows the number of disks the import was set up with, not the number that
    // answered: two disks with no answer at all are still recorded as 2.
    EXPECT_EQ(ingests[0].mode, c.twoDisks ? 2 : 1) << c.name;
  }
}

// The card holds 12 files and one of them, C1, is imported. The verdict has to count what stays on
// the card, not just whether the copies made were good.
TEST(CardImportRecord, FilesLeftOnThePartlyImportedCard) {
  Folders f;
  CardImport i = importOf(f, {});
  i.db = Library::inMemory();
  const CopyResult picked = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  i.plan.copies = {picked.file};
  i.thisImport = {FileFingerprint::of(picked.file.source)};
  QList<FileFingerprint> card{FileFingerprint::of(picked.file.source)};
  // Runs from C2 to C12, which adds 11 fingerprints to C1.
  for (int n = 2; n <= 12; ++n) card << FileFingerprint::of(file(QStringLiteral("C%1.MP4").arg(n), MediaKind::video));
  i.cardFiles = card;
  const CardVerdict left =
      i.recordAndDecide({picked}, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
  EXPECT_FALSE(left.formatable);
  // The space before 11 is part of the check: without it, a count such as 111 would match as well.
  EXPECT_TRUE(left.message.contains(QStringLiteral(" 11 fichiers de la carte ne sont pas encore sauvegardés")))
      << left.message.toStdString();

  // Without a library nothing can be told saved: every file of the card counts.
  i.db.reset();
  // The same call as before, now without a library. C1 was verified a moment ago, yet it is
  // counted too, so the number goes from 11 to 12.
  const CardVerdict unknown =
      i.recordAndDecide({picked}, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc());
  EXPECT_TRUE(unknown.message.contains(QStringLiteral(" 12 fichiers de la carte"))) << unknown.message.toStdString();
}

// A card imported in part, whose other files an earlier import put on both disks: one of them is that very file,
// another only looks like it (same name, size and second, other bytes). Only the first is saved, for the verdict
// and for the event's card list, which reads the digests the import kept.
TEST(CardImportRecord, AFileLeftOnTheCardIsSavedOnlyByItsBytes) {
  Folders f;
  const QString cardRoot = makeTempDir(QStringLiteral("carte"));
  // The same time is written to the files and to their CardFile records, so that the fingerprints
  // and the files on disk agree.
  const QDateTime shot(QDate(2024, 5, 1), QTime(10, 0, 7), QTimeZone::utc());
  // Makes real files, unlike the file helper, because the verdict here depends on bytes. The
  // contents are 6 bytes long in each case, so size cannot tell the files apart. The checks inside
  // are EXPECT, since ASSERT returns no value and cannot be used in a lambda that must return a
  // CardFile.
  const auto onCard = [&](const char* name, const QByteArray& bytes) {
    const QString path = cardRoot + QStringLiteral("/") + QString::fromUtf8(name);
    EXPECT_TRUE(writeFile(path, bytes));
    QFile file(path);
    // ReadWrite is needed: opening with WriteOnly alone would truncate the file and lose the bytes
    // just written.
    EXPECT_TRUE(file.open(QIODevice::ReadWrite) && file.setFileTime(shot, QFileDevice::FileModificationTime));
    return CardFile{path, QString::fromUtf8(name), bytes.size(), shot, MediaKind::video};
  };
  const CardFile picked = onCard("C1.MP4", "picked"), saved = onCard("C2.MP4", "saved!"),
                 lookAlike = onCard("C3.MP4", "looked");
  // Real digests are needed here, as the constant used by the result helper would make different
  // contents look equal.
  const auto digestOf = [](const QByteArray& bytes) {
    XXH64Hasher h;
    h.update(bytes);
    return h.finalize();
  };
  const auto db = Library::inMemory();
  // The source answers with an empty map, so the outcome does not depend on the drives of the
  // machine that runs the test.
  db->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
  // The earlier import: C2 with this card's bytes, C3 with bytes of the same size that are not this card's.
  const QList<CopyResult> earlier{CopyResult(PlannedCopy{saved, QStringLiteral("2-RUSHS/C2.MP4")}, digestOf("saved!"),
                                             both()),
                                  CopyResult(PlannedCopy{lookAlike, QStringLiteral("2-RUSHS/C3.MP4")},
                                             digestOf("other!"), both())};
  // The copies are added in the next loop; the empty list and the zero size are only starting
  // values.
  IngestPlan before{*ProjectName::existingFolder(QStringLiteral("P-Demo")), QStringLiteral("FX6"), {}, {}, 0, {}};
  for (const CopyResult& r : earlier) before.copies << r.file;
  // Written straight into the library, without a CardImport, so that C2 and C3 are already known
  // when the import under test begins.
  db->recordIngest(before, earlier, 2, IngestRecord::Status::complete, std::nullopt, shot, shot,
                   Destination{work, f.workRoot}, std::nullopt);

  const CopyResult copied(PlannedCopy{picked, QStringLiteral("2-RUSHS/d/C1.MP4")}, digestOf("picked"), both());
  CardImport i = importOf(f, {copied.file});
  i.db = db;
  i.inEvent = true;
  i.thisImport = {FileFingerprint::of(picked)};
  i.cardFiles =
      QList<FileFingerprint>{FileFingerprint::of(picked), FileFingerprint::of(saved), FileFingerprint::of(lookAlike)};
  // Links each fingerprint to its file on the card. A fingerprint alone cannot separate C3 from
  // the file imported earlier; its bytes have to be read from this path.
  for (const CardFile& c : {picked, saved, lookAlike}) i.cardSources.insert(FileFingerprint::of(c), c);
  i.cardHashes = std::make_shared<CardFileHashes>();
  // C1 has just been copied, C2 has the digest recorded earlier, and C3 holds "looked" where the
  // record has the digest of "other!". One file is therefore left, and the card may not be
  // formatted.
  const CardVerdict verdict = i.recordAndDecide({copied}, shot.addSecs(120), shot.addSecs(130));
  EXPECT_FALSE(verdict.formatable);
  EXPECT_TRUE(verdict.message.contains(QStringLiteral(" 1 fichier de la carte n'est pas encore sauvegardé")))
      << verdict.message.toStdString();

  // The event starts a day before the shooting time and has no end, so the earlier import and this
  // one both fall inside it.
  const EventRecord event{std::nullopt, QStringLiteral("P-Demo"), work,        backup,
                          std::nullopt, shot.addDays(-1),         std::nullopt};
  // Only the library and the event go in, not the import object, so the count of 1 has to come
  // from what recordAndDecide stored.
  const QList<EventCard> cards = EventLibrary::eventCards(*db, event, {});
  ASSERT_FALSE(cards.isEmpty());
  EXPECT_EQ(cards[0].notImported, 1);
  EXPECT_EQ(cards[0].state, EventCard::State::partial);
}

// Covers the two results of index: the keywords it returns by source path, and the rows it adds to
// the library for each disk that verified the file.
TEST(CardImportRecord, IndexGivesKeywordsAndRecordsEachDisk) {
  Folders f;
  CardImport i = importOf(f, {});
  i.db = Library::inMemory();
  i.note = {QStringLiteral("Mariage"), QStringLiteral("église")};
  // The work project lies in a folder of its disk, and the recorded path must start with it. The
  // backup has no such folder, so its row starts at the project name.
  i.workFolder = QStringLiteral("Projets");
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  MediaInfo info;
  info.fps = 50;
  info.width = 1920;
  info.height = 1080;
  const auto keywords = i.index({clip}, {{clip.file.source.path, info}}, {clip.file.source.path});
  // The words of the note come first, in the order typed. Then come the ones derived from the
  // media: 50 frames per second gives "50p", and with 1920 by 1080 it gives "HD 50p".
  EXPECT_EQ(keywords.value(clip.file.source.path), (QStringList{"Mariage", "église", "50p", "HD 50p"}));
  const auto onWork = i.db->files(work);
  ASSERT_EQ(onWork.size(), 1);
  EXPECT_EQ(onWork[0].file.relativePath, QStringLiteral("Projets/P-Demo/2-RUSHS/d/C1.MP4"));
  ASSERT_EQ(i.db->files(backup).size(), 1);
  EXPECT_EQ(i.db->files(backup)[0].file.relativePath, QStringLiteral("P-Demo/2-RUSHS/d/C1.MP4"));
}

// ---- reports ----

TEST(CardImportReports, WrittenInTheWorkProjectThenCopiedToTheBackup) {
  Folders f;
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  CardImport i = importOf(f, {clip.file});
  const QString backupProject = f.backupRoot + QStringLiteral("/P-Demo");
  // Kept in a variable because the report's name is built from it; the second call below reuses it
  // to force the same name.
  const QDateTime start = QDateTime::currentDateTime();

  // The backup already holds a list of its own history: it stays, and the backup's list of this card follows it.
  const QString ownList = backupProject + QStringLiteral("/ascmhl/0001_P-Demo_ancien.mhl");
  writeFile(ownList, "<hashlist/>");
  // A chain with one entry, numbered 1, so the next list on the backup has to be 0002 while the
  // work project, which has no history, starts at 0001.
  writeFile(backupProject + QStringLiteral("/ascmhl/ascmhl_chain.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ascmhldirectory xmlns=\"urn:ASC:MHL:DIRECTORY:v2.0\">\n"
            "  <hashlist sequencenr=\"1\">\n    <path>0001_P-Demo_ancien.mhl</path>\n    <c4>c4ancien</c4>\n"
            "  </hashlist>\n</ascmhldirectory>\n");

  const auto csv = i.writeCSV({clip}, start, start.addSecs(30));
  ASSERT_TRUE(csv);
  const QString logs = QStringLiteral("/6-DOCUMENTS/LOGS INGEST/");
  const QString name = QFileInfo(*csv).fileName();
  EXPECT_EQ(*csv, i.workProject() + logs + name);
  EXPECT_TRUE(name.endsWith(QStringLiteral("_FX6.csv")));
  const QString pdf = QFileInfo(name).completeBaseName() + QStringLiteral(".pdf");
  // Both reports must be on both disks under the same name, unlike the hash lists, which are
  // numbered for each disk.
  for (const QString& project : {i.workProject(), backupProject}) {
    EXPECT_TRUE(QFileInfo::exists(project + logs + name)) << project.toStdString();
    EXPECT_TRUE(QFileInfo::exists(project + logs + pdf)) << project.toStdString();
  }
  const QStringList workLists = QDir(i.workProject() + QStringLiteral("/ascmhl")).entryList({"*.mhl"});
  ASSERT_EQ(workLists.size(), 1);
  EXPECT_TRUE(workLists.first().startsWith(QStringLiteral("0001_P-Demo_")));
  EXPECT_EQ(readFile(ownList), QByteArray("<hashlist/>"));
  // The backup's list is numbered in the backup's own chain, after its own history; the work's is not copied.
  const QStringList backupLists = QDir(backupProject + QStringLiteral("/ascmhl")).entryList({"*.mhl"});
  ASSERT_EQ(backupLists.size(), 2);
  EXPECT_EQ(backupLists[0], QStringLiteral("0001_P-Demo_ancien.mhl"));
  // Only the 4 digits in front differ: "0001_P-Demo_x.mhl" on the work disk becomes
  // "0002_P-Demo_x.mhl" on the backup.
  EXPECT_EQ(backupLists[1], QStringLiteral("0002") + workLists.first().mid(4));
  const auto chain = ASCMHLChain::parse(readFile(backupProject + QStringLiteral("/ascmhl/ascmhl_chain.xml")));
  ASSERT_TRUE(chain);
  ASSERT_EQ(chain->entries.size(), 2);
  EXPECT_EQ(chain->entries[0].path, QStringLiteral("0001_P-Demo_ancien.mhl"));
  EXPECT_EQ(chain->entries[0].sequence, QStringLiteral("1"));
  EXPECT_EQ(chain->entries[1].path, backupLists[1]);
  EXPECT_EQ(chain->entries[1].sequence, QStringLiteral("2"));

  // A second card of the same camera in the same minute: "_2", its PDF beside it; the backup's copies stay.
  const auto second = i.writeCSV({clip}, start, start.addSecs(40));
  ASSERT_TRUE(second);
  EXPECT_TRUE(second->endsWith(QStringLiteral("_FX6_2.csv")));
  EXPECT_TRUE(QFileInfo::exists(QFileInfo(*second).path() + u'/' + QFileInfo(*second).completeBaseName() + ".pdf"));
}

// After a re-read failed on one disk, each disk's hash list still holds every file verified on that disk, under one
// list name on both, and each chain names its own disk's list by its own C4 identifier.
TEST(CardImportReports, EachDisksHashListHoldsTheFilesVerifiedThere) {
  Folders f;
  // The five files cover each kind of answer: A is good on both disks, B on the work disk only, C
  // on the backup only, D on neither, and E has no answer from the backup. So the work list holds
  // A, B and E, and the backup list A and C.
  const QList<CopyResult> results{
      result("A.MP4", "2-RUSHS/d/A.MP4", MediaKind::video, both()),
      result("B.MP4", "2-RUSHS/d/B.MP4", MediaKind::video, {{work, true}, {backup, false}}),
      result("C.MP4", "2-RUSHS/d/C.MP4", MediaKind::video, {{work, false}, {backup, true}}),
      result("D.MP4", "2-RUSHS/d/D.MP4", MediaKind::video, {{work, false}, {backup, false}}),
      result("E.MP4", "2-RUSHS/d/E.MP4", MediaKind::video, {{work, true}}),
  };
  QList<PlannedCopy> copies;
  for (const CopyResult& r : results) copies << r.file;
  CardImport i = importOf(f, copies);
  const QDateTime start = QDateTime::currentDateTime();
  ASSERT_TRUE(i.writeCSV(results, start, start.addSecs(30)));

  const struct {
    QString project;
    QStringList listed;
  } disks[] = {
      {i.workProject(), {"2-RUSHS/d/A.MP4", "2-RUSHS/d/B.MP4", "2-RUSHS/d/E.MP4"}},
      {f.backupRoot + QStringLiteral("/P-Demo"), {"2-RUSHS/d/A.MP4", "2-RUSHS/d/C.MP4"}},
  };
  const QStringList workLists = QDir(disks[0].project + QStringLiteral("/ascmhl")).entryList({"*.mhl"});
  ASSERT_EQ(workLists.size(), 1);
  for (const auto& d : disks) {
    const QString folder = d.project + QStringLiteral("/ascmhl/");
    // Neither disk has a history here, so both lists get number 1 and the names must be equal,
    // although the contents differ.
    EXPECT_EQ(QDir(folder).entryList({"*.mhl"}), workLists) << d.project.toStdString();
    const QByteArray list = readFile(folder + workLists[0]);
    QStringList listed;
    QXmlStreamReader xml(list);
    // The paths are read as XML elements, so the comparison covers the exact set and its order,
    // not just whether a name occurs somewhere in the text.
    while (!xml.atEnd())
      if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"path") listed << xml.readElementText();
    EXPECT_EQ(listed, d.listed) << d.project.toStdString();
    const auto chain = ASCMHLChain::parse(readFile(folder + QStringLiteral("ascmhl_chain.xml")));
    ASSERT_TRUE(chain);
    ASSERT_EQ(chain->entries.size(), 1);
    EXPECT_EQ(chain->entries[0].path, workLists[0]);
    // The identifier is computed from the raw bytes of this disk's own list. The two lists differ,
    // so a chain copied from the other disk would fail here.
    EXPECT_EQ(chain->entries[0].c4, C4ID::of(list)) << d.project.toStdString();
    for (const auto& [file, schema] :
         {std::pair{folder + workLists[0], QStringLiteral("ASCMHL.xsd")},
          std::pair{folder + QStringLiteral("ascmhl_chain.xml"), QStringLiteral("ASCMHLDirectory.xsd")}}) {
      // When the helper returns no value there is nothing to compare; when it does, the text must
      // be empty, meaning that the file follows the schema.
      if (const auto problems = ascmhl_schemas::problems(file, schema)) {
        EXPECT_EQ(*problems, QString()) << file.toStdString();
      }
    }
  }
}

// The backup's history holds lists the work disk never had (a second copy's, made on the backup alone): whatever
// the imports in between, each disk's chain names every list of its folder once, numbered 1, 2, 3… once each.
TEST(CardImportReports, EachDiskNumbersItsOwnChainOnce) {
  Folders f;
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  CardImport i = importOf(f, {clip.file});
  const QString backupProject = f.backupRoot + QStringLiteral("/P-Demo");
  const QDateTime start(QDate(2025, 6, 14), QTime(9, 0), QTimeZone::utc());
  // Both disks get list 1 here. The next two writes give each disk a list 2 of its own, and the
  // last two imports add lists 3 and 4 to both. The start times are minutes apart, so the reports
  // do not compete for one name.
  ASSERT_TRUE(i.writeCSV({clip}, start, start.addSecs(30)));
  // A card copied to the work disk alone, then its second copy to the backup.
  ASCMHL::write({clip}, i.workProject(), start.addSecs(600), start.addSecs(630), QStringLiteral("hote"),
                QStringLiteral("1"));
  ASCMHL::write({clip}, backupProject, start.addSecs(900), start.addSecs(930), QStringLiteral("hote"),
                QStringLiteral("1"));
  ASSERT_TRUE(i.writeCSV({clip}, start.addSecs(1200), start.addSecs(1230)));
  ASSERT_TRUE(i.writeCSV({clip}, start.addSecs(1800), start.addSecs(1830)));

  for (const auto& [project, count] : {std::pair{i.workProject(), 4}, std::pair{backupProject, 4}}) {
    SCOPED_TRACE(project.toStdString());
    const QString folder = project + QStringLiteral("/ascmhl/");
    // The numbers are padded to 4 digits, so sorting by name is also sorting by number, and the
    // list can be compared directly with the order of the chain.
    const QStringList lists = QDir(folder).entryList({"*.mhl"}, QDir::Files, QDir::Name);
    ASSERT_EQ(lists.size(), count);
    const auto chain = ASCMHLChain::parse(readFile(folder + QStringLiteral("ascmhl_chain.xml")));
    ASSERT_TRUE(chain);
    QStringList named, numbers;
    for (const ASCMHLChain::Entry& e : chain->entries) {
      named << e.path;
      numbers << e.sequence;
      EXPECT_EQ(e.c4, C4ID::of(readFile(folder + e.path))) << e.path.toStdString();
    }
    // Equality with the folder's listing proves three things at once: no list is missing from the
    // chain, none is named twice, and none is named without its file.
    EXPECT_EQ(named, lists);
    EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "4"}));
    // Ties the number in the file name to the position in the chain: index 0 must begin with
    // "0001_", index 3 with "0004_".
    for (qsizetype n = 0; n < lists.size(); ++n)
      EXPECT_TRUE(lists[n].startsWith(QStringLiteral("%1_").arg(n + 1, 4, 10, QLatin1Char('0'))))
          << lists[n].toStdString();
  }
}

// The PDF's label and the hash list's tool version carry the build's version and commit, as "Vantel Studio 0.1.0
// (abc1234)" and "0.1.0.abc1234".
TEST(CardImportReports, ReportsCarryTheBuildsVersionAndCommit) {
  const QString version = QString::fromLatin1(BuildVersion::shortVersion);
  const QString build = QString::fromLatin1(BuildVersion::build);
  // Requires at least two groups of digits joined by dots: "0.1.0" passes, "1" does not.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+(\\.[0-9]+)+$")).match(version).hasMatch())
      << version.toStdString();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9]+$")).match(build).hasMatch()) << build.toStdString();

  Folders f;
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  CardImport i = importOf(f, {clip.file}, false);
  const QDateTime start = QDateTime::currentDateTime();
  const auto csv = i.writeCSV({clip}, start, start.addSecs(30));
  ASSERT_TRUE(csv);
  const QStringList lists = QDir(i.workProject() + QStringLiteral("/ascmhl")).entryList({"*.mhl"});
  ASSERT_EQ(lists.size(), 1);
  const QString list = QString::fromUtf8(readFile(i.workProject() + QStringLiteral("/ascmhl/") + lists[0]));
  EXPECT_TRUE(
      list.contains(QStringLiteral("<tool version=\"") + version + u'.' + build + QStringLiteral("\">Vantel</tool>")))
      << list.toStdString();
  QByteArray text;
  ASSERT_TRUE(pdfTextBeside(*csv, text));
  // The text is searched as pdftotext gives it, without joining lines, so the whole phrase has to
  // stand on one line of the PDF.
  EXPECT_TRUE(QString::fromUtf8(text).contains(QStringLiteral("Établi par Vantel Studio ") + version +
                                               QStringLiteral(" (") + build + u')'))
      << text.toStdString();
}

// The work and the backup disk both named « SAUVEGARDE », the copy checked on one only: the CSV's columns and the
// PDF's say which disk holds it by the beginning of their UUID, the CSV's header and columns otherwise as before.
TEST(CardImportReports, TwoDisksOfOneNameReadApartInBothReports) {
  Folders f;
  // The two answers differ on purpose: the row can then show which column belongs to which disk.
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, {{work, true}, {backup, false}});
  CardImport i = importOf(f, {clip.file});
  i.names = {{work, QStringLiteral("SAUVEGARDE")}, {backup, QStringLiteral("SAUVEGARDE")}};
  i.officialReport = true;
  const QDateTime start = QDateTime::currentDateTime();
  const auto csv = i.writeCSV({clip}, start, start.addSecs(30));
  ASSERT_TRUE(csv);
  const QStringList lines = QString::fromUtf8(readFile(*csv)).split(u'\n');
  ASSERT_GE(lines.size(), 2);
  // The mark after the name is the beginning of the disk's id. The ids here are one letter long,
  // so the whole id appears.
  EXPECT_EQ(lines[0], QStringLiteral("fichier;nom sur la carte;taille;xxh64;SAUVEGARDE · W;SAUVEGARDE · B"));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("2-RUSHS/d/C1.MP4;"))) << lines[1].toStdString();
  // The work disk's column comes before the backup's. The lines were split at the newline alone,
  // so the check also requires that nothing follows the last word.
  EXPECT_TRUE(lines[1].endsWith(QStringLiteral(";OK;ÉCHEC"))) << lines[1].toStdString();
  QByteArray text;
  ASSERT_TRUE(pdfTextBeside(*csv, text));
  // Collapses line breaks and runs of spaces, as the PDF may wrap the two disk names over several
  // lines.
  const QString pdf = QString::fromUtf8(text).simplified();
  EXPECT_TRUE(pdf.contains(QStringLiteral("SAUVEGARDE · W · SAUVEGARDE · B"))) << text.toStdString();
}

// Outside a git checkout the build is 0, so the texts stay well-formed.
TEST(CardImportReports, BuildOutsideAGitCheckoutIsZero) {
  const QString folder = makeTempDir(QStringLiteral("sans-git"));
  const QString script = folder + QStringLiteral("/probe.cmake");
  // The script includes the project's own CMake module and asks it for the build of an empty
  // folder. The ${build} is expanded by CMake, not by C++. A message without a mode goes to
  // standard error, so the comparison relies on the helper capturing that stream too.
  ASSERT_TRUE(writeFile(script, "include(\"" + vantel::test::sourceDir().toUtf8() +
                                    "/cmake/BuildVersion.cmake\")\nvantel_build_of(\"" + folder.toUtf8() +
                                    "\" build)\nmessage(\"build=${build}\")\n"));
  // Stops git from climbing above the folder's parent, where it could find a checkout around the
  // temporary directory. The variable is inherited by cmake and through it by git.
  qputenv("GIT_CEILING_DIRECTORIES", QFileInfo(folder).path().toUtf8());
  QByteArray out;
  const int status = vantel::test::runProgram(QStringLiteral("cmake"), {QStringLiteral("-P"), script}, &out);
  // Removed before the first ASSERT, which would leave the function early and let the setting
  // reach later tests.
  qunsetenv("GIT_CEILING_DIRECTORIES");
  ASSERT_EQ(status, 0) << out.toStdString();
  EXPECT_EQ(out.trimmed(), QByteArray("build=0"));
}

// The general switch wins: with writeReport off, asking for the official report changes nothing.
// Neither the report folder nor the hash list folder may be made.
TEST(CardImportReports, NothingWithoutTheReportSetting) {
  Folders f;
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  CardImport i = importOf(f, {clip.file});
  i.writeReport = false;
  i.officialReport = true;
  EXPECT_FALSE(i.writeCSV({clip}, QDateTime::currentDateTime(), QDateTime::currentDateTime()));
  EXPECT_FALSE(QFileInfo::exists(i.workProject() + QStringLiteral("/6-DOCUMENTS")));
  EXPECT_FALSE(QFileInfo::exists(i.workProject() + QStringLiteral("/ascmhl")));
}

// A report that cannot be written, or copied to the backup, is told on the job as well as in the log, in French and
// with the disk's reason: the user who asked for it would otherwise take the card's documents for complete.
TEST(CardImportReports, EveryReportThatCannotBeWrittenOrCopiedIsToldOnTheJob) {
  const CopyResult clip = result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both());
  const QDateTime start(QDate(2025, 6, 14), QTime(9, 30), QTimeZone::utc());
  const QString logs = QStringLiteral("/P-Demo/6-DOCUMENTS/LOGS INGEST/");
  // The name carries local time, so the expected one is converted in the same way and the test
  // holds in any time zone. On a machine set to UTC it is "2025-06-14_0930_FX6.csv".
  const QString csv = start.toLocalTime().toString(QStringLiteral("yyyy-MM-dd_HHmm")) + QStringLiteral("_FX6.csv");
  const QString notCopied = QStringLiteral("Rapport d'import non recopié sur la Sauvegarde : ");
  const QString noFolder = QStringLiteral("Dossier impossible à créer : ");
  // Puts a file where the import needs a folder, a failure that occurs whatever rights the user
  // running the test has.
  const auto fileAt = [](const QString& path) {
    QDir().mkpath(QFileInfo(path).path());
    writeFile(path, "pas un dossier");
  };
  // The damage and the expected lines are functions because their paths depend on the Folders made
  // anew for each case.
  const struct {
    const char* what;
    std::function<void(const Folders&)> spoil;
    bool csvWritten;
    std::function<QStringList(const Folders&)> told;  // how the job's lines begin, in order
  } cases[] = {
      {"the work project's report folder is a file", [&](const Folders& f) { fileAt(f.workRoot + logs.chopped(1)); },
       false, [](const Folders&) { return QStringList{QStringLiteral("Rapport d'import non écrit : ")}; }},
      {"the backup project's report folder is a file",
       [&](const Folders& f) { fileAt(f.backupRoot + logs.chopped(1)); }, true,
       [&](const Folders&) {
         // Two lines for one cause: the official report and the CSV are copied separately, each
         // copy meets the same blocked folder, and the order is fixed. The CSV on the work disk
         // still counts as written.
         return QStringList{QStringLiteral("Rapport officiel non recopié sur la Sauvegarde : ") + noFolder,
                            notCopied + noFolder};
       }},
      {"the CSV's name on the backup is a link to nowhere",
       [&](const Folders& f) {
         QDir().mkpath(f.backupRoot + logs);
         // The link's target is never made. Such a link looks absent to a test of existence, yet
         // it occupies the name, so the failure shows only at the copy itself. The PDF has a
         // different name and is copied, hence a single line.
         QFile::link(f.backupRoot + QStringLiteral("/ailleurs/") + csv, f.backupRoot + logs + csv);
       },
       true,
       [&](const Folders& f) {
         return QStringList{notCopied + QStringLiteral("Copie impossible de ") + f.workRoot + logs + csv +
                            QStringLiteral(" vers ") + f.backupRoot + logs + csv + QStringLiteral(" : ")};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Folders f;
    CardImport i = importOf(f, {clip.file});
    c.spoil(f);
    QStringList problems;
    EXPECT_EQ(bool(i.writeCSV({clip}, start, start.addSecs(30), &problems)), c.csvWritten);
    const QStringList told = c.told(f);
    EXPECT_EQ(problems.size(), told.size()) << problems.join(u'\n').toStdString();
    // Skips to the next case rather than stopping the test, and keeps the loop below from reading
    // past the end of the shorter list.
    if (problems.size() != told.size()) continue;
    for (qsizetype n = 0; n < told.size(); ++n) {
      EXPECT_TRUE(problems[n].startsWith(told[n])) << problems[n].toStdString();
      // The reason follows, in the words of the disk, not of a library's fallback.
      EXPECT_GT(problems[n].size(), told[n].size()) << problems[n].toStdString();
      EXPECT_FALSE(problems[n].contains(QStringLiteral("Cannot"))) << problems[n].toStdString();
    }
  }
}

// ---- hand-off requests ----

TEST(CardImportHandOffs, ResolveRequestBinsBaseAndName) {
  Folders f;
  const QList<CopyResult> results{
      result("C1.MP4", "Interview/2-RUSHS/d/C1.MP4", MediaKind::video, both()),
      result("P1.JPG", "Interview/7-PHOTOS/BRUTES/d/P1.JPG", MediaKind::photo, both()),
  };
  CardImport i = importOf(f, {});
  i.resolveOn = true;
  // The layout picks the folder and the name. Without one, the project opens in the base folder
  // under the plain name; perSubProject adds the base to the name; shared moves up to the project
  // root. With Capture One on, the photo leaves the request and one clip remains of two.
  struct Case {
    std::optional<ResolveLayout> layout;
    bool captureOne;
    QString projectDir, name;
    int clips;
  } cases[] = {
      {std::nullopt, false, "/Interview", "P-Demo", 2},
      {ResolveLayout::perSubProject, false, "/Interview", "P-Demo_Interview", 2},
      {ResolveLayout::shared, false, "", "P-Demo", 2},
      {std::nullopt, true, "/Interview", "P-Demo", 1},  // photos go to Capture One then
  };
  for (const Case& c : cases) {
    i.resolveLayout = c.layout;
    i.captureOneOn = c.captureOne;
    const auto request = i.resolveRequest(results, {});
    ASSERT_TRUE(request);
    EXPECT_EQ(request->projectName, c.name);
    EXPECT_EQ(request->projectDir, i.workProject() + c.projectDir);
    // The library folder stays at the root of the work project in all four cases, even when the
    // project's own folder is a base below it.
    EXPECT_EQ(request->libraryDir, i.workProject());
    int clips = 0;
    // Only the total is checked, so the test does not depend on how the clips are shared out among
    // the bins.
    for (const QStringList& bin : request->bins) clips += int(bin.size());
    EXPECT_EQ(clips, c.clips) << c.name.toStdString();
  }
  i.resolveOn = false;
  EXPECT_FALSE(i.resolveRequest(results, {}));
}

TEST(CardImportHandOffs, PremiereFileOfTheVerifiedClips) {
  Folders f;
  CardImport i = importOf(f, {});
  i.premiereOn = true;
  // The slash cannot stand in a file name and must turn into a dash, so the name below ends with
  // "A-001".
  i.cardLabel = QStringLiteral("A/001");
  const QList<CopyResult> results{
      result("C1.MP4", "Interview/2-RUSHS/d/C1.MP4", MediaKind::video, both()),
      result("C1.XML", "Interview/2-RUSHS/d/C1.XML", MediaKind::sidecar, both()),
      result("C2.MP4", "Interview/2-RUSHS/d/C2.MP4", MediaKind::video, {{work, false}, {backup, false}}),
  };
  // A system locale with its own digits does not reach the name.
  const QLocale before;
  // This locale writes its own digits by default, and the pattern below accepts only ASCII ones.
  // The former locale is put back right after the call, before an ASSERT can leave the function.
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  const auto message = i.writePremiere(results, {}, {});
  QLocale::setDefault(before);
  ASSERT_TRUE(message);
  const QStringList files =
      QDir(i.workProject() + QStringLiteral("/Interview/1-PROJET/PREMIERE")).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Vantel-20\\d\\d-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-A-001\\.xml$"))
                  .match(files[0])
                  .hasMatch())
      << files[0].toStdString();
  EXPECT_EQ(*message, QStringLiteral("Premiere : fichier prêt (1-PROJET/PREMIERE/") + files[0] +
                          QStringLiteral("). Dans Premiere : Fichier › Importer, puis ce fichier."));
  const QString xml = QString::fromUtf8(readFile(i.workProject() + "/Interview/1-PROJET/PREMIERE/" + files[0]));
  EXPECT_TRUE(xml.contains(QStringLiteral("C1.MP4")));
  EXPECT_FALSE(xml.contains(QStringLiteral("C2.MP4")));
  // The sidecar was verified on both disks, so it is left out for its kind, whereas C2 is left out
  // for its failed copies.
  EXPECT_FALSE(xml.contains(QStringLiteral("C1.XML")));

  // A card name typed longer than a file name holds: cut at a whole character, the file written all the same.
  i.cardLabel = QStringLiteral("ü").repeated(112) + QStringLiteral("😀x");
  ASSERT_TRUE(i.writePremiere(results, {}, {}));
  // The pattern singles out the new file, since the one from the first call is still in the
  // folder.
  const QStringList cut = QDir(i.workProject() + QStringLiteral("/Interview/1-PROJET/PREMIERE"))
                              .entryList({QStringLiteral("*ü*")}, QDir::Files);
  ASSERT_EQ(cut.size(), 1);
  // The numbers meet at the usual limit of 255 bytes: "Vantel-" takes 7, the date and time 19, the
  // dash 1, the 112 letters 224 as they need 2 bytes each, and ".xml" 4. Not one more byte fits,
  // so the 4-byte emoji has to go entirely, and the x after it too.
  EXPECT_TRUE(cut[0].endsWith(QStringLiteral("-") + QStringLiteral("ü").repeated(112) + QStringLiteral(".xml")))
      << cut[0].toStdString();

  // Only sidecars: no file, no line.
  EXPECT_FALSE(i.writePremiere({results[1]}, {}, {}));
  i.premiereOn = false;
  EXPECT_FALSE(i.writePremiere(results, {}, {}));
}

// Stands in for the real applications: it starts nothing and keeps the arguments of the last call
// for the test to read. The list of existing folders is whatever the test puts there, whichever
// project is asked about.
class FakeCaptureOne : public EditingApps {
 public:
  QString projectDir, name, style;
  QStringList folders;
  QStringList existing;
  QStringList existingPhotoFolders(const QString&) const override { return existing; }
  Outcome runCaptureOne(const QString& p, const QString& n, const QStringList& f, const QString& s) override {
    projectDir = p, name = n, folders = f, style = s;
    return {true, QStringLiteral("session prête")};
  }
};

TEST(CardImportHandOffs, CaptureOneGetsEachPhotoFolderOnce) {
  Folders f;
  CardImport i = importOf(f, {});
  FakeCaptureOne apps;
  // The switch is still off, so no outcome comes back. It is turned on only after this check.
  EXPECT_FALSE(i.prepareCaptureOne({}, apps));
  i.captureOneOn = true;
  i.captureOneStyle = QStringLiteral("Doux");
  apps.existing = {i.workProject() + QStringLiteral("/Plateau/7-PHOTOS/BRUTES/ancien")};
  const QList<CopyResult> results{
      result("P1.JPG", "Plateau/7-PHOTOS/BRUTES/d/P1.JPG", MediaKind::photo, both()),
      result("P2.JPG", "Plateau/7-PHOTOS/BRUTES/d/P2.JPG", MediaKind::photo, both()),
      result("P3.JPG", "Plateau/7-PHOTOS/BRUTES/_CARTE/P3.JPG", MediaKind::photo, both()),
  };
  const auto outcome = i.prepareCaptureOne(results, apps);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok);
  EXPECT_EQ(apps.projectDir, i.workProject() + QStringLiteral("/Plateau"));
  EXPECT_EQ(apps.name, QStringLiteral("P-Demo"));
  EXPECT_EQ(apps.style, QStringLiteral("Doux"));
  // The folders the project already had come first, then the new ones. Folder d appears once for
  // its two photos, and the card's own _CARTE folder is left out.
  EXPECT_EQ(apps.folders, (QStringList{i.workProject() + QStringLiteral("/Plateau/7-PHOTOS/BRUTES/ancien"),
                                       i.workProject() + QStringLiteral("/Plateau/7-PHOTOS/BRUTES/d")}));
}

// A copy that failed on the work disk and was checked on the backup alone has no file in the work project: no
// editing application is pointed at it there, as « media offline » in Premiere or Resolve.
TEST(CardImportHandOffs, ACopyCheckedOnTheBackupAloneIsHandedToNoEditingApplication) {
  Folders f;
  CardImport i = importOf(f, {});
  i.premiereOn = i.resolveOn = true;
  // The work answer is false and the backup's is true: the file is safe on one disk, but its path
  // in the work project leads to nothing.
  const QMap<QString, bool> backupAlone{{work, false}, {backup, true}};
  const QList<CopyResult> results{
      result("C1.MP4", "2-RUSHS/d/C1.MP4", MediaKind::video, both()),
      result("C2.MP4", "2-RUSHS/d/C2.MP4", MediaKind::video, backupAlone),
      result("P1.JPG", "7-PHOTOS/BRUTES/d/P1.JPG", MediaKind::photo, both()),
      result("P2.JPG", "7-PHOTOS/BRUTES/e/P2.JPG", MediaKind::photo, backupAlone),
  };
  const QString project = i.workProject() + u'/';

  ASSERT_TRUE(i.writePremiere(results, {}, {}));
  const QString premiere = project + QStringLiteral("1-PROJET/PREMIERE/");
  const QStringList files = QDir(premiere).entryList(QDir::Files);
  ASSERT_EQ(files.size(), 1);
  const QString xml = QString::fromUtf8(readFile(premiere + files[0]));
  // The photo P1 is expected too: Capture One is still off, so photos go to the editing file with
  // the clips.
  EXPECT_TRUE(xml.contains(QStringLiteral("C1.MP4")) && xml.contains(QStringLiteral("P1.JPG")));
  EXPECT_FALSE(xml.contains(QStringLiteral("C2.MP4")) || xml.contains(QStringLiteral("P2.JPG"))) << xml.toStdString();

  const auto request = i.resolveRequest(results, {});
  ASSERT_TRUE(request);
  QStringList clips;
  for (const QStringList& bin : request->bins) clips += bin;
  clips.sort();
  // Joins each list into one text, so that a failed comparison shows the paths line by line.
  const auto lines = [](const QStringList& l) { return l.join(u'\n').toStdString(); };
  EXPECT_EQ(lines(clips), lines({project + QStringLiteral("2-RUSHS/d/C1.MP4"),
                                 project + QStringLiteral("7-PHOTOS/BRUTES/d/P1.JPG")}));

  const QStringList photoFolders{project + QStringLiteral("7-PHOTOS/BRUTES/d")};
  EXPECT_EQ(lines(i.photoFolders(results)), lines(photoFolders));  // Lightroom's
  // Turned on only now: earlier it would have taken the photos out of the Resolve request, and P1
  // would be missing from the clips expected above.
  i.captureOneOn = true;
  FakeCaptureOne apps;
  ASSERT_TRUE(i.prepareCaptureOne(results, apps));
  // Folder e held only P2, which the work disk does not have, so d is the single folder passed on,
  // the same answer as photoFolders gives.
  EXPECT_EQ(lines(apps.folders), lines(photoFolders));
}

}  // namespace
