/*
 * Archives a work project into a year folder on another disk and checks that the result counts as
 * verified only when every file was proved identical. A run copies what is new or changed, then
 * compares the files and reports progress through two optional callbacks, one for each phase. The
 * tests repeat runs on the same archive, unmount the source in the middle of a run, and look up a
 * project's year in an in-memory library.
 */
#include "core/database/app_database.h"
#include "core/library/library.h"
#include "core/events/listing_error.h"
#include "core/events/project_archiver.h"
#include "core/events/project_sync.h"
#include "core/events/tests/tree_fixture.h"
#include "platform/tests/loop_image.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTimeZone>

using treetest::base;
using treetest::Tree;

namespace {

// A project on a work folder and an empty archive disk, both under one temporary folder. That
// folder is declared first because the other two members are built from it.
struct Archive {
  QString folder = vantel::test::makeTempDir();
  Tree work{folder + QStringLiteral("/travail/P-Mariage")};
  Destination disk{QStringLiteral("ARCH"), folder + QStringLiteral("/archive")};

  Archive() {
    // The settle delay is static and shared by all runs: 20 ms instead of 1000 keeps the tests
    // short, and the destructor puts 1000 back for later tests.
    ProjectSync::settle = std::chrono::milliseconds(20);
    QDir().mkpath(disk.rootPath);
  }
  ~Archive() { ProjectSync::settle = std::chrono::milliseconds(1000); }
};

}  // namespace

TEST(ProjectArchiver, CopiesIntoTheYearFolderAndProvesEveryFile) {
  Archive a;
  EXPECT_EQ(ProjectArchiver::relativeFolder(QStringLiteral("P-Mariage"), 2024), QStringLiteral("2024/P-Mariage"));
  a.work.file("2-RUSHS/A.MOV", 5000, base(), 1).file("3-SON/B.WAV", 700, base(), 2).folder("5-EXPORTS/vide");

  // Collects the pairs given to the verifying callback: the index starts at 0, so two files give
  // {0, 2} then {1, 2} and never {2, 2}.
  QList<std::pair<qint64, qint64>> verifying;
  const auto first = ProjectArchiver::run(a.work.root, a.disk, 2024, {}, [&](qint64 i, qint64 n) {
    verifying.append({i, n});
  });
  const Tree archived(a.disk.rootPath + QStringLiteral("/2024/P-Mariage"));
  EXPECT_EQ(first.target, archived.root);
  EXPECT_EQ(first.copied, 2);
  EXPECT_EQ(first.check, (EventClosing::Check{2, {}, {}}));
  EXPECT_TRUE(first.verified());
  EXPECT_EQ(verifying, (QList<std::pair<qint64, qint64>>{{0, 2}, {1, 2}}));
  EXPECT_EQ(archived.read("2-RUSHS/A.MOV"), a.work.read("2-RUSHS/A.MOV"));
  EXPECT_EQ(treetest::xxhsum(archived.at("3-SON/B.WAV")), treetest::xxhsum(a.work.at("3-SON/B.WAV")));
  // The empty folder made it too, on the year's first archive.
  EXPECT_TRUE(FileIO::isDirectory(archived.at("5-EXPORTS/vide")));

  const auto second = ProjectArchiver::run(a.work.root, a.disk, 2024);
  EXPECT_EQ(second.copied, 0);
  // Nothing was copied, yet both files are checked again: the proof covers the whole project, not
  // just what this run wrote.
  EXPECT_EQ(second.check.checked, 2);
  EXPECT_TRUE(second.verified());

  // Changed at work: the archive's copy set aside and replaced.
  a.work.file("3-SON/B.WAV", 900, base().addSecs(60), 3);
  // Newer on the archive, another size: left as it is, and shown.
  a.work.file("2-RUSHS/A.MOV", 5001, base(), 4);
  // The tree is copied because archived is const; the copy points to the same folder. The
  // archive's file is now 4000 bytes and ten seconds newer, against 5001 bytes at work.
  Tree(archived).file("2-RUSHS/A.MOV", 4000, base().addSecs(10), 5);
  const auto third = ProjectArchiver::run(a.work.root, a.disk, 2024);
  EXPECT_EQ(third.copied, 1);
  // B.WAV is the one file checked. A.MOV is listed as different, and that alone is enough to make
  // the archive unverified.
  EXPECT_EQ(third.check, (EventClosing::Check{1, {}, {"2-RUSHS/A.MOV"}}));
  EXPECT_FALSE(third.verified());
  EXPECT_EQ(archived.read("3-SON/B.WAV"), a.work.read("3-SON/B.WAV"));
  // A single stamp folder is expected, from the replaced B.WAV.
  EXPECT_EQ(QDir(archived.at("_SUPPRIMES")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST(ProjectArchiver, AProjectWithoutFilesIsNeverVerified) {
  Archive a;
  a.work.folder("2-RUSHS");
  const auto r = ProjectArchiver::run(a.work.root, a.disk, 2025);
  EXPECT_EQ(r.check.checked, 0);
  // With no files there is no mismatch either, so a test for differences alone would pass; zero
  // files checked must count as unverified.
  EXPECT_FALSE(r.verified());
  EXPECT_FALSE(FileIO::exists(a.disk.rootPath + QStringLiteral("/2025")));
}

// The work disk pulled out at any moment of a run: an error, never a verified archive.
TEST(ProjectArchiver, AnUnpluggedSourceIsAnError) {
  if (!vantel::test::isRoot()) {
    GTEST_SKIP() << "needs root to mount a disk image";
  }
  enum class When { before, copying, verifying };
  for (const When when : {When::before, When::copying, When::verifying}) {
    Archive a;
    LoopImage image(a.folder + QStringLiteral("/ssd"), QStringLiteral("TRAVAIL"), QString(), 32);
    ASSERT_TRUE(image.ok());
    Tree work(image.mountPoint() + QStringLiteral("/P-Mariage"));
    // Four files of 3 MiB each (3 << 20 = 3,145,728 bytes), so that the first progress call comes
    // while there is still work left in the run.
    for (int i = 0; i < 4; ++i) work.file(QStringLiteral("2-RUSHS/C%1.MOV").arg(i), 3 << 20, base(), quint64(i + 1));
    // Pulled while verifying: a first archive leaves nothing for the second run to copy.
    if (when == When::verifying) {
      ASSERT_TRUE(ProjectArchiver::run(work.root, a.disk, 2024).verified());
    }

    if (when == When::before) image.unmount();
    // The callbacks may fire many times, but the unmount must succeed just once. In the first case
    // the disk is already gone, so the flag starts out true.
    bool pulled = when == When::before;
    const auto pull = [&] {
      if (!pulled)
        pulled = vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), image.mountPoint()}) == 0;
    };
    // Stays empty if the run throws, which is how the checks below tell an error from a result
    // that was returned.
    std::optional<ProjectArchiver::Result> result;
    try {
      result = ProjectArchiver::run(
          work.root, a.disk, 2024,
          [&](const CopyProgress&) {
            if (when == When::copying) pull();
          },
          [&](qint64, qint64) {
            if (when == When::verifying) pull();
          });
    } catch (const VantelError&) {
    }
    // Proves that the callback of the chosen phase was reached; otherwise the case could pass
    // without the disk ever being pulled.
    EXPECT_TRUE(pulled) << int(when);
    EXPECT_FALSE(result && result->verified()) << int(when);
    EXPECT_FALSE(result) << "a run whose source went away ends with an error: " << int(when);
  }
}

TEST(ProjectArchiver, YearFromTheLibrary) {
  const auto db = Library::inMemory();
  db->queue().write([](DatabaseConnection& c) {
    c.execute("INSERT INTO volume(uuid, name) VALUES ('W', 'Travail')");
    c.execute(
        "INSERT INTO project(name, folderName) VALUES ('Mariage', 'P-Mariage'), ('Gala', 'P-Gala'), "
        "('Vide', 'P-Vide')");
    // Adds one file row; the project number follows the order of the insertion above, 1 for
    // Mariage and 2 for Gala.
    const auto add = [&](const char* path, qint64 project, const QDateTime& modified,
                         const std::optional<QDateTime>& capture) {
      c.prepare(
           "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified, captureDate) "
           "VALUES ('W', ?, ?, 'video', 1, ?, ?)")
          .bind(QString::fromUtf8(path), project, modified, capture)
          .run();
    };
    // Noon on 1 July is far from New Year, so no time zone can shift the year.
    const QDateTime y2023(QDate(2023, 7, 1), QTime(12, 0), QTimeZone::utc());
    // Captured in 2023 but modified in 2025: the capture date counts, and it is also earlier than
    // the 2024 modification of b.MOV, which gives 2023.
    add("P-Mariage/a.MOV", 1, y2023.addYears(2), y2023);
    add("P-Mariage/b.MOV", 1, y2023.addYears(1), std::nullopt);
    add("P-Gala/c.MOV", 2, y2023.addYears(-1), std::nullopt);
    // Modified in 2020 but captured in 2024: the 2020 date is ignored because a capture date
    // exists, so the earliest year for Gala is the 2022 of c.MOV.
    add("P-Gala/d.MOV", 2, y2023.addYears(-3), y2023.addYears(1));
  });
  EXPECT_EQ(ProjectArchiver::projectYear(*db, QStringLiteral("P-Mariage")), 2023);
  EXPECT_EQ(ProjectArchiver::projectYear(*db, QStringLiteral("P-Gala")), 2022);  // no capture date: modification
  // A known project without files and an unknown folder name both give no year, rather than a
  // default one.
  EXPECT_EQ(ProjectArchiver::projectYear(*db, QStringLiteral("P-Vide")), std::nullopt);
  EXPECT_EQ(ProjectArchiver::projectYear(*db, QStringLiteral("P-Inconnu")), std::nullopt);
}
