// The writer's count of the writes that change files, and the date order that worded searches read beside it.
#include "core/database/search_rank.h"

#include "core/database/app_database.h"
#include "core/library/library.h"
#include "library_fixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <stdexcept>

using namespace fixture;

namespace {

class FileWritesAndRank : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    db = Library::open(folder.filePath(QStringLiteral("vantel.sqlite")));
    first = addFile(*db, "D1", "Projets/P-Mariage/2-RUSHS/A001C001.MOV", 10, MediaKind::video, "2026-03-05T10:00:00");
    second = addFile(*db, "D2", "Projets/P-Mariage/2-RUSHS/A001C002.MOV", 20, MediaKind::video, "2026-03-05T11:00:00");
    addFile(*db, "D2", "Projets/P-Mariage/2-RUSHS/A001C003.MOV", 30, MediaKind::video, "2026-03-05T11:00:00");
  }

  QTemporaryDir folder;
  std::shared_ptr<AppDatabase> db;
  FileRecord first, second;
};

}  // namespace

// Any commit that changes a file row moves the count once, whichever statement or cascade changed it; writes of
// other tables, and writes rolled back, leave it where it was.
TEST_F(FileWritesAndRank, TheCountMovesOncePerCommitThatChangesFiles) {
  struct Case {
    const char* name;
    std::function<void(DatabaseConnection&)> write;
    quint64 moves;
  };
  const Case cases[] = {
      {"a file added",
       [](DatabaseConnection& c) {
         c.execute(
             "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) "
             "VALUES ('D1', 'x.MOV', 'video', 1, '2026-03-06 10:00:00.000')");
       },
       1},
      {"several files changed in one write",
       [](DatabaseConnection& c) {
         c.execute("UPDATE file SET captureDate = '2026-01-01 00:00:00.000' WHERE volumeUUID = 'D2'");
         c.execute("UPDATE file SET missing = 1 WHERE relativePath = 'x.MOV'");
       },
       1},
      {"only keywords and a project",
       [](DatabaseConnection& c) { c.execute("INSERT INTO keyword(text) VALUES ('nuit')"); }, 0},
      {"a statement that changes no row", [](DatabaseConnection& c) { c.execute("UPDATE file SET size = 5 WHERE 0"); },
       0},
      {"a file removed", [](DatabaseConnection& c) { c.execute("DELETE FROM file WHERE relativePath = 'x.MOV'"); }, 1},
      {"a disk removed, its files with it",
       [](DatabaseConnection& c) { c.execute("DELETE FROM volume WHERE uuid = 'D2'"); }, 1},
  };
  for (const Case& c : cases) {
    const quint64 before = db->queue().fileWrites();
    db->queue().write(c.write);
    EXPECT_EQ(db->queue().fileWrites() - before, c.moves) << c.name;
  }
  EXPECT_EQ(scalar(*db, "SELECT count(*) FROM file WHERE volumeUUID = 'D2'"), 0);  // the cascade did run

  const quint64 before = db->queue().fileWrites();
  EXPECT_THROW(db->queue().write([](DatabaseConnection& c) {
    c.execute("UPDATE file SET size = 99");
    throw std::runtime_error("refusé");
  }),
               std::runtime_error);
  EXPECT_EQ(db->queue().fileWrites(), before);
  // Outside a transaction too: each statement is its own commit.
  db->queue().writeWithoutTransaction([](DatabaseConnection& c) {
    c.execute("UPDATE file SET size = 7");
    c.execute("UPDATE file SET size = 8");
  });
  EXPECT_EQ(db->queue().fileWrites(), before + 2);
}

// Opening the library, browsing without words or sorting by size reads no order: only a worded search by date, or
// the expectation of one, asks for one, and it then holds the places of the present files in the search's order.
TEST_F(FileWritesAndRank, OnlyAWordedSearchByDateOrItsExpectationHasTheOrderRead) {
  SearchRank& rank = db->searchRank();
  const auto held = [&] {
    rank.settle();
    return rank.orderAt(db->queue().fileWrites());
  };
  EXPECT_EQ(held(), nullptr);
  db->search(QString());
  EXPECT_EQ(held(), nullptr);
  SearchFilters bySize;
  bySize.sortBySize = true;
  db->search(QStringLiteral("mariage"), bySize);
  EXPECT_EQ(held(), nullptr);
  db->expectWordedSearches();
  const auto expected = held();
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(expected->placeOf(*first.id), 2u);
  EXPECT_EQ(rank.uses(), 0);

  db->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(*first.id).run(); });
  db->search(QStringLiteral("mariage"));
  const auto order = held();
  ASSERT_NE(order, nullptr);
  // Equal dates in id order; the missing file has no place.
  const qint64 third = *second.id + 1;
  EXPECT_EQ(order->placeOf(*second.id), 0u);
  EXPECT_EQ(order->placeOf(third), 1u);
  EXPECT_EQ(order->placeOf(*first.id), SearchRank::absent);
  EXPECT_EQ(order->placeOf(third + 1), SearchRank::absent);
  EXPECT_EQ(order->placeOf(-1), SearchRank::absent);

  // A write of files makes it the order of a past state; the next worded search has the new one read.
  db->queue().write(
      [&](DatabaseConnection& c) { c.prepare("UPDATE file SET missing = 0 WHERE id = ?").bind(*first.id).run(); });
  EXPECT_EQ(rank.orderAt(db->queue().fileWrites()), nullptr);
  const int uses = rank.uses();
  EXPECT_EQ(db->search(QStringLiteral("mariage")).size(), 3);
  EXPECT_EQ(rank.uses(), uses);  // the past order was not used
  const auto renewed = held();
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(renewed->placeOf(*first.id), 2u);
}

// A large library's order is read in stretches of the dates side by side: where they meet, equal dates, dates of
// another stored type and files without capture date still take the places the plain statement gives them.
TEST_F(FileWritesAndRank, TheStretchesOfALargeLibrarysOrderMeetWithoutGapOrOverlap) {
  db->queue().write([](DatabaseConnection& c) {
    // Ten dates for 80 000 files, so that many share the median date; every seventh without capture date, some
    // dates stored as numbers or blobs, every eleventh missing.
    c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 80000) "
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified, captureDate, missing) "
        "SELECT 'D1', 'Projets/P-Gala/2-RUSHS/C' || i || '.MP4', 'video', i, "
        "'2026-03-0' || (i % 9 + 1) || ' 10:00:00.000', "
        "CASE WHEN i % 7 = 0 THEN NULL WHEN i % 101 = 0 THEN 20260301 WHEN i % 103 = 0 THEN CAST('2026-03-04' AS BLOB) "
        "ELSE '2026-03-0' || ((i * 7) % 10) || ' 08:00:00.000' END, i % 11 = 0 FROM n");
  });
  const std::atomic<bool> stop{false};
  const auto order = SearchRank::read(db->queue(), stop);
  ASSERT_NE(order, nullptr);
  const QList<qint64> plain = db->queue().read([](DatabaseConnection& c) {
    Query q = c.prepare(
        "SELECT id FROM file NOT INDEXED WHERE missing = 0 ORDER BY COALESCE(captureDate, modified) "
        "DESC, id");
    QList<qint64> ids;
    while (q.step()) ids << q.int64(0);
    return ids;
  });
  ASSERT_GT(plain.size(), 70000);
  qsizetype wrong = 0;
  for (qsizetype place = 0; place < plain.size(); ++place)
    if (order->placeOf(plain[place]) != quint32(place)) ++wrong;
  EXPECT_EQ(wrong, 0);
  qsizetype placed = 0;
  for (quint32 place : order->places)
    if (place != SearchRank::absent) ++placed;
  EXPECT_EQ(placed, plain.size());  // and the missing files have none
  // The places give back the ids in the plain statement's order.
  EXPECT_TRUE(std::equal(order->ids.begin(), order->ids.end(), plain.begin(), plain.end()));
  // Each file's disk is known by its number, missing files too.
  const qsizetype misplaced = db->queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT id, volumeUUID FROM file");
    qsizetype wrongDisks = 0;
    while (q.step()) {
      const quint8 disk = order->diskOf(q.int64(0));
      if (disk == 0 || order->diskKeys.at(disk - 1) != q.text(1).toStdString()) ++wrongDisks;
    }
    return wrongDisks;
  });
  EXPECT_EQ(misplaced, 0);
}

namespace {

// Copies the whole journal into the file: the queue's own checkpoints may be running, and a checkpoint that meets
// one leaves the journal where it is.
void checkpointWhole(AppDatabase& db) {
  for (int tries = 0; tries < 500; ++tries) {
    const bool busy = db.queue().writeWithoutTransaction([](DatabaseConnection& c) {
      Query checkpoint = c.prepare("PRAGMA wal_checkpoint(TRUNCATE)");
      return checkpoint.step() && checkpoint.int64(0) != 0;
    });
    if (!busy) return;
    QThread::msleep(10);
  }
  ADD_FAILURE() << "the journal stayed beside the file";
}

// The pages of `file` that this process has mapped and resident, in KiB.
qint64 residentMappedKiB(const QString& file) {
  QFile smaps(QStringLiteral("/proc/self/smaps"));
  if (!smaps.open(QIODevice::ReadOnly)) return -1;
  qint64 total = 0;
  bool inFile = false;
  const QByteArray path = QFile::encodeName(QFileInfo(file).canonicalFilePath());
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    const QByteArray first = line.left(line.indexOf(' '));
    if (first.isEmpty()) continue;
    // A mapping's line ("start-end perms offset dev inode path"), then its fields ("Rss:   12 kB").
    if (!first.endsWith(':'))
      inFile = line.endsWith(path);
    else if (inFile && first == "Rss:")
      total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
  }
  return total;
}

}  // namespace

// The rank walks the whole date index and every disk's files once: read page by page, on readers of its own, those
// pages do not stay in the application's memory as a mapped file would keep them, beside a search's map from before.
TEST(SearchRankMemory, TheWalksLeaveNoPageOfTheLibraryMapped) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("vantel.sqlite"));
  const auto db = Library::open(path);
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('d1', 'Rushs'), ('d2', 'Sauvegarde')");
    for (int i = 0; i < 20000; ++i)
      c.prepare(
           "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES (?, ?, 'video', 1, "
           "'2026-01-01 00:00:00.000')")
          .bind(QString::fromLatin1(i % 2 ? "d1" : "d2"),
                QStringLiteral("A/Un dossier au nom assez long pour remplir les pages/%1.MOV").arg(i))
          .run();
  });
  // In the file itself, not in the write-ahead log, which SQLite never maps.
  checkpointWhole(*db);
  // A search over the whole table maps the file.
  db->queue().readBeside(1, [](DatabaseConnection& c, const std::vector<DatabaseConnection*>&) {
    Query all = c.prepare("SELECT count(*) FROM file WHERE relativePath LIKE '%9.MOV'");
    all.step();
  });
  const qint64 searchMapped = residentMappedKiB(path);
  ASSERT_GT(searchMapped, 0);  // the probe sees a mapped library
  std::atomic<bool> stop{false};
  const std::shared_ptr<const SearchRank::Order> order = SearchRank::read(db->queue(), stop);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->ids.size(), 20000u);
  EXPECT_EQ(order->diskKeys.size(), 2u);
  // A walk that mapped its pages would add its own map of every one of them.
  EXPECT_LE(residentMappedKiB(path), searchMapped);
  // The library's totals pass over every row as well.
  db->queue().readBeside(1, [](DatabaseConnection& c, const std::vector<DatabaseConnection*>&) {
    Query all = c.prepare("SELECT count(*) FROM file WHERE relativePath LIKE '%9.MOV'");
    all.step();
  });
  ASSERT_GT(residentMappedKiB(path), 0);
  EXPECT_EQ(db->stats().files, 20000);
  EXPECT_LT(residentMappedKiB(path), 1024);  // a few pages, not the 5 MiB of the rows it passed over
}

// The rows of an import's files, asked for batch after batch to make their pictures, are read page by page: the
// pages of a whole card's rows do not stay mapped, even on a connection that a search had mapped before.
TEST(SearchRankMemory, TheRowsOfAWholeCardLeaveNoPageOfTheLibraryMapped) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("vantel.sqlite"));
  const auto db = Library::open(path);
  QStringList card;
  for (int i = 0; i < 20000; ++i)
    card.append(QStringLiteral("P-Grande/7-PHOTOS/Un dossier au nom assez long pour remplir les pages/%1.JPG").arg(i));
  db->queue().write([&](DatabaseConnection& c) {
    c.execute("INSERT INTO volume (uuid, name) VALUES ('d1', 'Rushs')");
    for (const QString& relative : card)
      c.prepare(
           "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES ('d1', ?, 'photo', 1, "
           "'2026-01-01 00:00:00.000')")
          .bind(relative)
          .run();
  });
  checkpointWhole(*db);
  // A search maps the file, reading little of it.
  db->queue().readBeside(1, [](DatabaseConnection& c, const std::vector<DatabaseConnection*>&) {
    Query few = c.prepare("SELECT count(*) FROM volume");
    few.step();
  });
  const qint64 mappedBefore = residentMappedKiB(path);
  ASSERT_GE(mappedBefore, 0);
  qsizetype found = 0;
  for (qsizetype from = 0; from < card.size(); from += 256) found += db->filesAt("d1", card.mid(from, 256)).size();
  EXPECT_EQ(found, card.size());
  EXPECT_LE(residentMappedKiB(path), mappedBefore);
}

// A connection maps at most the first part of the library, which a small library fits in: a reader mapped by a
// search before the library grew keeps no more of it than that, however much of the file its later reads pass over;
// the searches of a library larger than that read it page by page, letting an earlier map go, and give back the
// pages they cached.
TEST(SearchRankMemory, NoConnectionKeepsMoreOfALargeLibraryMappedThanAMapCovers) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("vantel.sqlite"));
  const auto db = Library::open(path);
  const QString longName = QString(1500, QLatin1Char('n'));
  const auto add = [&](int from, int to) {
    db->queue().write([&](DatabaseConnection& c) {
      c.execute("INSERT OR IGNORE INTO volume (uuid, name) VALUES ('d1', 'Rushs')");
      for (int i = from; i < to; ++i)
        c.prepare(
             "INSERT INTO file (volumeUUID, relativePath, kind, size, modified) VALUES ('d1', ?, 'video', 1, "
             "'2026-01-01 00:00:00.000')")
            .bind(QStringLiteral("A/%1/%2.MOV").arg(longName).arg(i))
            .run();
    });
    checkpointWhole(*db);
  };
  const auto passOverEveryRow = [](DatabaseConnection& c) {
    Query all = c.prepare("SELECT count(*) FROM file WHERE relativePath LIKE '%9.MOV'");
    all.step();
  };
  add(0, 1000);
  ASSERT_LT(QFileInfo(path).size(), DatabaseConnection::mostMappedBytes);
  // One reader, mapped by a search of the small library.
  db->queue().readBeside(0,
                         [&](DatabaseConnection& c, const std::vector<DatabaseConnection*>&) { passOverEveryRow(c); });
  ASSERT_GT(residentMappedKiB(path), 0);
  add(1000, 14000);
  ASSERT_GT(QFileInfo(path).size(), 2 * DatabaseConnection::mostMappedBytes);
  db->queue().read(passOverEveryRow);
  EXPECT_LE(residentMappedKiB(path), DatabaseConnection::mostMappedBytes / 1024);
  db->queue().readBeside(0,
                         [&](DatabaseConnection& c, const std::vector<DatabaseConnection*>&) { passOverEveryRow(c); });
  EXPECT_EQ(residentMappedKiB(path), 0);
  // Nor do the pages that read passed over stay in the connection's cache once it is over.
  db->queue().readBeside(
      0,
      [](DatabaseConnection& c, const std::vector<DatabaseConnection*>&) {
        int cached = 0, most = 0;
        ASSERT_EQ(sqlite3_db_status(c.sqlite().getHandle(), SQLITE_DBSTATUS_CACHE_USED, &cached, &most, 0), SQLITE_OK);
        EXPECT_LT(cached, 1 << 20);
      },
      DatabaseQueue::Pages::read);
}

// The disks of the files are walked once; after that, the rows written since the last order are read on their own,
// and the result is the walk's: files added, moved to another disk, removed, or whose disk row went. A new disk
// renumbers the disks, and is walked again.
TEST_F(FileWritesAndRank, TheDisksFollowTheRowsWrittenWithoutAWalkOfEveryDisk) {
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT OR IGNORE INTO volume (uuid, name) VALUES ('D1', 'Un'), ('D2', 'Deux'), ('D3', 'Trois')");
  });
  SearchRank& rank = db->searchRank();
  const auto readNow = [&] {
    db->expectWordedSearches();
    rank.settle();
    return rank.orderAt(db->queue().fileWrites());
  };
  const auto sameAsAWalk = [&](const char* after) {
    const auto kept = readNow();
    ASSERT_NE(kept, nullptr) << after;
    const std::atomic<bool> stop{false};
    const auto walked = SearchRank::read(db->queue(), stop);
    ASSERT_NE(walked, nullptr) << after;
    EXPECT_EQ(kept->diskKeys, walked->diskKeys) << after;
    EXPECT_EQ(kept->disks, walked->disks) << after;
    EXPECT_EQ(kept->ids, walked->ids) << after;
  };
  sameAsAWalk("the first read");
  EXPECT_EQ(rank.diskWalks(), 1);

  struct Step {
    const char* name;
    const char* sql;
    int walks;  // in all, after it
  };
  const Step steps[] = {
      {"a file added",
       "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES "
       "('D3', 'x.MOV', 'video', 1, '2026-03-06 10:00:00.000')",
       1},
      {"a file moved to another disk", "UPDATE file SET volumeUUID = 'D1' WHERE relativePath = 'x.MOV'", 1},
      {"a file gone missing", "UPDATE file SET missing = 1 WHERE relativePath LIKE '%C003.MOV'", 1},
      {"the last file removed", "DELETE FROM file WHERE relativePath = 'x.MOV'", 1},
      {"a disk removed, its files with it", "DELETE FROM volume WHERE uuid = 'D2'", 2},
      {"a file added again",
       "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES "
       "('D3', 'y.MOV', 'video', 1, '2026-03-07 10:00:00.000')",
       2},
  };
  for (const Step& step : steps) {
    db->queue().write([&](DatabaseConnection& c) { c.execute(step.sql); });
    sameAsAWalk(step.name);
    EXPECT_EQ(rank.diskWalks(), step.walks) << step.name;
  }
  // Two writes between two reads are both followed.
  db->queue().write(
      [](DatabaseConnection& c) { c.execute("UPDATE file SET volumeUUID = 'D3' WHERE volumeUUID = 'D1'"); });
  db->queue().write([](DatabaseConnection& c) {
    c.execute(
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) VALUES "
        "('D1', 'z.MOV', 'video', 1, '2026-03-08 10:00:00.000')");
  });
  sameAsAWalk("two writes");
  EXPECT_EQ(rank.diskWalks(), 2);
}

// The ids of the rows each file write touched are kept for the last writes only: past that many, a reader is told
// it must walk.
TEST_F(FileWritesAndRank, TheIdsWrittenAreKeptForTheLastWritesOnly) {
  DatabaseQueue& queue = db->queue();
  const quint64 start = queue.fileWrites();
  queue.write([&](DatabaseConnection& c) {
    c.prepare("UPDATE file SET size = 1 WHERE id = ?").bind(*first.id).run();
    c.prepare("UPDATE file SET size = 2 WHERE id = ?").bind(*second.id).run();
  });
  queue.write([](DatabaseConnection& c) { c.execute("INSERT INTO keyword(text) VALUES ('nuit')"); });
  EXPECT_EQ(queue.fileIdsWritten(start, start), std::vector<qint64>());
  EXPECT_EQ(queue.fileIdsWritten(start, start + 1), (std::vector<qint64>{*first.id, *second.id}));
  EXPECT_EQ(queue.fileIdsWritten(start, start + 2), std::nullopt);  // not written yet
  // A write of more rows than are kept leaves the writes before it out of reach.
  queue.write([](DatabaseConnection& c) {
    c.execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 70000) "
        "INSERT INTO file(volumeUUID, relativePath, kind, size, modified) "
        "SELECT 'D1', 'N/' || i || '.MP4', 'video', i, '2026-03-01 10:00:00.000' FROM n");
  });
  EXPECT_EQ(queue.fileIdsWritten(start, start + 2), std::nullopt);
  EXPECT_EQ(queue.fileIdsWritten(start + 1, start + 2), std::nullopt);
  queue.write([&](DatabaseConnection& c) { c.prepare("DELETE FROM file WHERE id = ?").bind(*first.id).run(); });
  EXPECT_EQ(queue.fileIdsWritten(start + 2, start + 3), std::vector<qint64>{*first.id});
}
