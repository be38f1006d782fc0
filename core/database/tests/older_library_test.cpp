#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"
#include "core/library/library.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Libraries as earlier builds left them on their users' computers, brought to this build by an update. Each dump
// under older_libraries/ was taken from the library an earlier build made while importing cards: one card on the
// work and backup disks, one on the work disk only (and, in the later one, a copy cut short by a kill and taken up
// at the next start, then a disk check that found a copy of the first card damaged on the work disk); besides its
// migrations, it holds what that build made at its own openings (its indexes, the description counts) and a
// full-text table with its rows.

namespace {

QString dumpOf(const char* name) {
  QFile f(vantel::test::sourceDir() + QStringLiteral("/core/database/tests/older_libraries/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void restoreDump(const QString& library, const QString& dump) {
  DatabaseConnection c(library, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
  c.execute(dump.toUtf8().constData());
}

QStringList rows(DatabaseQueue& q, const char* sql) {
  return q.read([&](DatabaseConnection& c) {
    QStringList out;
    Query query = c.prepare(sql);
    while (query.step()) {
      QStringList columns;
      for (int i = 0; i < query.columnCount(); ++i) columns << query.optionalText(i).value_or(QStringLiteral("∅"));
      out << columns.join(u'|');
    }
    return out;
  });
}

// Whether a migration of this build is still due on the library.
bool older(const QString& library) {
  auto q = DatabaseQueue::pool(library);
  return !q->read([](DatabaseConnection& c) { return Library::migrator().hasCompletedMigrations(c); });
}

QStringList copiesBeside(const QString& library) {
  return QDir(QFileInfo(library).absolutePath() + u'/' + AppDatabase::backupFolderName())
      .entryList({QStringLiteral("*.sqlite")}, QDir::Files, QDir::Name);
}

const char* const ingests = "SELECT cardLabel, mode, status FROM ingest ORDER BY id";
const char* const copies = "SELECT relativeTarget, verifiedOn, xxh64 FROM ingestFile ORDER BY rowid";

}  // namespace

struct OlderLibrary {
  const char* dump;
  // The last of its migrations in this build's order, which names the copy made first; none when nothing is due.
  const char* lastApplied;
  QStringList ingests;  // what its user was told of each card
  int damaged;          // copies a disk check found bad
};

class OlderLibraryTest : public ::testing::TestWithParam<OlderLibrary> {};

TEST_P(OlderLibraryTest, OpensWithEveryMigrationAfterACopyAndKeepsWhatItSaid) {
  const QString dump = dumpOf(GetParam().dump);
  ASSERT_FALSE(dump.isEmpty()) << GetParam().dump;
  const QString path = vantel::test::makeTempDir() + QStringLiteral("/vantel.sqlite");
  restoreDump(path, dump);
  QStringList ingestsBefore, copiesBefore, filesBefore;
  {
    auto older = DatabaseQueue::pool(path);
    ingestsBefore = rows(*older, ingests);
    copiesBefore = rows(*older, copies);
    filesBefore = rows(*older, "SELECT volumeUUID, relativePath, xxh64, missing FROM file ORDER BY id");
  }
  ASSERT_EQ(ingestsBefore, GetParam().ingests);
  const bool due = GetParam().lastApplied != nullptr;
  EXPECT_EQ(older(path), due);

  const auto db = Library::open(path);
  EXPECT_FALSE(older(path));
  // Nothing said saved, on one disk or verified changes with the update.
  EXPECT_EQ(rows(db->queue(), ingests), ingestsBefore);
  EXPECT_EQ(rows(db->queue(), copies), copiesBefore);
  EXPECT_EQ(rows(db->queue(), "SELECT volumeUUID, relativePath, xxh64, missing FROM file ORDER BY id"), filesBefore);
  // A copy found damaged stays so, and off the verified disks of its card's file.
  EXPECT_EQ(rows(db->queue(), "SELECT count(*) FROM damagedCopy"), QStringList{QString::number(GetParam().damaged)});
  EXPECT_EQ(rows(db->queue(),
                 "SELECT count(*) FROM damagedCopy d JOIN ingestFile f ON f.relativeTarget = d.relativeTarget "
                 "WHERE instr(f.verifiedOn, d.volumeUUID) > 0"),
            QStringList{"0"});
  // Its clips are still found by name.
  EXPECT_EQ(rows(db->queue(),
                 "SELECT f.relativePath FROM fileFTS JOIN file f ON f.id = fileFTS.rowid WHERE fileFTS MATCH "
                 "'MVI_0021' AND f.relativePath LIKE '%/MVI_0021.MP4' LIMIT 1")
                .size(),
            1);

  // The library as that build left it is kept aside, once, when a migration was due.
  const QStringList made = copiesBeside(path);
  ASSERT_EQ(made.size(), due ? 1 : 0);
  if (!due) return;
  EXPECT_TRUE(made.first().startsWith(QStringLiteral("vantel-avant-") + QLatin1String(GetParam().lastApplied) + u'-'))
      << made.first().toStdString();
  {
    auto copy = DatabaseQueue::pool(QFileInfo(path).absolutePath() + u'/' + AppDatabase::backupFolderName() + u'/' +
                                    made.first());
    EXPECT_EQ(rows(*copy, ingests), ingestsBefore);
  }
  EXPECT_TRUE(older(QFileInfo(path).absolutePath() + u'/' + AppDatabase::backupFolderName() + u'/' + made.first()));
  Library::open(path);
  EXPECT_EQ(copiesBeside(path).size(), 1);
}

INSTANTIATE_TEST_SUITE_P(MadeByEarlierBuilds, OlderLibraryTest,
                         ::testing::Values(OlderLibrary{"before_team_clocks_and_damaged_copies.sql",
                                                        "v13",
                                                        {"EOS_R5|2|complete", "EOS_R6|1|single"},
                                                        0},
                                           OlderLibrary{"damaged_copy_found_by_a_disk_check.sql",
                                                        nullptr,
                                                        {"EOS_R5|2|complete", "EOS_R6|1|single", "EOS_BIG|2|complete"},
                                                        1}));
