#include "core/database/app_database.h"
#include "core/database/verified_disks.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"

#include <gtest/gtest.h>

namespace {

// One ingest of the project with one file at the target, whose verifiedOn list is given; the file's rowid.
qint64 addIngestFile(AppDatabase& db, const QString& project, const std::optional<QString>& target,
                     const QString& verifiedOn) {
  return db.queue().write([&](DatabaseConnection& c) {
    c.prepare("INSERT INTO ingest(date, camera, project, mode, status) VALUES (?, 'A', ?, 1, 'single')")
        .bind(fixture::at("2026-03-05T10:00:00"), project)
        .run();
    c.prepare("INSERT INTO ingestFile(ingestID, fileFingerprint, verifiedOn, relativeTarget) VALUES (?, '{}', ?, ?)")
        .bind(c.lastInsertRowid(), verifiedOn, target)
        .run();
    return c.lastInsertRowid();
  });
}

QString verifiedOn(AppDatabase& db, qint64 row) {
  return db.queue().read([&](DatabaseConnection& c) {
    Query q = c.prepare("SELECT verifiedOn FROM ingestFile WHERE rowid = ?");
    q.bind(row);
    return q.step() ? q.text(0) : QStringLiteral("<absent>");
  });
}

}  // namespace

// A disk joins a file's list unless the list holds that very disk: "_" and "%" in a network disk's name are
// characters, not patterns, and a disk is found by its whole name, never by a part of it.
TEST(MarkVerified, TheListGetsTheDiskUnlessItHoldsThatExactElement) {
  const struct {
    const char* before;
    const char* disk;
    const char* after;
  } cases[] = {
      {"", "UUID-A", "UUID-A"},
      {"UUID-A", "UUID-B", "UUID-A,UUID-B"},
      {"UUID-A,UUID-B", "UUID-B", "UUID-A,UUID-B"},
      {"UUID-A,,UUID-B", "UUID-B", "UUID-A,,UUID-B"},
      {"net:nas/rushX1", "net:nas/rush_1", "net:nas/rushX1,net:nas/rush_1"},
      {"net:nas/rushes", "net:nas/%", "net:nas/rushes,net:nas/%"},
      {"UUID-AB", "UUID-A", "UUID-AB,UUID-A"},
      {"X-UUID-A", "UUID-A", "X-UUID-A,UUID-A"},
      {"abcd-ef01", "ABCD-EF01", "abcd-ef01,ABCD-EF01"},  // the readers see two disks: so does the writer
  };
  for (const auto& c : cases) {
    const auto db = Library::inMemory();
    const qint64 row = addIngestFile(*db, "P-Noces", QStringLiteral("2-RUSHS/A.MOV"), QString::fromUtf8(c.before));
    db->markVerified("P-Noces", {"2-RUSHS/A.MOV"}, QString::fromUtf8(c.disk));
    EXPECT_EQ(verifiedOn(*db, row), QString::fromUtf8(c.after)) << c.before << " + " << c.disk;
    db->markVerified("P-Noces", {"2-RUSHS/A.MOV"}, QString::fromUtf8(c.disk));
    EXPECT_EQ(verifiedOn(*db, row), QString::fromUtf8(c.after)) << "twice: " << c.before << " + " << c.disk;
    EXPECT_TRUE(VerifiedDisks::parse(verifiedOn(*db, row)).contains(QString::fromUtf8(c.disk)));
  }
}

TEST(MarkVerified, OnlyTheProjectsFilesAtThoseTargets) {
  const auto db = Library::inMemory();
  const qint64 first = addIngestFile(*db, "P-Noces", QStringLiteral("2-RUSHS/A.MOV"), "UUID-T");
  const qint64 second =
      addIngestFile(*db, "P-Noces", QStringLiteral("2-RUSHS/A.MOV"), "");  // a later card, same target
  const qint64 other = addIngestFile(*db, "P-Noces", QStringLiteral("2-RUSHS/B.MOV"), "UUID-T");
  const qint64 otherProject = addIngestFile(*db, "P-Autre", QStringLiteral("2-RUSHS/A.MOV"), "UUID-T");
  const qint64 noTarget = addIngestFile(*db, "P-Noces", std::nullopt, "UUID-T");
  db->markVerified("P-Noces", {"2-RUSHS/A.MOV", "2-RUSHS/absent.MOV"}, "UUID-S");
  db->markVerified("P-Noces", {}, "UUID-X");
  db->markVerified("P-Noces", {"2-RUSHS/B.MOV"}, "");
  EXPECT_EQ(verifiedOn(*db, first), QStringLiteral("UUID-T,UUID-S"));
  EXPECT_EQ(verifiedOn(*db, second), QStringLiteral("UUID-S"));
  EXPECT_EQ(verifiedOn(*db, other), QStringLiteral("UUID-T"));
  EXPECT_EQ(verifiedOn(*db, otherProject), QStringLiteral("UUID-T"));
  EXPECT_EQ(verifiedOn(*db, noTarget), QStringLiteral("UUID-T"));
}
