/*
 * Carries out accept and refuse decisions on real temporary folders and checks what each disk
 * holds afterwards. Accepting makes the mirror follow the work disk, refusing brings the mirror's
 * version back to work, and a version that loses its place goes to the _SUPPRIMES store of the
 * disk it was on. The tests share a pair of disks and one fixed stamp, so the path of a set-aside
 * file is known in advance. The other tests cover the stamp, the numbering of set-aside folders,
 * and the cases that must move nothing: a full disk, an unreadable project folder, an unsafe path,
 * a missing source.
 */
#include "core/ingest/copy_progress.h"
#include "core/events/listing_error.h"
#include "core/events/mirror_decision.h"
#include "core/events/unsafe_path_error.h"
#include "core/events/tests/tree_fixture.h"
#include "platform/file_exchange.h"

#include <gtest/gtest.h>

#include <ctime>
#include <utility>

using namespace treetest;

namespace {

// Passed to the calls instead of the current time, so that expected paths under _SUPPRIMES can be
// written out in full.
const QString stampText = QStringLiteral("2025-06-14_183005");
const QString project = QStringLiteral("P-Noces");

// A work disk and its mirror, each with the project folder.
struct Disks {
  // Members are initialised in the order of declaration: the project trees and the destinations
  // are built from the two disk trees, which must stay first.
  Tree workDisk{vantel::test::makeTempDir(QStringLiteral("travail"))};
  Tree mirrorDisk{vantel::test::makeTempDir(QStringLiteral("miroir"))};
  Tree work{workDisk.at(project)};
  Tree mirror{mirrorDisk.at(project)};
  // A destination's root is the disk, not the project folder: the decision calls receive the
  // project name separately and join the two.
  Destination workDest{QStringLiteral("UUID-TRAVAIL"), workDisk.root};
  Destination mirrorDest{QStringLiteral("UUID-MIROIR"), mirrorDisk.root};
};

// Swaps in one step, or (as on FAT and exFAT disks) in two renames: the outcome must be the same.
class BothWays : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { FileExchange::setAvailable(GetParam()); }
  // The switch is static and outlives the test, so it goes back to true for whatever runs next in
  // the same process.
  void TearDown() override { FileExchange::setAvailable(true); }
};

// A file system mounted for one test (root only), unmounted when destroyed.
struct SmallDisk {
  QString point;
  bool ok = false;
  SmallDisk(QString folder, const QString& size) : point(std::move(folder)) {
    QDir().mkpath(point);
    // Without root the && stops before mount is run, ok stays false, and the destructor then has
    // nothing to unmount.
    ok = vantel::test::isRoot() &&
         vantel::test::runProgram(QStringLiteral("mount"),
                                  {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                   QStringLiteral("size=") + size, QStringLiteral("tmpfs"), point}) == 0;
  }
  ~SmallDisk() {
    // The -l option detaches the mount point at once even if a file on it is still open, so a
    // failed test does not leave it mounted.
    if (ok) vantel::test::runProgram(QStringLiteral("umount"), {QStringLiteral("-l"), point});
  }
};

}  // namespace

TEST(MirrorDecision, StampIsLocalTimeInPosixDigits) {
  const QByteArray saved = qgetenv("TZ");
  qputenv("TZ", "JST-9");  // nine hours ahead of UTC, all year
  ::tzset();
  // 15:00:30 UTC on 31 May is 00:00:30 on 1 June nine hours further east, so hour, day and month
  // all differ if the stamp is written in UTC.
  const QDateTime lateMay(QDate(2025, 5, 31), QTime(15, 0, 30), QTimeZone::utc());
  EXPECT_EQ(MirrorDecision::stamp(lateMay), QStringLiteral("2025-06-01_000030"));
  EXPECT_EQ(MirrorDecision::stamp(QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc())),
            QStringLiteral("2025-01-02_120405"));
  // A null value means TZ was not set, which is not the same as set but empty: the first must be
  // unset again. The tzset call that follows makes the C library take the restored value.
  if (saved.isNull())
    qunsetenv("TZ");
  else
    qputenv("TZ", saved);
  ::tzset();
}

TEST(MirrorDecision, SetAsideTakesTheNextNumberWhenTheFilesPlaceIsTaken) {
  Tree t(vantel::test::makeTempDir());
  // The same path is set aside three times under one stamp. Each round recreates the file, since
  // the previous one moved it away.
  for (const char* content : {"un", "deux", "trois"}) {
    t.file("2-RUSHS/A001.MOV", content);
    EXPECT_TRUE(MirrorDecision::setAside("2-RUSHS/A001.MOV", t.root, stampText));
  }
  t.file("3-SONS/son.wav", "son");
  // The number depends on the file's own place, not on the stamp's folder: son.wav goes into the
  // plain stamp folder although _2 and _3 already exist.
  EXPECT_EQ(*MirrorDecision::setAside("3-SONS/son.wav", t.root, stampText),
            t.at("_SUPPRIMES/2025-06-14_183005/3-SONS/son.wav"));
  // A file that is not there gives an empty result, not an exception.
  EXPECT_FALSE(MirrorDecision::setAside("absent.mov", t.root, stampText));
  EXPECT_EQ(t.everything(),
            (QStringList{"_SUPPRIMES/2025-06-14_183005/2-RUSHS/A001.MOV", "_SUPPRIMES/2025-06-14_183005/3-SONS/son.wav",
                         "_SUPPRIMES/2025-06-14_183005_2/2-RUSHS/A001.MOV",
                         "_SUPPRIMES/2025-06-14_183005_3/2-RUSHS/A001.MOV"}));
  // The earliest version keeps the plain stamp and later ones take _2 and _3, so no set-aside
  // version overwrites another.
  EXPECT_EQ(t.read("_SUPPRIMES/2025-06-14_183005/2-RUSHS/A001.MOV"), "un");
  EXPECT_EQ(t.read("_SUPPRIMES/2025-06-14_183005_3/2-RUSHS/A001.MOV"), "trois");
  EXPECT_THROW(MirrorDecision::setAside("../P-Autre/a.mov", t.root, stampText), UnsafePathError);
  // The stamp becomes part of the destination path too, so it is checked like the relative path.
  EXPECT_THROW(MirrorDecision::setAside("a.mov", t.root, QStringLiteral("../x")), UnsafePathError);
}

TEST_P(BothWays, AcceptAndRefuse) {
  // One day later than the mirror's date, so that a copy's date tells which disk it came from.
  const QDateTime workDate = base().addDays(1);
  const struct {
    const char* name;
    bool accept;
    const char* onWork;    // nullptr: absent
    const char* onMirror;  // nullptr: absent
    // Afterwards: the file on each disk, and what each project's set-aside store holds at the stamp.
    const char* workAfter;
    const char* mirrorAfter;
    const char* workAside;
    const char* mirrorAside;
  } cases[] = {
      {"accept, on both", true, "travail", "miroir", "travail", "travail", nullptr, "miroir"},
      {"accept, deleted on work", true, nullptr, "miroir", nullptr, nullptr, nullptr, "miroir"},
      {"accept, only on work", true, "travail", nullptr, "travail", "travail", nullptr, nullptr},
      {"refuse, on both", false, "travail", "miroir", "miroir", "miroir", "travail", nullptr},
      {"refuse, only on work", false, "travail", nullptr, "travail", nullptr, nullptr, nullptr},
      {"refuse, only on mirror", false, nullptr, "miroir", "miroir", "miroir", nullptr, nullptr},
  };
  const QString path = QStringLiteral("2-RUSHS/JOUR1/A001.MOV");
  const QString aside = QStringLiteral("_SUPPRIMES/") + stampText + QLatin1Char('/') + path;
  // A null content means the file must be absent, which is not the same as present and empty.
  const auto expectFile = [](const Tree& t, const QString& p, const char* content, const char* name) {
    if (!content) {
      EXPECT_FALSE(t.has(p)) << name << " " << p.toStdString();
    } else {
      EXPECT_EQ(t.read(p), QByteArray(content)) << name << " " << p.toStdString();
    }
  };
  for (const auto& c : cases) {
    // Each case gets new disks, because a set-aside file left by one case would push the next one
    // to a numbered folder.
    Disks d;
    // Only the top folder is made on both sides; when a file is absent from one disk, its JOUR1
    // folder is absent there too and the copy has to create it.
    d.work.folder("2-RUSHS");
    d.mirror.folder("2-RUSHS");
    if (c.onWork) d.work.file(path, c.onWork, workDate);
    if (c.onMirror) d.mirror.file(path, c.onMirror, base());
    if (c.accept)
      MirrorDecision::accept(path, d.workDest, d.mirrorDest, project, stampText);
    else
      MirrorDecision::refuse(path, d.workDest, d.mirrorDest, project, stampText);
    expectFile(d.work, path, c.workAfter, c.name);
    expectFile(d.mirror, path, c.mirrorAfter, c.name);
    expectFile(d.work, aside, c.workAside, c.name);
    expectFile(d.mirror, aside, c.mirrorAside, c.name);
    // A copy carries its source's date; no hidden successor is left behind.
    if (c.mirrorAfter && QByteArray(c.mirrorAfter) == "travail") {
      EXPECT_EQ(FileIO::modificationDate(d.mirror.at(path)), workDate) << c.name;
    }
    if (c.workAfter && QByteArray(c.workAfter) == "miroir") {
      EXPECT_EQ(FileIO::modificationDate(d.work.at(path)), base()) << c.name;
    }
    // Lists both project trees in full, so a temporary file left under an unexpected name fails
    // the case as well.
    for (const Tree* t : {&d.work, &d.mirror})
      for (const QString& p : t->everything())
        EXPECT_TRUE(p == path || p == aside) << c.name << " left " << p.toStdString();
  }
}

// Runs each BothWays test twice, with the exchange unavailable and then available; the suffix in
// the test name tells which run failed.
INSTANTIATE_TEST_SUITE_P(MirrorDecision, BothWays, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "swapped" : "renamed"; });

// The mirror's version is set aside only once its successor is verified in place: a copy that fails leaves the
// mirror exactly as it was, never without the file.
TEST_P(BothWays, AFailedCopyLeavesTheReplacedVersionInPlace) {
  if (!vantel::test::isRoot()) GTEST_SKIP() << "needs root to mount a small tmpfs";
  Disks d;
  SmallDisk small(vantel::test::makeTempDir(QStringLiteral("petit")), QStringLiteral("1m"));
  if (!small.ok) GTEST_SKIP() << "cannot mount tmpfs here";
  // This project folder lies on the small disk and stands in for d.mirror, which this test leaves
  // unused.
  Tree mirror(small.point + QLatin1Char('/') + project);
  mirror.file("2-RUSHS/A001.MOV", "ancienne version");
  // 3 × 1,048,576 = 3,145,728 bytes cannot fit on a 1 MiB file system, so the copy has to fail.
  d.work.file("2-RUSHS/A001.MOV", qint64(3) * 1'048'576, base().addDays(1));
  const Destination mirrorDest{QStringLiteral("UUID-PETIT"), small.point};

  try {
    MirrorDecision::accept("2-RUSHS/A001.MOV", d.workDest, mirrorDest, project, stampText);
    ADD_FAILURE() << "copied onto a disk without room";
  } catch (const CopyError& e) {
    EXPECT_EQ(e.kind(), CopyError::Kind::notEnoughSpace);
  }
  // The full list also proves that neither a partial copy nor a _SUPPRIMES entry remains after the
  // failure.
  EXPECT_EQ(mirror.everything(), QStringList{"2-RUSHS/A001.MOV"});
  EXPECT_EQ(mirror.read("2-RUSHS/A001.MOV"), "ancienne version");
}

// An unplugged work disk is not a disk whose files were deleted: accepting sets nothing aside on the mirror.
TEST(MirrorDecision, AProjectFolderThatCannotBeReadDecidesNothing) {
  Disks d;
  d.mirror.file("2-RUSHS/A001.MOV", "miroir");
  d.work.file("2-RUSHS/A001.MOV", "travail");
  // Same volume identifier, but a root folder that was never created: the project cannot be read
  // there, which must not be taken for a deleted file.
  const Destination unplugged{QStringLiteral("UUID-TRAVAIL"), d.workDisk.at("débranché")};
  EXPECT_THROW(MirrorDecision::accept("2-RUSHS/A001.MOV", unplugged, d.mirrorDest, project, stampText), ListingError);
  // The reverse case: refusing reads the mirror, so there it is the mirror's root that is missing.
  const Destination mirrorGone{QStringLiteral("UUID-MIROIR"), d.mirrorDisk.at("débranché")};
  EXPECT_THROW(MirrorDecision::refuse("2-RUSHS/A001.MOV", d.workDest, mirrorGone, project, stampText), ListingError);
  EXPECT_EQ(d.mirror.everything(), QStringList{"2-RUSHS/A001.MOV"});
  EXPECT_EQ(d.work.everything(), QStringList{"2-RUSHS/A001.MOV"});
}

// Paths and project names of decisions come from lists other computers wrote.
TEST(MirrorDecision, UnsafePathsAndProjectsAreRefusedBeforeAnythingMoves) {
  Disks d;
  d.mirror.file("2-RUSHS/A001.MOV", "miroir");
  // A real file in a neighbouring project gives the ../P-Autre cases something to move, so a
  // missing check would show up in the final list.
  d.mirrorDisk.file("P-Autre/2-RUSHS/A001.MOV", "autre");
  const struct {
    const char* path;
    const char* project;
  } cases[] = {
      {"../P-Autre/2-RUSHS/A001.MOV", "P-Noces"}, {"/etc/passwd", "P-Noces"},
      {"2-RUSHS//A001.MOV", "P-Noces"},           {"_SUPPRIMES/x/2-RUSHS/A001.MOV", "P-Noces"},
      {"2-RUSHS/A001.MOV", "../P-Autre"},         {"2-RUSHS/A001.MOV", ""},
      {"2-RUSHS/A001.MOV", "P-Noces/../P-Autre"},
  };
  for (const auto& c : cases) {
    const QString p = QString::fromUtf8(c.path), proj = QString::fromUtf8(c.project);
    // Path and project are each bad in turn, and both decisions must throw: accept and refuse have
    // to apply the same checks.
    EXPECT_THROW(MirrorDecision::accept(p, d.workDest, d.mirrorDest, proj, stampText), UnsafePathError) << c.path;
    EXPECT_THROW(MirrorDecision::refuse(p, d.workDest, d.mirrorDest, proj, stampText), UnsafePathError) << c.path;
  }
  // Listed from the disk's root rather than the project's, so that the neighbouring project is
  // covered too.
  EXPECT_EQ(d.mirrorDisk.everything(), (QStringList{"P-Autre/2-RUSHS/A001.MOV", "P-Noces/2-RUSHS/A001.MOV"}));
}

TEST(MirrorDecision, CopyOfAFolderOrAMissingFileDoesNothing) {
  Disks d;
  d.work.folder("2-RUSHS/JOUR1");
  MirrorDecision::copy("2-RUSHS/JOUR1", d.work.root, d.mirrorDest, project);
  MirrorDecision::copy("2-RUSHS/absent.mov", d.work.root, d.mirrorDest, project);
  EXPECT_TRUE(d.mirror.everything().isEmpty());
  // The parent folder is not created either: the source is examined before anything is made on the
  // mirror.
  EXPECT_FALSE(d.mirror.has("2-RUSHS"));
}
