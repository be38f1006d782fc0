/*
 * Runs the one-way sync from a work folder to an archive on real temporary trees and reads the
 * archive back. Each test fills both sides first, then asks for the pending files, the status or a
 * run, which share one comparison of sizes and dates. The expected lists are checked in order, so
 * the order of the results is part of what is held fixed. The settle delay is a setting shared by
 * the whole process, which the fixture shortens and puts back.
 */
#include "core/events/listing_error.h"
#include "core/events/project_sync.h"
#include "core/events/tests/tree_fixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>

#include <sys/stat.h>

using treetest::base;
using treetest::Tree;

namespace {

// One string per list checks content and order together, and a failed test prints both lists in
// full.
QString joined(const QStringList& l) { return l.join(QLatin1Char('|')); }

QStringList paths(const QList<MirrorSync::Entry>& entries) {
  QStringList out;
  for (const auto& e : entries) out << e.relativePath;
  return out;
}

// The members are initialised from top to bottom and build on each other: folder has to come
// before work and archiveRoot, and archiveRoot before archive and copy. The destination's root is
// the parent of the project folder, since a run is given the project's name apart and writes into
// copy.
struct Disks {
  QString folder = vantel::test::makeTempDir();
  Tree work{folder + QStringLiteral("/travail/P-Noces")};
  QString archiveRoot = folder + QStringLiteral("/archive");
  Destination archive{QStringLiteral("ARCH"), archiveRoot};
  Tree copy{archiveRoot + QStringLiteral("/P-Noces")};

  // Set for the whole process, so a test that needs another delay must assign it after building
  // Disks.
  Disks() { ProjectSync::settle = std::chrono::milliseconds(20); }
  // Without this, the short delay would stay in force for later tests in the same process.
  ~Disks() { ProjectSync::settle = std::chrono::milliseconds(1000); }
};

}  // namespace

TEST(ProjectSync, OneWayCopyThatNeverLosesADestinationFile) {
  Disks d;
  // Each file stands for one outcome of the comparison with the archive below. The file
  // renamed-here.MOV has the same size, date and last number as renamed-there.MOV over there.
  d.work.file("2-RUSHS/new.MOV", 300, base(), 1)
      .file("2-RUSHS/same-size-1s-later.MOV", 100, base().addSecs(1), 2)
      .file("2-RUSHS/same-size-3s-later.MOV", 100, base().addSecs(3), 3)
      .file("2-RUSHS/other-size.MOV", 120, base(), 4)
      .file("2-RUSHS/conflict.MOV", 130, base(), 5)
      .file("2-RUSHS/renamed-here.MOV", 90, base(), 6)
      .folder("5-EXPORTS/vide");
  d.copy.file("2-RUSHS/same-size-1s-later.MOV", 100, base(), 20)
      .file("2-RUSHS/same-size-3s-later.MOV", 100, base(), 30)
      .file("2-RUSHS/other-size.MOV", 100, base(), 40)
      .file("2-RUSHS/conflict.MOV", 100, base().addSecs(3), 50)
      .file("2-RUSHS/renamed-there.MOV", 90, base(), 6)
      .file("only-on-archive.txt", 5);
  // Read before the run, which moves this version out of its place.
  const QByteArray oldVersion = d.copy.read("2-RUSHS/other-size.MOV");

  const ProjectSync::Pending p = ProjectSync::pending(d.work.root, d.copy.root);
  // Files are matched by path alone: renamed-here.MOV is new even though its twin is on the
  // archive under another name.
  EXPECT_EQ(joined(paths(p.newFiles)), "2-RUSHS/new.MOV|2-RUSHS/renamed-here.MOV");
  // Another size at the same date counts as modified, and so does the same size when the source is
  // 3 seconds newer. A gap of 1 second is taken as the same date.
  EXPECT_EQ(joined(paths(p.modified)), "2-RUSHS/other-size.MOV|2-RUSHS/same-size-3s-later.MOV");
  // The archive's file is 3 seconds newer than the source and of another size, so it is reported
  // and not replaced.
  EXPECT_EQ(joined(p.conflicts), "2-RUSHS/conflict.MOV");
  // Two new and two modified; the conflict is not counted.
  EXPECT_EQ(p.count(), 4);
  // Sizes are those of the source: other-size.MOV adds its 120 bytes, not the 100 it replaces, for
  // 610 in all.
  EXPECT_EQ(p.bytes(), 300 + 90 + 120 + 100);

  const ProjectSync::Result r = ProjectSync::run(d.work.root, d.archive, QStringLiteral("P-Noces"));
  EXPECT_EQ(r.copied, 4);
  // New files come first, then modified ones, each group sorted by path.
  EXPECT_EQ(joined(r.copiedPaths),
            "2-RUSHS/new.MOV|2-RUSHS/renamed-here.MOV|2-RUSHS/other-size.MOV|2-RUSHS/same-size-3s-later.MOV");
  EXPECT_TRUE(r.failed.isEmpty());
  EXPECT_EQ(joined(r.conflicts), "2-RUSHS/conflict.MOV");

  for (const char* f :
       {"2-RUSHS/new.MOV", "2-RUSHS/renamed-here.MOV", "2-RUSHS/other-size.MOV", "2-RUSHS/same-size-3s-later.MOV"})
    EXPECT_EQ(d.copy.read(f), d.work.read(f)) << f;
  // The copy takes the source's date, on which the next comparison depends.
  EXPECT_EQ(FileIO::modificationDate(d.copy.at("2-RUSHS/same-size-3s-later.MOV")), base().addSecs(3));
  // The bytes still differ, which shows that a gap of 1 second led to no copy.
  EXPECT_NE(d.copy.read("2-RUSHS/same-size-1s-later.MOV"), d.work.read("2-RUSHS/same-size-1s-later.MOV"));
  EXPECT_NE(d.copy.read("2-RUSHS/conflict.MOV"), d.work.read("2-RUSHS/conflict.MOV"));
  EXPECT_TRUE(d.copy.has("2-RUSHS/renamed-there.MOV") && d.copy.has("only-on-archive.txt"));
  // An empty folder is created too, without adding to the count of copied files.
  EXPECT_TRUE(FileIO::isDirectory(d.copy.at("5-EXPORTS/vide")));

  // Both replaced versions under the one stamp of the run.
  const QStringList stamps = QDir(d.copy.at("_SUPPRIMES")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  ASSERT_EQ(stamps.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d{6}$")).match(stamps[0]).hasMatch());
  const QString aside = QStringLiteral("_SUPPRIMES/") + stamps[0] + QLatin1Char('/');
  EXPECT_EQ(d.copy.read(aside + "2-RUSHS/other-size.MOV"), oldVersion);
  EXPECT_TRUE(d.copy.has(aside + "2-RUSHS/same-size-3s-later.MOV"));

  const ProjectSync::Result again = ProjectSync::run(d.work.root, d.archive, QStringLiteral("P-Noces"));
  EXPECT_EQ(again.copied, 0);
  EXPECT_EQ(joined(again.conflicts), "2-RUSHS/conflict.MOV");
  // A conflict left in place, files found only on the archive and the set-aside versions do not
  // keep the status from being up to date.
  EXPECT_EQ(ProjectSync::status(d.work.root, d.copy.root), (ProjectSync::Status{ProjectSync::Status::Kind::upToDate}));
}

TEST(ProjectSync, OnlyWhatTheFilterAccepts) {
  Disks d;
  d.work.file("2-RUSHS/J1/A.MOV", 10).file("2-RUSHS/J2/B.MOV", 10).folder("2-RUSHS/J1/vide").folder("4-MONTAGE");
  // The filter receives paths relative to the project folder.
  const auto dayOne = [](const QString& p) { return p.startsWith(QLatin1String("2-RUSHS/J1/")); };
  EXPECT_EQ(joined(paths(ProjectSync::pending(d.work.root, d.copy.root, dayOne).newFiles)), "2-RUSHS/J1/A.MOV");
  const auto r = ProjectSync::run(d.work.root, d.archive, QStringLiteral("P-Noces"), dayOne);
  EXPECT_EQ(joined(r.copiedPaths), "2-RUSHS/J1/A.MOV");
  // With a filter, empty folders are not created, not even J1/vide, whose path starts with the
  // accepted prefix.
  EXPECT_FALSE(d.copy.has("2-RUSHS/J2") || d.copy.has("4-MONTAGE") || d.copy.has("2-RUSHS/J1/vide"));
}

TEST(ProjectSync, StatusOfADestination) {
  Disks d;
  using K = ProjectSync::Status::Kind;
  const QString nowhere = d.folder + QStringLiteral("/rien/P-Noces");
  // A destination folder that does not exist is a normal state with its own text, not an error.
  EXPECT_EQ(ProjectSync::status(d.work.root, nowhere)->text(), QStringLiteral("pas archivé"));
  d.work.file("a.MOV", 3);
  EXPECT_EQ(ProjectSync::status(d.work.root, d.copy.root)->text(), QStringLiteral("1 fichier en attente"));
  d.work.file("b.MOV", 3);
  EXPECT_EQ(ProjectSync::status(d.work.root, d.copy.root), (ProjectSync::Status{K::waiting, 2}));
  EXPECT_EQ(ProjectSync::status(d.work.root, d.copy.root)->text(), QStringLiteral("2 fichiers en attente"));
  EXPECT_EQ((ProjectSync::Status{K::upToDate, 0}).text(), QStringLiteral("archivé à jour"));
  // A source that cannot be read gives no status at all, never "archivé à jour".
  EXPECT_FALSE(ProjectSync::status(d.folder + QStringLiteral("/debranche/P-Noces"), d.copy.root));
  // For the same unreadable source, pending throws where status returns an empty optional.
  EXPECT_THROW(ProjectSync::pending(d.folder + QStringLiteral("/debranche/P-Noces"), d.copy.root), ListingError);
}

TEST(ProjectSync, ARunWaitsTwiceForTheSourceToSettle) {
  Disks d;
  ProjectSync::settle = std::chrono::milliseconds(300);
  d.work.file("a.MOV", 3);
  // Both sides are alike, so the time measured is the waiting, two times 300 ms, and not copying.
  d.copy.file("a.MOV", 3);
  QElapsedTimer clock;
  clock.start();
  const auto r = ProjectSync::run(d.work.root, d.archive, QStringLiteral("P-Noces"));
  EXPECT_GE(clock.elapsed(), 600);  // a lower bound only: a busy machine is slower, never faster
  EXPECT_EQ(r, ProjectSync::Result{});
}

// Setting the old version aside before copying would leave the destination without the file when the copy fails.
TEST(ProjectSync, AReplacedFileStaysInPlaceUntilItsSuccessorIsVerified) {
  Disks d;
  d.work.file("2-RUSHS/A.MOV", 200, base().addSecs(60), 1).file("2-RUSHS/B.MOV", 200, base().addSecs(60), 2);
  d.copy.file("2-RUSHS/A.MOV", 100, base(), 3).file("2-RUSHS/B.MOV", 100, base(), 4);
  const QByteArray before = d.copy.read("2-RUSHS/A.MOV");
  // Run as another user who may write the archive but not read A at work.
  ASSERT_EQ(vantel::test::runProgram(QStringLiteral("chmod"),
                                     {QStringLiteral("-R"), QStringLiteral("a+rwX"), d.folder}),
            0);
  ::chmod(FileIO::nativePath(d.work.at("2-RUSHS/A.MOV")).constData(), 0);
  // Declared outside the lambda so that the result outlives the call.
  ProjectSync::Result r;
  // Mode 0 does not stop a privileged user from reading, so the run has to drop its privileges for
  // A to fail.
  treetest::withoutPrivileges([&] { r = ProjectSync::run(d.work.root, d.archive, QStringLiteral("P-Noces")); });
  ::chmod(FileIO::nativePath(d.work.at("2-RUSHS/A.MOV")).constData(), 0644);
  EXPECT_EQ(joined(r.failed), "2-RUSHS/A.MOV");
  // The failure of A does not end the run: B, which comes after it, is still copied.
  EXPECT_EQ(joined(r.copiedPaths), "2-RUSHS/B.MOV");
  EXPECT_EQ(d.copy.read("2-RUSHS/A.MOV"), before);
  EXPECT_EQ(d.copy.read("2-RUSHS/B.MOV"), d.work.read("2-RUSHS/B.MOV"));
  QStringList aside;
  // Dropping the first two parts takes off the folder and the stamp, which changes with each run:
  // "_SUPPRIMES/<stamp>/2-RUSHS/B.MOV" becomes "2-RUSHS/B.MOV".
  for (const QString& p : d.copy.everything())
    if (p.startsWith(QLatin1String("_SUPPRIMES/"))) aside << p.section(QLatin1Char('/'), 2);
  // A's old version was not set aside, as its copy never succeeded.
  EXPECT_EQ(joined(aside), "2-RUSHS/B.MOV");
}
