/*
 * Checks what the library does with changes that come from teammates and which changes it offers
 * in return. Received packets go through apply, which returns how many changes counted and writes
 * the catalogue, the record of who holds a disk (teamVolume) and the record of what the team knows
 * (teamSent). The other way, pendingChanges compares the catalogue with those records, and
 * markSent and saveStamps must follow it, or the same changes are offered again. Thumbnails take a
 * path of their own, since they are files in a folder beside the database. Each test runs on a new
 * in-memory database.
 */
#include "core/team/team_library.h"
#include "core/team/tests/team_rows.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/schema.h"
#include "core/team/team_store.h"
#include "platform/file_io.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// The zone is given, so the dates do not depend on where the tests run.
QDateTime utc(int y, int m, int d, int h = 0) { return QDateTime(QDate(y, m, d), QTime(h, 0), QTimeZone::utc()); }

// Keeps one in-memory database per test and short helpers: sql, number and textOf look behind the
// library's back at the tables, volume and file build the changes a teammate would send.
class TeamLibraryTest : public ::testing::Test {
 protected:
  // Replaces db_ by an empty database with the full schema. A test may call it again halfway to
  // start over, which drops the rows it had written.
  void SetUp() override {
    DatabaseMigrator m;
    Schema::registerCatalogue(m);
    TeamStore::registerIn(m);
    Schema::registerDescriptionTasks(m);
    db_ = AppDatabase::inMemory(m);
  }

  void sql(const char* text) {
    db_->queue().write([&](DatabaseConnection& c) { c.execute(text); });
  }
  // The first column of the first row. No row or a null gives -1, so it is not mistaken for a
  // count of 0.
  qint64 number(const char* text) {
    return db_->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare(text);
      return q.step() && !q.isNull(0) ? q.int64(0) : qint64(-1);
    });
  }
  // As number, for text: "<null>" stands for no row and for a null, apart from an empty text.
  QString textOf(const char* text) {
    return db_->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare(text);
      return q.step() && !q.isNull(0) ? q.text(0) : QStringLiteral("<null>");
    });
  }

  // A disk report. Its stamp goes into modified, the date that is compared with the disk's last
  // scan.
  static TeamChange volume(const QString& uuid, const QDateTime& stamp) {
    TeamChange v = TeamChange::of(TeamChange::Kind::volume);
    v.volume = uuid;
    v.volumeName = QStringLiteral("T7 ") + uuid;
    v.modified = stamp;
    v.free = 1000;
    v.role = TeamDiskRole::travail;
    return v;
  }
  static TeamChange file(const QString& uuid, const QString& path, const QString& kind = QStringLiteral("video")) {
    TeamChange f = TeamChange::of(TeamChange::Kind::file);
    f.volume = uuid;
    f.path = path;
    f.mediaKind = kind;
    f.size = 42;
    f.modified = utc(2026, 5, 1);
    return f;
  }
  // Takes its change by value and returns the copy, so the caller's own stays without these words.
  static TeamChange withKeywords(TeamChange c, const QStringList& words) {
    c.keywords = words;
    return c;
  }

  std::shared_ptr<AppDatabase> db_;
};

TEST_F(TeamLibraryTest, WhoseWordCountsForFilesAndDisks) {
  const QString a = QStringLiteral("A"), b = QStringLiteral("B"), me = QStringLiteral("ME");
  const QString disk = QStringLiteral("UUID-1");
  // Its own packets are never applied, whatever they hold.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), file(disk, QStringLiteral("x.mov"))}, me, me,
                               std::nullopt),
            0);
  // Not even the disk was written: the sender is compared with this computer before anything else
  // has an effect.
  EXPECT_EQ(number("SELECT COUNT(*) FROM volume"), 0);
  EXPECT_EQ(TeamLibrary::apply(*db_, {}, a, me, std::nullopt), 0);
  // A file of a disk nobody holds is skipped; once the sender reported the disk earlier in the list, it counts.
  EXPECT_EQ(TeamLibrary::apply(*db_, {file(disk, QStringLiteral("x.mov"))}, a, me, std::nullopt), 0);
  // The order inside the list matters: the report makes A the disk's holder, and the file that
  // follows is then A's to tell. Both count, hence 2.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), file(disk, QStringLiteral("x.mov"))}, a, me,
                               std::nullopt),
            2);
  EXPECT_EQ(number("SELECT COUNT(*) FROM file"), 1);
  EXPECT_EQ(textOf("SELECT computerID FROM teamVolume"), a);
  // Another computer's word on A's disk is not taken.
  EXPECT_EQ(TeamLibrary::apply(*db_, {file(disk, QStringLiteral("y.mov"))}, b, me, std::nullopt), 0);
  // An unknown media kind writes no file but counts and is remembered as received.
  EXPECT_EQ(TeamLibrary::apply(*db_, {file(disk, QStringLiteral("z.xyz"), QStringLiteral("hologram"))}, a, me,
                               std::nullopt),
            1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM file"), 1);
  // Remembered though not written, so the team's record of the path exists even when this library
  // cannot show the file.
  EXPECT_EQ(number("SELECT COUNT(*) FROM teamSent WHERE relativePath = 'z.xyz'"), 1);
  // Gone: an unknown path counts and is remembered; a known one turns missing.
  TeamChange gone = TeamChange::of(TeamChange::Kind::gone);
  gone.volume = disk;
  gone.path = QStringLiteral("nowhere.mov");
  // Nothing to mark as missing, yet it counts as 1 like a known path does.
  EXPECT_EQ(TeamLibrary::apply(*db_, {gone}, a, me, std::nullopt), 1);
  gone.path = QStringLiteral("x.mov");
  EXPECT_EQ(TeamLibrary::apply(*db_, {gone}, a, me, std::nullopt), 1);
  // The row stays and is only marked missing.
  EXPECT_EQ(number("SELECT missing FROM file WHERE relativePath = 'x.mov'"), 1);
  // A file change brings it back.
  EXPECT_EQ(TeamLibrary::apply(*db_, {file(disk, QStringLiteral("x.mov"))}, a, me, std::nullopt), 1);
  EXPECT_EQ(number("SELECT missing FROM file WHERE relativePath = 'x.mov'"), 0);
}

TEST_F(TeamLibraryTest, DiskReportsAreComparedByDate) {
  const QString a = QStringLiteral("A"), b = QStringLiteral("B"), me = QStringLiteral("ME");
  const QString disk = QStringLiteral("UUID-2");
  TeamChange first = volume(disk, utc(2026, 5, 2));
  first.label = QStringLiteral("ROUGE");
  EXPECT_EQ(TeamLibrary::apply(*db_, {first}, a, me, std::nullopt), 1);
  // A first report dates both the last sight and the last scan.
  EXPECT_EQ(textOf("SELECT lastSeen FROM volume"), textOf("SELECT lastScan FROM volume"));
  // Older than what is known: refused; the same date: taken; the label is never replaced.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1))}, a, me, std::nullopt), 0);
  // Equal dates are accepted, so the same report received twice is harmless. BLEU is not taken,
  // because the disk already has a label.
  TeamChange same = volume(disk, utc(2026, 5, 2));
  same.label = QStringLiteral("BLEU");
  EXPECT_EQ(TeamLibrary::apply(*db_, {same}, a, me, std::nullopt), 1);
  EXPECT_EQ(textOf("SELECT label FROM volume"), QStringLiteral("ROUGE"));
  // This computer scanned the disk after B's report: only the holder may still update it.
  sql("UPDATE volume SET lastScan = '2026-06-01 00:00:00.000'");
  // 3 May is later than A's report of 2 May, but earlier than the scan of 1 June made here, and B
  // does not hold the disk. The same report from A, the holder, counts on the next line, though it
  // leaves the later scan date in place.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 3))}, b, me, std::nullopt), 0);
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 3))}, a, me, std::nullopt), 1);
  EXPECT_EQ(textOf("SELECT lastScan FROM volume"), QStringLiteral("2026-06-01 00:00:00.000"));  // never back
  // A placeholder disk is ignored.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(QStringLiteral("a-brancher-9"), utc(2026, 5, 3))}, a, me, std::nullopt),
            0);
}

// A teammate's clock hours or years ahead (or this computer's behind the team's): its disk report must not hold the
// disk against the scans that follow it.
TEST_F(TeamLibraryTest, AReportFromAClockAheadHoldsTheDiskNoLongerThanOursSays) {
  const QString a = QStringLiteral("A"), b = QStringLiteral("B"), me = QStringLiteral("ME");
  // The form in which the database keeps dates. Its fields go from year to millisecond with fixed
  // widths, so comparing the texts compares the dates.
  const auto sqlDate = [](const QDateTime& d) { return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")); };
  // A moment later on our clock: the dates the library keeps have milliseconds.
  const auto later = [] {
    // Long enough to give a different millisecond; two dates read at once could be equal and show
    // no order.
    QThread::msleep(5);
    return QDateTime::currentDateTimeUtc();
  };
  struct Case {
    const char* what;
    // In the first two cases the packet is ahead as well and the scan is one minute before it. In
    // the third only the scan is ahead, so the packet's date alone does not reveal it.
    qint64 packetAhead, scanAhead;  // seconds past our clock of A's packet and of its scan
  } cases[] = {
      {"A's clock five hours ahead", 5 * 3600, 5 * 3600 - 60},
      {"A's clock in 2080", 54LL * 365 * 86400, 54LL * 365 * 86400 - 60},
      {"A's scan dated ahead, its clock set back since", 0, 3 * 3600},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new disk for each case, so what one leaves behind cannot help or hinder the next.
    const QString disk = QStringLiteral("UUID-C%1").arg(++n);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    TeamChange fromA = volume(disk, now.addSecs(c.scanAhead));
    fromA.date = now.addSecs(c.packetAhead);
    ASSERT_EQ(TeamLibrary::apply(*db_, {fromA}, a, me, std::nullopt), 1);
    // Nothing of A's is dated past our clock: not the library's disk, not the team's record of it.
    const QString soon = sqlDate(now.addSecs(60));
    // A missing row fails here too: "<null>" sorts after any text that begins with a digit.
    EXPECT_LT(textOf(qPrintable(QStringLiteral("SELECT lastScan FROM volume WHERE uuid = '%1'").arg(disk))), soon);
    EXPECT_LT(textOf(qPrintable(QStringLiteral("SELECT seenAt FROM teamVolume WHERE uuid = '%1'").arg(disk))), soon);
    // The disk moves here: this computer reads it a moment later and offers it to the team.
    sql(qPrintable(QStringLiteral("UPDATE volume SET lastScan = '%1' WHERE uuid = '%2'").arg(sqlDate(later()), disk)));
    // If A's date had been kept as sent, the scan made here would look older than A's report and
    // the disk would not be offered.
    bool offered = false;
    for (const TeamChange& ch : TeamLibrary::pending(*db_, me, QString(), QString(), {}, std::nullopt))
      offered = offered || (ch.kind == TeamChange::Kind::volume && ch.volume == disk);
    EXPECT_TRUE(offered);
    // Then to B, whose clock is right: B holds it.
    TeamChange fromB = volume(disk, later());
    // Packet and scan bear the same, correct date, so there is no lead to take off.
    fromB.date = *fromB.modified;
    EXPECT_EQ(TeamLibrary::apply(*db_, {fromB}, b, me, std::nullopt), 1);
    // B could take the disk over because its scan is later than both A's report and the one made
    // here.
    EXPECT_EQ(TeamLibrary::holders(*db_, me).value(disk).computerID, b);
  }
}

TEST_F(TeamLibraryTest, KeywordsAreReplacedAndWhatWasLostRemembered) {
  const QString a = QStringLiteral("A"), me = QStringLiteral("ME"), disk = QStringLiteral("UUID-3");
  const TeamChange f = withKeywords(file(disk, QStringLiteral("k.mov")), {QStringLiteral("Mariée")});
  ASSERT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), f}, a, me, std::nullopt), 2);
  // The same word in other letters: nothing remembered as removed, the stored text keeps its case.
  TeamChange k = TeamChange::of(TeamChange::Kind::keywords);
  // A keywords change names a file by its disk and path, and carries the full new list rather than
  // what was added or removed.
  k.volume = disk;
  k.path = QStringLiteral("k.mov");
  // Upper case with an accent: the comparison must fold É to é, not only the letters A to Z.
  k.keywords = QStringList{QStringLiteral("MARIÉE")};
  EXPECT_EQ(TeamLibrary::apply(*db_, {k}, QStringLiteral("Z"), me, std::nullopt), 1);  // any sender
  EXPECT_EQ(number("SELECT COUNT(*) FROM removedKeyword"), 0);
  // The keyword's row is used again, so its first spelling stays and no second row is made.
  EXPECT_EQ(textOf("SELECT text FROM keyword"), QStringLiteral("Mariée"));
  EXPECT_EQ(number("SELECT COUNT(*) FROM fileKeyword"), 1);
  // An empty list removes them all and remembers each.
  EXPECT_EQ(TeamLibrary::apply(*db_, {withKeywords(file(disk, QStringLiteral("k.mov")), {})}, a, me, std::nullopt), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM fileKeyword"), 0);
  EXPECT_EQ(textOf("SELECT text FROM removedKeyword"), QStringLiteral("Mariée"));
  // Keywords of an unknown file still count.
  k.path = QStringLiteral("unknown.mov");
  // The path is not in the catalogue, so there is no file to put the words on, and the change
  // still counts.
  EXPECT_EQ(TeamLibrary::apply(*db_, {k}, a, me, std::nullopt), 1);
}

TEST_F(TeamLibraryTest, ProjectNamesAndThumbnails) {
  // A slash in the identifier, to see how it is written in a file name further down.
  const QString a = QStringLiteral("A"), me = QStringLiteral("ME"), disk = QStringLiteral("UUID/4");
  struct Case {
    const char* folder;
    const char* name;
    int counted;
  };
  // The order counts: Pub takes its name in the second case and already has one in the third, so
  // the new name is refused. An empty name is not taken either.
  for (const Case& c : {Case{"P-Mariage", "Mariage de Léa", 0}, Case{"Pub", "Publicité", 1}, Case{"Pub", "Autre", 0},
                        Case{"Vide", "", 0}}) {
    TeamChange p = TeamChange::of(TeamChange::Kind::project);
    p.project = QString::fromUtf8(c.folder);
    p.projectName = QString::fromUtf8(c.name);
    EXPECT_EQ(TeamLibrary::apply(*db_, {p}, a, me, std::nullopt), c.counted) << c.folder << " " << c.name;
  }
  EXPECT_EQ(textOf("SELECT name FROM project WHERE folderName = 'Pub'"), QStringLiteral("Publicité"));

  ASSERT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), file(disk, QStringLiteral("t.mov"))}, a, me,
                               std::nullopt),
            2);
  // The picture's file name contains the file's own row number in this library.
  const qint64 id = number("SELECT id FROM file");
  TeamChange t = TeamChange::of(TeamChange::Kind::thumbnail);
  t.volume = disk;
  t.path = QStringLiteral("t.mov");
  // The length is given because the bytes begin with zeros, where a plain string would end. The
  // literal is split after \x18 because the f that follows is also a hexadecimal digit and would
  // be read as part of the escape. 4 + 8 + 10 = 22 bytes.
  t.thumbnail = QByteArray(
      "\0\0\0\x18"
      "ftypheic"
      "0123456789",
      22);
  // The folder "deep" does not exist yet, so apply has to create it.
  const QString folder = vantel::test::makeTempDir(QStringLiteral("vignettes")) + QStringLiteral("/deep");
  EXPECT_EQ(TeamLibrary::apply(*db_, {t}, a, me, std::nullopt), 0);  // no folder: skipped
  EXPECT_EQ(TeamLibrary::apply(*db_, {t}, a, me, folder), 1);
  // The slash of the disk is written %2F; left as it is, it would point into a folder.
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/UUID%2F4_") + QString::number(id) + QStringLiteral("_0.heic")));
  EXPECT_EQ(number("SELECT thumb FROM teamSent WHERE relativePath = 't.mov'"), 1);
  TeamChange notHeif = t;
  // 40 bytes without the ftyp mark of the format: size alone does not make a picture.
  notHeif.thumbnail = QByteArray(40, 'x');
  EXPECT_EQ(TeamLibrary::apply(*db_, {notHeif}, a, me, folder), 0);
}

// The first thumbnail of a file may come from any member; the disk's holder's replaces it, another's does not.
TEST_F(TeamLibraryTest, TheHoldersThumbnailReplacesOneFromAnyoneElse) {
  const QString holder = QStringLiteral("A"), other = QStringLiteral("B"), me = QStringLiteral("ME");
  const QString disk = QStringLiteral("UUID-6");
  ASSERT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), file(disk, QStringLiteral("t.mov"))}, holder, me,
                               std::nullopt),
            2);
  // A 12-byte heading and ten equal bytes, so that the last byte tells which of the pictures is on
  // the disk.
  const auto thumbnail = [&](char fill) {
    TeamChange t = TeamChange::of(TeamChange::Kind::thumbnail);
    t.volume = disk;
    t.path = QStringLiteral("t.mov");
    t.thumbnail = QByteArray(
                      "\0\0\0\x18"
                      "ftypheic",
                      12) +
                  QByteArray(10, fill);
    return t;
  };
  const QString folder = vantel::test::makeTempDir(QStringLiteral("vignettes"));
  const QString path = folder + u'/' + TeamLibrary::thumbnailName(disk, number("SELECT id FROM file"));
  // The last byte of the stored picture, or nothing when there is no file.
  const auto kept = [&] {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().right(1) : QByteArray();
  };
  // Traced: B's o is kept because there is none yet, A's h replaces it as the holder's, B's x
  // leaves h in place, and A's n replaces the holder's own earlier one.
  const struct {
    const QString& from;
    char fill;
    const char* expected;
  } steps[] = {{other, 'o', "o"}, {holder, 'h', "h"}, {other, 'x', "h"}, {holder, 'n', "n"}};
  for (const auto& step : steps) {
    // The result is 1 at each step, even when the picture is not replaced: the count says that the
    // change was dealt with, not that a file was written.
    EXPECT_EQ(TeamLibrary::apply(*db_, {thumbnail(step.fill)}, step.from, me, folder), 1) << step.fill;
    EXPECT_EQ(kept(), QByteArray(step.expected)) << step.fill;
  }
}

TEST_F(TeamLibraryTest, AFailureLateInThePacketUndoesItAllAndOverlongTextsAreSkipped) {
  const QString a = QStringLiteral("A"), me = QStringLiteral("ME"), disk = QStringLiteral("UUID-5");
  TeamChange t = TeamChange::of(TeamChange::Kind::thumbnail);
  t.volume = disk;
  t.path = QStringLiteral("f.mov");
  t.thumbnail = QByteArray(
      "\0\0\0\x18"
      "ftypheic"
      "0123456789",
      22);
  // The thumbnail folder's place is taken by a file: the write fails and nothing of the packet stays.
  const QString blocker = vantel::test::makeTempDir(QStringLiteral("bloque")) + QStringLiteral("/fichier");
  vantel::test::writeFile(blocker, "x");
  // The disk and the file come before the picture in the list, so both were already accepted when
  // the folder could not be made.
  EXPECT_THROW(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), file(disk, QStringLiteral("f.mov")), t}, a, me,
                                  blocker + QStringLiteral("/vignettes")),
               FileError);
  // All of a packet is one transaction. A half-applied one would leave rows that the sender's next
  // packet does not expect.
  EXPECT_EQ(number("SELECT COUNT(*) FROM volume"), 0);
  EXPECT_EQ(number("SELECT COUNT(*) FROM file"), 0);
  // A failure after the thumbnail was written takes the picture with the rest.
  sql("CREATE TRIGGER refused BEFORE INSERT ON file WHEN NEW.relativePath = 'g.mov' BEGIN SELECT RAISE(ABORT, "
      "'refusé'); END");
  const QString folder = vantel::test::makeTempDir(QStringLiteral("vignettes"));
  // The trigger refuses g.mov, placed last so that the picture of f.mov is already in the folder
  // when the database fails. A transaction does not undo files, so apply has to remove it by
  // itself.
  EXPECT_ANY_THROW(TeamLibrary::apply(*db_,
                                      {volume(disk, utc(2026, 5, 1)), file(disk, QStringLiteral("f.mov")), t,
                                       file(disk, QStringLiteral("g.mov"))},
                                      a, me, folder));
  EXPECT_EQ(number("SELECT COUNT(*) FROM file"), 0);
  // Hidden entries are listed too, so a temporary file left behind would show.
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(u' ').toStdString(),
            "");
  // Removed so that the last case fails or passes by the length of its path alone.
  sql("DROP TRIGGER refused");
  // A path longer than the library keeps is skipped, the rest applied.
  const TeamChange huge = file(disk, QString(5000, QLatin1Char('a')));
  // The disk counts for 1; the path of 5000 characters is skipped without an error and does not
  // undo the rest.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), huge}, a, me, std::nullopt), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM file"), 0);
}

using vantel::teamtest::sentRows;

// Rows recorded many to a statement are the ones noteSent leaves one change at a time: across the statements'
// sizes, a file gone and back, a gone path that comes after, updates of rows still waiting, rows already there.
TEST_F(TeamLibraryTest, RecordingManyChangesAtOnceLeavesTheRowsThatRecordingEachOneLeaves) {
  // Two disks, because rows are told apart by disk and path together: the same path on the other
  // disk is another row.
  const QString disk = QStringLiteral("UUID/S"), other = QStringLiteral("UUID-T");
  QList<TeamChange> changes;
  changes << TeamChange::of(TeamChange::Kind::computer) << volume(disk, utc(2026, 5, 1));
  for (int i = 0; i < 150; ++i) {
    // Names are padded to three digits, f000 to f149. Each seventh, starting with f000, goes to
    // the other disk, so the rows of both are mixed in one run.
    TeamChange f = file(i % 7 == 0 ? other : disk, QStringLiteral("f%1.mov").arg(i, 3, 10, QLatin1Char('0')));
    // Some files have words, some a checksum, some both or neither, so rows of different shapes
    // follow one another in the same statement.
    if (i % 3 == 0) f.keywords = QStringList{QStringLiteral("Mariée"), QStringLiteral("n%1").arg(i % 4)};
    if (i % 5 == 0) f.xxh64 = QString::number(i, 16);
    f.size = 1000 + i;
    changes << f;
  }
  // A change about a path of the first disk, whatever its kind. The fixed date makes both runs
  // below write the same text.
  const auto about = [&](TeamChange::Kind kind, const QString& path) {
    TeamChange c = TeamChange::of(kind);
    c.volume = disk;
    c.path = path;
    c.date = utc(2026, 6, 2);
    return c;
  };
  // Twelve files go soon after being recorded. f000 and f007 were recorded on the other disk, so
  // here the first disk is told of paths it had no file change for.
  for (int i = 0; i < 12; ++i)
    changes << about(TeamChange::Kind::gone, QStringLiteral("f%1.mov").arg(i, 3, 10, QLatin1Char('0')));
  changes << file(disk, QStringLiteral("f001.mov"));  // back
  // Both orders are tried on new paths: gone and then there, there and then gone. The last word
  // must win even when both wait in the same batch.
  changes << about(TeamChange::Kind::gone, QStringLiteral("later.mov")) << file(disk, QStringLiteral("later.mov"));
  changes << file(disk, QStringLiteral("soon-gone.mov"))
          << about(TeamChange::Kind::gone, QStringLiteral("soon-gone.mov"));
  // f002 and f004 already have rows of the first disk, and these changes touch only a part of
  // them: the words of one, the thumbnail of the other.
  TeamChange words = about(TeamChange::Kind::keywords, QStringLiteral("f002.mov"));
  words.keywords = QStringList{QStringLiteral("Plage")};
  TeamChange picture = about(TeamChange::Kind::thumbnail, QStringLiteral("f004.mov"));
  // 4 + 8 + 1 = 13 bytes, the zeros included by the length.
  picture.thumbnail = QByteArray(
      "\0\0\0\x18"
      "ftypheic"
      "0",
      13);
  TeamChange project = TeamChange::of(TeamChange::Kind::project);
  project.project = QStringLiteral("Pub");
  project.projectName = QStringLiteral("Publicité");
  // A project has no path and the last keywords name an unknown one; they are there to see that
  // the batch treats such changes as the single form does.
  changes << words << picture << project << about(TeamChange::Kind::keywords, QStringLiteral("nowhere.mov"));
  changes << file(disk, QStringLiteral("kept.mov")) << about(TeamChange::Kind::gone, QStringLiteral("was-gone.mov"));
  // Plain files again after the mixed changes, so that a new batch begins once the special cases
  // are past.
  for (int i = 150; i < 160; ++i) changes << file(disk, QStringLiteral("f%1.mov").arg(i));

  // Rows from an earlier sync: a thumbnail known, a file gone, both about to be recorded again.
  const auto earlier = [](DatabaseConnection& c) {
    c.execute(
        "INSERT INTO teamSent(volumeUUID, relativePath, meta, words, goneSince, thumb) VALUES"
        " ('UUID/S', 'kept.mov', 'old', 'old', NULL, 1), ('UUID/S', 'was-gone.mov', 'm', 'w', NULL, 1),"
        " ('UUID/S', 'f003.mov', 'x', NULL, '2026-01-01 00:00:00.000', 0)");
  };
  // The reference: each change recorded alone, in order, within one transaction.
  db_->queue().write([&](DatabaseConnection& c) {
    earlier(c);
    for (const TeamChange& ch : changes) TeamLibrary::noteSent(c, ch);
  });
  const QStringList expected = sentRows(*db_);
  ASSERT_EQ(expected.size(), 166) << "160 files, 3 other paths, 3 earlier rows";

  // A new database, so that the second run starts from the same state as the first.
  SetUp();
  db_->queue().write([&](DatabaseConnection& c) {
    earlier(c);
    TeamLibrary::SentRows rows(c);
    for (const TeamChange& ch : changes) rows.add(ch);
    // add may hold rows back until it has enough for a statement. Without this flush the last ones
    // would be missing from the table.
    rows.flush();
  });
  EXPECT_EQ(sentRows(*db_), expected);

  // A file change without its path has no row: passed over, the others recorded.
  TeamChange pathless = file(disk, QString());
  // An empty path is still a path; reset takes the field away altogether.
  pathless.path.reset();
  SetUp();
  // The change without a path is counted, hence 3, but only a.mov leaves a row in the two tables
  // read below.
  EXPECT_EQ(TeamLibrary::apply(*db_, {volume(disk, utc(2026, 5, 1)), pathless, file(disk, QStringLiteral("a.mov"))},
                               QStringLiteral("A"), QStringLiteral("ME"), std::nullopt),
            3);
  EXPECT_EQ(number("SELECT COUNT(*) FROM teamSent"), 1);
  EXPECT_EQ(number("SELECT COUNT(*) FROM file"), 1);
}

TEST_F(TeamLibraryTest, PendingChangesSettleOnceMarkedAndStamped) {
  const QString me = QStringLiteral("ME");
  const QString person = QStringLiteral("Léa"), computer = QStringLiteral("Studio");
  // An empty library: this computer's identity and the three fixed stamps.
  TeamPending first = TeamLibrary::pendingChanges(*db_, me, person, computer, {}, true, {}, std::nullopt);
  ASSERT_EQ(first.changes.size(), 1);
  EXPECT_EQ(first.changes[0].kind, TeamChange::Kind::computer);
  EXPECT_EQ(first.stamps.keys(),
            (QStringList{QStringLiteral("*mots-cles*"), QStringLiteral("*projets*"), QStringLiteral("*reglages*")}));

  // Four disks for one rule each: D1 was read and can be offered, a-brancher-1 is a placeholder,
  // D2 has no scan date, and D3 is the working disk of an event that has not ended.
  sql("INSERT INTO volume(uuid, name, lastScan) VALUES ('D1', 'T7', '2026-05-01 10:00:00.000')");
  sql("INSERT INTO volume(uuid, name, lastScan) VALUES ('a-brancher-1', 'Prévu', '2026-05-01 10:00:00.000')");
  sql("INSERT INTO volume(uuid, name) VALUES ('D2', 'Jamais lu')");
  sql("INSERT INTO volume(uuid, name, lastScan) VALUES ('D3', 'Tournage', '2026-05-01 10:00:00.000')");
  sql("INSERT INTO event(project, workUUID, startedAt) VALUES ('P-X', 'D3', '2026-05-01 09:00:00.000')");
  sql("INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES"
      " ('D1', 'a.mov', 'video', 10, '2026-05-01 09:00:00.000'), ('D1', 'b.mov', 'video', 20, '2026-05-01 "
      "09:00:00.000')");
  // Free space and role are known from what is plugged in now and do not come from the catalogue.
  const QMap<QString, TeamLocalDisk> mounted{{QStringLiteral("D1"), TeamLocalDisk{500, TeamDiskRole::sauvegarde}}};

  // One full exchange as a sync does it: ask for what is pending, mark it as sent, then save the
  // stamps that came with it. It returns what would have gone out.
  auto round = [&] {
    const TeamPending p = TeamLibrary::pendingChanges(*db_, me, person, computer, mounted, true, {}, std::nullopt);
    TeamLibrary::markSent(*db_, p.changes, me);
    TeamLibrary::saveStamps(*db_, p.stamps);
    return p.changes;
  };
  const QList<TeamChange> pushed = round();
  QList<TeamChange::Kind> kinds;
  for (const TeamChange& c : pushed) kinds << c.kind;
  // Only D1 is offered: no placeholder, no disk never read, no disk of an open event.
  EXPECT_EQ(kinds, (QList<TeamChange::Kind>{TeamChange::Kind::computer, TeamChange::Kind::volume,
                                            TeamChange::Kind::file, TeamChange::Kind::file}));
  // The values of the mounted disk are the ones sent.
  EXPECT_EQ(pushed[1].free, 500);
  EXPECT_EQ(pushed[1].role, TeamDiskRole::sauvegarde);
  round();  // the stamps count the rows just recorded: one more look, nothing new
  EXPECT_TRUE(round().isEmpty());

  // A missing file the team knows goes once; a keyword edit alone sends a keywords change.
  sql("UPDATE file SET missing = 1 WHERE relativePath = 'a.mov'");
  sql("INSERT INTO keyword(text) VALUES ('plage')");
  // Only a link to a keyword is added, and the file's own row is not touched.
  sql("INSERT INTO fileKeyword(fileID, keywordID) SELECT f.id, k.id FROM file f, keyword k WHERE f.relativePath = "
      "'b.mov'");
  // Two changes and not three: the digest of a file leaves its keywords aside, so b.mov is not
  // sent again as a file when only its words change.
  QList<TeamChange> next = round();
  ASSERT_EQ(next.size(), 2);
  EXPECT_EQ(next[0].kind, TeamChange::Kind::gone);
  EXPECT_EQ(next[1].kind, TeamChange::Kind::keywords);
  EXPECT_EQ(next[1].keywords, QStringList{QStringLiteral("plage")});
  round();
  EXPECT_TRUE(round().isEmpty());
  // An empty set of shared disks offers no disk at all.
  sql("UPDATE file SET size = 99 WHERE relativePath = 'b.mov'");
  // An empty set and no set differ: the first shares nothing, the second puts no limit. The edited
  // file is therefore held back here and offered on the next line.
  EXPECT_TRUE(TeamLibrary::pending(*db_, me, person, computer, mounted, QSet<QString>()).isEmpty());
  const QList<TeamChange> all = TeamLibrary::pending(*db_, me, person, computer, mounted, std::nullopt);
  // Only the file: the computer and the disk are already known to the team and have not changed.
  ASSERT_EQ(all.size(), 1);
  EXPECT_EQ(all[0].kind, TeamChange::Kind::file);

  // A file's keywords go in the order of their texts, letter case aside, each file with its own.
  sql("INSERT INTO keyword(text) VALUES ('Zèbre'), ('abeille'), ('Mer')");
  sql("DELETE FROM fileKeyword");
  sql("INSERT INTO fileKeyword(fileID, keywordID) SELECT f.id, k.id FROM file f, keyword k WHERE f.relativePath = "
      "'b.mov' AND k.text IN ('Zèbre', 'abeille', 'Mer')");
  sql("INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('D1', 'c.mov', 'video', 5,"
      " '2026-05-01 09:00:00.000')");
  sql("INSERT INTO fileKeyword(fileID, keywordID) SELECT f.id, k.id FROM file f, keyword k WHERE f.relativePath = "
      "'c.mov' AND k.text = 'plage'");
  // b.mov is still waiting with its new size, since nothing was marked as sent after that edit,
  // and c.mov is new.
  const QList<TeamChange> words = TeamLibrary::pending(*db_, me, person, computer, mounted, std::nullopt);
  ASSERT_EQ(words.size(), 2);
  EXPECT_EQ(words[0].keywords,
            (QStringList{QStringLiteral("abeille"), QStringLiteral("Mer"), QStringLiteral("Zèbre")}));
  // The words of the file before must not run on into this one.
  EXPECT_EQ(words[1].keywords, QStringList{QStringLiteral("plage")});
}

TEST(TeamHolder, WhoNamesThePersonAndTheComputer) {
  struct Case {
    std::optional<QString> person, computer;
    const char* expected;
  };
  // An empty name counts as no name, so no empty brackets or stray space appear. With neither, a
  // general wording is used.
  for (const Case& c :
       {Case{QStringLiteral("Léa"), QStringLiteral("Studio"), "Léa (Studio)"},
        Case{QStringLiteral(""), QStringLiteral("Studio"), "Studio"}, Case{QStringLiteral("Léa"), std::nullopt, "Léa"},
        Case{std::nullopt, QStringLiteral(""), "un autre ordinateur"}})
    EXPECT_EQ(TeamHolder::who(c.person, c.computer), QString::fromUtf8(c.expected));
}

}  // namespace

namespace {

// Adds to the library's fixture a disk held by this computer and a folder of thumbnails, the state
// in which thumbnails can be offered.
class TeamThumbnailsTest : public TeamLibraryTest {
 protected:
  // A file of this computer's disk whose record reached the team, with its thumbnail of `bytes` bytes (none: -1).
  qint64 add(const char* path, const char* kind, int bytes, const char* extra = "") {
    const QString p = QString::fromUtf8(path);
    // The file's row and the record that the team has it are written together: a file the team
    // does not know would not be offered.
    db_->queue().write([&](DatabaseConnection& c) {
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES ('V/1', ?, ?, 1, "
           "'2026-05-01 09:00:00.000')")
          .bind(p, QString::fromUtf8(kind))
          .run();
      c.prepare("INSERT INTO teamSent(volumeUUID, relativePath) VALUES ('V/1', ?)").bind(p).run();
    });
    // Run once both rows exist, because the extra statements of the tests update one or the other.
    if (*extra) sql(extra);
    const qint64 id = db_->queue().read([&](DatabaseConnection& c) {
      Query q = c.prepare("SELECT id FROM file WHERE relativePath = ?");
      q.bind(p);
      q.step();
      return q.int64(0);
    });
    // 0 writes an empty file, which differs from -1, no file at all.
    if (bytes >= 0)
      vantel::test::writeFile(cache_ + u'/' + TeamLibrary::thumbnailName("V/1", id), QByteArray(bytes, 'h'));
    return id;
  }
  void SetUp() override {
    // The base comes first: it makes the database that the lines below write to.
    TeamLibraryTest::SetUp();
    cache_ = vantel::test::makeTempDir(QStringLiteral("cache"));
    sql("INSERT INTO volume(uuid, name) VALUES ('V/1', 'T7')");
    // Makes ME the holder of the disk; the offers and the progress are worked out for the holder.
    sql("INSERT INTO teamVolume(uuid, computerID, seenAt) VALUES ('V/1', 'ME', '2026-05-01 09:00:00.000')");
  }
  QString cache_;
};

// Nine files of which two pass. Each of the others breaks one rule, such as its size, its kind, a
// thumbnail already sent or a file gone or missing.
TEST_F(TeamThumbnailsTest, OnlyThisComputersSentFilesWithAThumbnailOfAtMost64KiBAreOffered) {
  add("photo.jpg", "photo", 100);
  // 65536 bytes is exactly 64 KiB and still passes; the next file has one byte more and does not.
  const qint64 video = add("video.mov", "video", 65536);
  add("trop.mov", "video", 65537);
  add("vide.mov", "video", 0);
  add("sans.mov", "video", -1);
  add("son.wav", "audio", 100);
  add("deja.mov", "video", 100, "UPDATE teamSent SET thumb = 1 WHERE relativePath = 'deja.mov'");
  add("parti.mov", "video", 100,
      "UPDATE teamSent SET goneSince = '2026-05-02 00:00:00.000' WHERE relativePath = 'parti.mov'");
  add("manque.mov", "video", 100, "UPDATE file SET missing = 1 WHERE relativePath = 'manque.mov'");
  const QList<TeamChange> offered = TeamLibrary::pendingThumbnails(*db_, "ME", cache_, 600, std::nullopt);
  QStringList paths;
  for (const TeamChange& t : offered) paths << *t.path;
  // The photo was added first, so the order comes from the kind and not from the rows.
  EXPECT_EQ(paths, (QStringList{QStringLiteral("video.mov"), QStringLiteral("photo.jpg")})) << "videos first";
  EXPECT_EQ(offered[0].thumbnail->size(), 65536);
  // The fourth argument limits how many are offered at once.
  EXPECT_EQ(TeamLibrary::pendingThumbnails(*db_, "ME", cache_, 1, std::nullopt).size(), 1);
  // No disk is shared, so there is nothing to offer, even with thumbnails ready.
  EXPECT_TRUE(TeamLibrary::pendingThumbnails(*db_, "ME", cache_, 600, QSet<QString>()).isEmpty());
  EXPECT_TRUE(TeamLibrary::pendingThumbnails(*db_, "OTHER", cache_, 600, std::nullopt).isEmpty());

  // Progress: files not missing, those sent, thumbnails present or sent.
  const TeamShareProgress p = TeamLibrary::shareProgress(*db_, "ME", cache_);
  // Nine were added and manque.mov is missing, which leaves 8. The same eight are what OTHER sees
  // below as received from ME.
  EXPECT_EQ(p.files, 8);
  EXPECT_EQ(p.filesSent, 7) << "the gone one is not counted as sent";
  EXPECT_EQ(p.thumbsSent, 1);
  // The sound file has a picture file here and is still not counted, because of its kind; the
  // missing file is left out as well.
  EXPECT_EQ(p.thumbs, 1 + 5) << "sent, or its file is here (photo, video, too big, empty, gone)";
  EXPECT_EQ(TeamLibrary::shareProgress(*db_, "OTHER", cache_).received.value("ME"), 8);
  EXPECT_TRUE(QFile::exists(cache_ + u'/' + QStringLiteral("V%2F1_") + QString::number(video) + "_0.heic"));
}

TEST(TeamShareProgress, MinutesLeftAtSixHundredThumbnailsEveryTwoMinutes) {
  // Thumbnails go 600 at a time, one lot each two minutes, and a lot begun counts whole: 601 left
  // take two lots, so 4 minutes. Nothing left, or more sent than known, gives no estimate.
  for (const auto& [left, minutes] : QList<std::pair<int, std::optional<int>>>{
           {-3, std::nullopt}, {0, std::nullopt}, {1, 2}, {600, 2}, {601, 4}, {1200, 4}}) {
    TeamShareProgress p;
    p.thumbs = 2000;
    p.thumbsSent = 2000 - left;
    EXPECT_EQ(p.thumbMinutesLeft(), minutes) << left;
  }
}

// The digest as QJsonDocument gives it: what every library sent before holds in teamSent and teamVolume.
QString digestThroughQt(const TeamChange& change) {
  TeamChange copy = change;
  // The date says when a change was sent, not what it holds. Set to a fixed moment, it lets the
  // same content give the same digest at each sync.
  copy.date = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
  // Keywords are compared on their own, so they must not alter the digest of the file.
  copy.keywords.reset();
  QByteArray json;
  // A value that JSON cannot hold makes the writing throw. The text then stays empty, and the
  // digest is that of no bytes.
  try {
    json = QJsonDocument(copy.toJson()).toJson(QJsonDocument::Compact);
  } catch (const std::exception&) {
  }
  // The first 12 bytes of the hash, written as 24 hexadecimal characters.
  return QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).left(12).toHex());
}

TEST(TeamDigest, IsTheOneOfTheJsonTextWhateverTheFieldsHold) {
  // Characters that JSON escapes in different ways: quotes, backslash, control characters with and
  // without a short form, DEL, and text beyond Latin. The surrogates are added as QChar: one valid
  // pair, then a high and a low one alone, which have no valid UTF-8 form.
  const QString unusual = QStringLiteral("é \"q\" \\ / \t\n\r\b\f \x01\x1f\x7f 日本 ") + QChar(0xd83d) + QChar(0xde00) +
                          QStringLiteral(" lone ") + QChar(0xd800) + QStringLiteral(" end ") + QChar(0xdc00);
  // Each function fills one set of fields, and the first leaves the change bare. The digest must
  // match byte for byte, since one differing character would make files already sent look changed
  // and send them all again.
  const std::function<void(TeamChange&)> changes[] = {
      [](TeamChange&) {},
      [](TeamChange& c) {
        c.volume = QStringLiteral("DISK-A");
        c.path = QStringLiteral("P-Bench/2-RUSHS/CARTE 3/C000001.MXF");
        c.mediaKind = QStringLiteral("video");
        c.size = 1000001;
        c.modified = QDateTime(QDate(2026, 5, 1), QTime(9, 0), QTimeZone::utc());
        c.camera = QStringLiteral("FX6");
        c.codec = QStringLiteral("XAVC");
        c.xxh64 = QStringLiteral("1234567891");
        c.keywords = QStringList{QStringLiteral("mer")};
      },
      [&](TeamChange& c) {
        c.path = unusual;
        // Present but null, which is not the same as a field left out.
        c.camera = QString();
        c.project = QStringLiteral("P-Mariage Dupont");
        // Milliseconds that are not zero, then on the next line a moment just before 1970, where
        // the count is negative.
        c.modified = QDateTime::fromMSecsSinceEpoch(1777777777123, QTimeZone::utc());
        c.captureDate = QDateTime::fromMSecsSinceEpoch(-5, QTimeZone::utc());
        c.duration = 12.04;
        // Needs all its digits to be read back as the same number, so rounding would show.
        c.fps = 23.976023976023978;
        c.width = 3840;
        c.height = -1;
      },
      [](TeamChange& c) {
        c.duration = 0.0;
        // Negative zero equals zero in a comparison, but may be written otherwise.
        c.fps = -0.0;
        // The ends of the 64-bit range, beyond what a double holds exactly: passing through one
        // would alter the digits.
        c.capacity = std::numeric_limits<qint64>::max();
        c.free = std::numeric_limits<qint64>::min();
        c.size = 0;
      },
      [](TeamChange& c) {
        // 2 to the power 53, up to which each whole number has its own double. The next function
        // takes the following double, two higher, and numbers large or small enough for an
        // exponent.
        c.duration = 9007199254740992.0;
        c.fps = 1e300;
      },
      [](TeamChange& c) {
        c.duration = 9007199254740994.0;
        c.fps = 1e-7;
      },
      [](TeamChange& c) { c.duration = 123456789012.5; },
      [](TeamChange& c) { c.duration = std::nan(""); },
      [](TeamChange& c) { c.fps = std::numeric_limits<double>::infinity(); },
      [](TeamChange& c) {
        c.kind = TeamChange::Kind::volume;
        c.volume = QStringLiteral("U-1");
        c.volumeName = QStringLiteral("T7 Shield");
        c.label = QStringLiteral("Rushs A");
        c.role = TeamDiskRole::sauvegarde;
        c.capacity = 2000398934016;
        c.free = 12;
      },
      [](TeamChange& c) {
        c.kind = TeamChange::Kind::setting;
        // The value is itself JSON text, so its quotes are escaped once more inside the change.
        c.settingKey = QStringLiteral("renommage");
        c.settingValue = QStringLiteral("{\"a\":1}");
        c.person = QStringLiteral("Zoé");
        c.computerName = QStringLiteral("MacBook de Zoé");
        c.projectName = QStringLiteral("Mariage");
      },
      [](TeamChange& c) {
        c.kind = TeamChange::Kind::thumbnail;
        // The last two bytes are not valid UTF-8, so the picture cannot be written as plain text.
        // 4 + 8 + 2 = 14 bytes.
        c.thumbnail = QByteArray(
            "\0\0\0\x18"
            "ftypheic\xff\xfe",
            14);
      },
  };
  for (const auto& fill : changes) {
    // Starts as a file; the functions for a disk, a setting or a thumbnail change the kind
    // themselves.
    TeamChange c = TeamChange::of(TeamChange::Kind::file);
    fill(c);
    const QString expected = digestThroughQt(c);
    EXPECT_EQ(TeamLibrary::digest(c), expected) << qPrintable(QString::fromUtf8([&] {
      // Evaluated only when the digests differ, to show the text behind them. It catches as the
      // digest does, because the cases with no finite number throw here again.
      try {
        return QJsonDocument(c.toJson()).toJson(QJsonDocument::Compact);
      } catch (const std::exception&) {
        return QByteArray("(not written)");
      }
    }()));
  }
}

}  // namespace
