#include "core/copy/xxh64.h"
#include "core/database/app_database.h"
#include "core/database/disk_check_files.h"
#include "core/database/tests/library_fixture.h"
#include "core/library/library.h"
#include "core/volumes/disk_verifier.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>

namespace {

const QString work = QStringLiteral("UUID-TRAVAIL");
const QString backup = QStringLiteral("UUID-SECOURS");
const QString project = QStringLiteral("P-Mariage");
const QString target = QStringLiteral("2-RUSHS/A001.MOV");
const QString path = project + QLatin1Char('/') + target;

QByteArray clip(char fill) { return QByteArray(64 * 1024, fill); }

quint64 digestOf(const QByteArray& bytes) {
  XXH64Hasher h;
  h.update(bytes);
  return h.finalize();
}

// A card file imported to a work and a backup disk, both copies verified, each disk a folder of its own drive.
struct TwoDisks {
  std::shared_ptr<AppDatabase> db = Library::inMemory();
  QHash<QString, QString> roots{{work, vantel::test::makeTempDir(QStringLiteral("travail"))},
                                {backup, vantel::test::makeTempDir(QStringLiteral("secours"))}};
  CardFile source = fixture::card(QStringLiteral("PRIVATE/M4ROOT/CLIP/A001.MOV"), clip('a').size());
  qint64 digest = qint64(digestOf(clip('a')));

  TwoDisks() {
    db->setPhysicalDisksSource([] { return QHash<QString, QString>{{work, "sda"}, {backup, "sdb"}}; });
    const CopyResult r = fixture::result(source, target, quint64(digest), {{work, true}, {backup, true}});
    db->recordIngest(fixture::plan(project, "FX3", {r}), {r}, 2, IngestRecord::Status::complete, std::nullopt,
                     fixture::at("2026-03-05T10:00:00"), fixture::at("2026-03-05T10:05:00"),
                     Destination{work, roots[work]}, std::nullopt);
    for (const QString& uuid : {work, backup}) {
      db->indexImported(fixture::disk(uuid, uuid), project, {r}, {}, {});
      write(uuid, clip('a'));
    }
  }
  void write(const QString& uuid, const QByteArray& bytes) {
    ASSERT_TRUE(vantel::test::writeFile(roots[uuid] + QLatin1Char('/') + path, bytes));
  }
  DiskVerifier::Report check(const QString& uuid) {
    return DiskVerifier::verify(DiskCheckFiles::of(db, uuid), roots[uuid], {}, {});
  }
  // How many of the card's files a card panel would still call unsafe to format.
  int notSavedTwice() {
    return db->notSavedTwice({FileFingerprint::of(source)},
                             [&](const FileFingerprint&) { return std::optional<quint64>(quint64(digest)); });
  }
  QSet<QString> knownOn() { return db->knownCopies().value(project).value(FileFingerprint::of(source)).verifiedOn; }
  QSet<QString> damagedDisks() {
    QSet<QString> disks;
    for (const FileRow& r : db->files(work) + db->files(backup))
      if (DiskCheckFiles::damagedFiles(*db, {r.identity()}).contains(r.identity())) disks.insert(r.volume.uuid);
    return disks;
  }
};

}  // namespace

// A copy a disk check finds bad no longer counts as a copy anywhere the library says how safe a file is: the card
// is not safe to format, the second copy is owed again, the project is no longer on that disk, and the file says
// it. Reading it sound again (the bytes put back) makes it count once more.
TEST(DamagedCopies, ACopyFoundBadStopsCountingUntilItReadsSoundAgain) {
  const struct {
    const char* name;
    QSet<QString> damaged;  // the disks whose copy gets other bytes
    int notSavedTwice;
    QSet<QString> knownOn;
    QSet<QString> projectOn;
    QStringList owedOnBackup;
  } cases[] = {
      {"nothing damaged", {}, 0, {work, backup}, {work, backup}, {}},
      {"backup damaged", {backup}, 1, {work}, {work}, {target}},
      {"work damaged", {work}, 1, {backup}, {backup}, {}},
      {"both damaged", {work, backup}, 1, {}, {}, {target}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TwoDisks f;
    for (const QString& uuid : c.damaged) f.write(uuid, clip('b'));
    for (const QString& uuid : {work, backup}) {
      const DiskVerifier::Report report = f.check(uuid);
      EXPECT_TRUE(report.complete());
      EXPECT_EQ(report.damaged, c.damaged.contains(uuid) ? QStringList{path} : QStringList{});
    }
    EXPECT_EQ(f.notSavedTwice(), c.notSavedTwice);
    EXPECT_EQ(f.knownOn(), c.knownOn);
    EXPECT_EQ(f.db->projectVolumes().value(project), c.projectOn);
    EXPECT_EQ(f.db->targetsNotVerifiedOn(project, backup), c.owedOnBackup);
    EXPECT_EQ(f.damagedDisks(), c.damaged);

    // Checked again unchanged: still bad, nothing counts twice, and the other disk is named as a sound copy only
    // while its own copy is.
    for (const QString& uuid : c.damaged) {
      const QString other = uuid == work ? backup : work;
      const DiskVerifier::Report again = f.check(uuid);
      EXPECT_EQ(again.damaged, QStringList{path});
      EXPECT_EQ(again.goodCopies, c.damaged.contains(other) ? QStringList{} : QStringList{other});
    }
    EXPECT_EQ(f.knownOn(), c.knownOn);

    // The good bytes put back: the next check finds them and the copy counts again.
    for (const QString& uuid : c.damaged) {
      f.write(uuid, clip('a'));
      EXPECT_TRUE(f.check(uuid).ok());
    }
    EXPECT_EQ(f.notSavedTwice(), 0);
    EXPECT_EQ(f.knownOn(), (QSet<QString>{work, backup}));
    EXPECT_EQ(f.db->projectVolumes().value(project), (QSet<QString>{work, backup}));
    EXPECT_TRUE(f.db->targetsNotVerifiedOn(project, backup).isEmpty());
    EXPECT_TRUE(f.damagedDisks().isEmpty());
  }
}

// A copy that cannot be read to the end is as bad as a damaged one; a second copy made again to that disk and
// verified there clears it without waiting for a check.
TEST(DamagedCopies, AnUnreadableCopyCountsAgainOnceCopiedAndVerifiedAgain) {
  TwoDisks f;
  const QString file = f.roots[backup] + QLatin1Char('/') + path;
  ASSERT_TRUE(QFile::remove(file));
  ASSERT_TRUE(QDir().mkpath(file));  // a folder in the file's place reads as unreadable
  EXPECT_EQ(f.check(backup).unreadable, QStringList{path});
  EXPECT_EQ(f.notSavedTwice(), 1);
  EXPECT_EQ(f.db->targetsNotVerifiedOn(project, backup), QStringList{target});
  EXPECT_EQ(f.damagedDisks(), QSet<QString>{backup});

  ASSERT_TRUE(QDir(file).removeRecursively());
  f.write(backup, clip('a'));
  f.db->markVerified(project, {target}, backup);
  EXPECT_EQ(f.notSavedTwice(), 0);
  EXPECT_TRUE(f.damagedDisks().isEmpty());
  EXPECT_EQ(f.db->projectVolumes().value(project), (QSet<QString>{work, backup}));
  EXPECT_TRUE(f.check(backup).ok());
}

// What a check found is kept in the library file: it is still there when the library is opened again.
TEST(DamagedCopies, WhatACheckFoundOutlivesTheLibraryBeingClosed) {
  const QString folder = vantel::test::makeTempDir(QStringLiteral("bibliotheque"));
  const QString library = folder + QStringLiteral("/vantel.sqlite");
  const QString root = vantel::test::makeTempDir(QStringLiteral("secours"));
  qint64 id = 0;
  {
    const auto db = Library::open(library);
    id = *fixture::addFile(*db, backup, path, 10).id;
    db->queue().write([&](DatabaseConnection& c) {
      c.prepare("UPDATE file SET xxh64 = ? WHERE id = ?").bind(xxh64Hex(digestOf("0123456789")), id).run();
    });
    ASSERT_TRUE(vantel::test::writeFile(root + QLatin1Char('/') + path, "9876543210"));
    EXPECT_EQ(DiskVerifier::verify(DiskCheckFiles::of(db, backup), root, {}, {}).damaged, QStringList{path});
  }
  const auto db = Library::open(library);
  EXPECT_EQ(DiskCheckFiles::damagedFiles(*db, {id}), QSet<qint64>{id});
  EXPECT_EQ(db->projectVolumes().value(project), QSet<QString>{});
}
