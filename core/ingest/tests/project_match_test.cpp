/*
 * Checks how the files of a card are recognised among those a project already holds.
 * ProjectMatch::index lists the project by name and size, and apply then redirects the planned
 * copies onto the files found, reporting their folders. Some tests build real files so that
 * contents can be compared; others write the index and card files by hand and pass no project
 * folder, so name and size decide. The rules on sidecars, letter case and targets already taken
 * are checked through both apply and found, which must agree.
 */
#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_match.h"
#include "tests/support/test_support.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

using vantel::test::makeTempDir;
using vantel::test::readFile;
using vantel::test::writeFile;

namespace {

// Stands in for the copy engine's sample check: the whole content decides.
const ProjectMatch::SameFile sameContent = [](const QString& a, const QString& b, qint64) {
  // Ignores the size it is given and reads both files whole, which suits contents of a few bytes.
  return readFile(a) == readFile(b);
};

// A card on disk together with the records describing it. Keeping both in step matters because the
// content check opens the absolute paths held in the records.
struct Card {
  QString root = makeTempDir(QStringLiteral("card"));
  QList<CardFile> files;
  // Writes the file and records it with its real byte count, as the size is half of the key used
  // for matching. The date is the same for every file, so it cannot tell two of them apart.
  CardFile add(const QString& path, const QByteArray& bytes) {
    EXPECT_TRUE(writeFile(root + QLatin1Char('/') + path, bytes));
    files.append(CardFile{root + QLatin1Char('/') + path, path, bytes.size(), QDateTime(QDate(2024, 5, 1), QTime(9, 0)),
                          MediaKinds::kindForPath(path)});
    return files.last();
  }
  // Builds the plan by hand instead of calling the planner: each target is "2-RUSHS/new/" plus the
  // path on the card. A target that apply left alone is thus easy to tell from one it changed.
  IngestPlan plan() const {
    QList<PlannedCopy> copies;
    for (const CardFile& f : files) copies.append({f, QStringLiteral("2-RUSHS/new/") + f.relativePath});
    return IngestPlan{*ProjectName::existingFolder(QStringLiteral("P-Test")),
                      QStringLiteral("FX6"),
                      copies,
                      {},
                      IngestPlan::sumOfSizes(copies),
                      {QStringLiteral("new")}};
  }
};

// Keyed by the path on the card, which makes the comparison independent of the order of the
// copies.
QHash<QString, QString> targets(const IngestPlan& p) {
  QHash<QString, QString> out;
  for (const PlannedCopy& c : p.copies) out.insert(c.source.relativePath, c.relativeTarget);
  return out;
}

}  // namespace

TEST(ProjectMatch, ACardInsertedAgainIsPlannedOntoTheFilesAlreadyThere) {
  const QString project = makeTempDir(QStringLiteral("P-Test"));
  for (const auto& [path, bytes] : std::initializer_list<std::pair<const char*, QByteArray>>{
           {"2-RUSHS/Jour 1/C0001.MP4", "clip one"},
           {"2-RUSHS/Jour 1/C0001M01.XML", "sidecar!"},
           {"2-RUSHS/Jour 1/c0002.mp4", "clip two"},
           {"7-PHOTOS/IMG_0001.JPG", "photo-A"},
           {"_SUPPRIMES/2024/C0003.MP4", "clip 3"},
           {"2-RUSHS/C0004.MP4.part", "clip 4"},
           {"CaptureOne/S.cosessiondb/C0005.MP4", "clip 5"},
           {".cache/C0006.MP4", "clip 6"},
       })
    ASSERT_TRUE(writeFile(project + QLatin1Char('/') + QString::fromUtf8(path), bytes));

  Card card;
  // Lower case here and upper case in the project, with C0002 the other way round, so matching
  // must ignore case in both directions.
  card.add(QStringLiteral("CLIP/c0001.mp4"), "clip one");
  card.add(QStringLiteral("CLIP/C0001M01.XML"), "sidecar!");
  card.add(QStringLiteral("CLIP/C0002.MP4"), "clip two");
  card.add(QStringLiteral("DCIM/IMG_0001.JPG"), "photo-B");  // same name and size, other content
  card.add(QStringLiteral("CLIP/C0003.MP4"), "clip 3");
  card.add(QStringLiteral("C0004.MP4"), "clip 4");
  card.add(QStringLiteral("CLIP/C0005.MP4"), "clip 5");
  card.add(QStringLiteral("CLIP/C0006.MP4"), "clip 6");
  card.add(QStringLiteral("CLIP/C0007.MP4"), "clip 7");
  const IngestPlan plan = card.plan();

  const ProjectMatch::Index index = ProjectMatch::index(project);
  // Four of the eight files are indexed. Those below _SUPPRIMES, .cache and the .cosessiondb
  // folder are left out: C0003, C0006 and C0005 on the card agree with them in name, size and
  // bytes, yet keep their planned targets. The unfinished .part file does not stand for C0004.MP4
  // either.
  EXPECT_EQ(index.size(), 4);
  const ProjectMatch::Matched checked = ProjectMatch::apply(plan, index, project, sameContent);
  // Starts from the untouched plan and changes two entries, so every other card file is required
  // to keep its target. That includes the sidecar C0001M01.XML, although the project holds an
  // identical one.
  QHash<QString, QString> expected = targets(plan);
  // The new target is spelled as the project has it, C0001.MP4, and not as the card does. On a
  // disk that distinguishes case, the card's spelling would name a second file.
  expected[QStringLiteral("CLIP/c0001.mp4")] = QStringLiteral("2-RUSHS/Jour 1/C0001.MP4");
  expected[QStringLiteral("CLIP/C0002.MP4")] = QStringLiteral("2-RUSHS/Jour 1/c0002.mp4");
  EXPECT_EQ(targets(checked.plan), expected);
  // Holds the folder of the matched file, without its name.
  EXPECT_EQ(checked.found,
            (QHash<QString, QString>{{QStringLiteral("CLIP/c0001.mp4"), QStringLiteral("2-RUSHS/Jour 1")},
                                     {QStringLiteral("CLIP/C0002.MP4"), QStringLiteral("2-RUSHS/Jour 1")}}));
  // Matched files remain in the plan and in its total; just their targets change.
  EXPECT_EQ(checked.plan.totalBytes, plan.totalBytes);

  // Without the project folder, name and size alone decide: the photo matches too.
  const ProjectMatch::Matched byKey = ProjectMatch::apply(plan, index, std::nullopt, {});
  EXPECT_EQ(targets(byKey.plan).value(QStringLiteral("DCIM/IMG_0001.JPG")), QStringLiteral("7-PHOTOS/IMG_0001.JPG"));
  // The two clips and the photo. The sidecar is missing here as well, so it is its kind that
  // excludes it and not the content check.
  EXPECT_EQ(byKey.found.size(), 3);
}

TEST(ProjectMatch, EmptyUnreadableAndDuplicateIndexes) {
  Card card;
  card.add(QStringLiteral("CLIP/A001C002.MXF"), "x");
  const IngestPlan plan = card.plan();
  // An empty folder and one that does not exist behave alike: an empty index, no error, and a plan
  // that comes back unchanged.
  for (const QString& dir : {makeTempDir(QStringLiteral("empty")), QStringLiteral("/nonexistent/P-Test")}) {
    const ProjectMatch::Index index = ProjectMatch::index(dir);
    EXPECT_TRUE(index.isEmpty());
    const ProjectMatch::Matched m = ProjectMatch::apply(plan, index, dir, sameContent);
    EXPECT_EQ(m.plan.copies, plan.copies);
    EXPECT_TRUE(m.found.isEmpty());
    EXPECT_TRUE(ProjectMatch::cameraFolders(index, card.files).isEmpty());
  }

  const QString project = makeTempDir(QStringLiteral("dup"));
  ASSERT_TRUE(writeFile(project + QStringLiteral("/A/X.MP4"), "same"));
  ASSERT_TRUE(writeFile(project + QStringLiteral("/B/x.mp4"), "same"));
  const ProjectMatch::Index index = ProjectMatch::index(project);
  // Names are compared without case, so X.MP4 and x.mp4 of 4 bytes each share one key and one
  // entry.
  ASSERT_EQ(index.size(), 1);
  const QString kept = index.value(ProjectMatch::Key{QStringLiteral("X.MP4"), 4});
  // Either path will do, since the order in which the folders are read is not fixed.
  EXPECT_TRUE(kept == QStringLiteral("A/X.MP4") || kept == QStringLiteral("B/x.mp4")) << kept.toStdString();
}

TEST(ProjectMatch, CameraFoldersRankByHowManyOfTheCardsCameraFilesTheyHold) {
  const QString project = makeTempDir(QStringLiteral("P-Cam"));
  // Shared by all calls of put and never reset. Every file is one byte long, so two clips of the
  // same name would fall under one key and lower a folder's count.
  int clip = 10;  // every clip has a name of its own
  // With folder X, prefix A001 and count 3, the first call writes X/A001C010.MXF to
  // X/A001C012.MXF.
  auto put = [&](const QString& folder, const QString& prefix, int count) {
    for (int i = 0; i < count; ++i, ++clip)
      ASSERT_TRUE(
          writeFile(project + QStringLiteral("/%1/%2C%3.MXF").arg(folder, prefix).arg(clip, 3, 10, QLatin1Char('0')),
                    "x"));
  };
  put(QStringLiteral("X"), QStringLiteral("A001"), 3);
  put(QStringLiteral("W"), QStringLiteral("A001"), 3);
  put(QStringLiteral("B"), QStringLiteral("B002"), 5);
  put(QStringLiteral("_SUPPRIMES/old"), QStringLiteral("A001"), 6);
  const ProjectMatch::Index index = ProjectMatch::index(project);

  Card card;
  card.add(QStringLiteral("CLIP/A001C002.MXF"), "clip");
  card.add(QStringLiteral("CLIP/B002C001.XML"), "sidecar");  // sidecars name no camera
  // X and W hold three A001 files each, and the tie is settled by name although X was written
  // first. B is missing despite its five files, because B002 occurs on the card in a sidecar
  // alone. The six files below _SUPPRIMES count for nothing.
  EXPECT_EQ(ProjectMatch::cameraFolders(index, card.files), (QStringList{QStringLiteral("W"), QStringLiteral("X")}));

  put(QStringLiteral("Z"), QStringLiteral("A001"), 4);
  // The index is a snapshot, so it is built again to see Z. With four files Z comes before W and
  // X, which shows that the count outranks the name.
  EXPECT_EQ(ProjectMatch::cameraFolders(ProjectMatch::index(project), card.files),
            (QStringList{QStringLiteral("Z"), QStringLiteral("W"), QStringLiteral("X")}));
}

TEST(ProjectMatch, AProjectFileIsTheTargetOfOneCardFileOnly) {
  // These paths do not exist on disk. That works because apply is called below without a project
  // folder and so decides by name and size.
  auto clip = [](const char* path, qint64 size) {
    const QString p = QString::fromUtf8(path);
    return CardFile{QStringLiteral("/card/") + p, p, size, QDateTime(QDate(2024, 5, 1), QTime(9, 0)), MediaKind::video};
  };
  const CardFile a = clip("A/C0001.MP4", 10), b = clip("B/C0001.MP4", 10), c = clip("C/C0002.MP4", 20),
                 d = clip("D/C0002.MP4", 30);
  const QList<PlannedCopy> copies{{a, QStringLiteral("2-RUSHS/J1/C0001.MP4")},
                                  {b, QStringLiteral("2-RUSHS/J1/C0001-2.MP4")},
                                  {c, QStringLiteral("2-RUSHS/J1/C0002.MP4")},
                                  {d, QStringLiteral("2-RUSHS/J1/C0002-2.MP4")}};
  const IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Test")),
                        QStringLiteral("FX6"),
                        copies,
                        {},
                        IngestPlan::sumOfSizes(copies),
                        {}};
  // Two card files of one name and size meet one project file; an earlier card's C0002 was numbered onto the name
  // this plan gives D.
  const ProjectMatch::Index index{{{QStringLiteral("C0001.MP4"), 10}, QStringLiteral("2-RUSHS/Jour 1/C0001.MP4")},
                                  {{QStringLiteral("C0002.MP4"), 20}, QStringLiteral("2-RUSHS/J1/C0002-2.MP4")}};
  const ProjectMatch::Matched m = ProjectMatch::apply(plan, index, std::nullopt, {});
  // A takes the project's C0001.MP4. B has the same key but finds it taken and keeps its own
  // planned target. C matches by its 20 bytes and moves to C0002-2.MP4, the name planned for D; D
  // has 30 bytes and no match, so it is renumbered to C0002-2-2.MP4 to avoid writing over C's
  // file.
  EXPECT_EQ(targets(m.plan), (QHash<QString, QString>{{a.relativePath, "2-RUSHS/Jour 1/C0001.MP4"},
                                                      {b.relativePath, "2-RUSHS/J1/C0001-2.MP4"},
                                                      {c.relativePath, "2-RUSHS/J1/C0002-2.MP4"},
                                                      {d.relativePath, "2-RUSHS/J1/C0002-2-2.MP4"}}));
  // D's target changed too, but merely to make room, so it is not reported as found.
  EXPECT_EQ(m.found, (QHash<QString, QString>{{a.relativePath, "2-RUSHS/Jour 1"}, {c.relativePath, "2-RUSHS/J1"}}));
}

TEST(ProjectMatch, FoundWithoutAPlanIsWhatThePlanOfTheCardFinds) {
  ProjectMatch::Index index;
  // The names are in upper case because they go straight into the keys, without the conversion
  // that index() applies.
  for (const auto& [name, size, path] : std::initializer_list<std::tuple<const char*, qint64, const char*>>{
           {"C0001.MP4", 10, "2-RUSHS/J1/C0001.MP4"},
           {"C0001M01.XML", 4, "2-RUSHS/J1/C0001M01.XML"},
           {"C0002.MP4", 20, "2-RUSHS/J1/C0002.MP4"},
           {"C0003.MP4", 30, "2-RUSHS/J2/C0003.MP4"},
           {"C0004.MP4", 40, "2-RUSHS/J2/C0004.MP4"},
           {"C0005.MP4", 50, "2-RUSHS/J2/C0005.mp4"},
           {"C0005.MP4", 51, "2-RUSHS/J2/c0005.MP4"},  // another size, the same path but for its case
       })
    index.insert({QString::fromUtf8(name), size}, QString::fromUtf8(path));

  const QDateTime shot(QDate(2024, 5, 1), QTime(9, 0));
  CardInspection inspection;
  auto add = [&](const char* path, qint64 size, MediaKind kind) {
    inspection.files.append(
        CardFile{QStringLiteral("/card/") + QString::fromUtf8(path), QString::fromUtf8(path), size, shot, kind});
  };
  add("A/C0001.MP4", 10, MediaKind::video);
  add("A/C0001M01.XML", 4, MediaKind::sidecar);  // a sidecar is never found
  add("B/C0001.MP4", 10, MediaKind::video);      // its project file was taken by the first
  add("A/C0002.MP4", 20, MediaKind::ignored);    // no plan holds it
  add("A/../C0003.MP4", 30, MediaKind::video);   // nor a path that leaves the project
  add("A/C0004.MP4", 41, MediaKind::video);      // another size
  add("A/c0004.mp4", 40, MediaKind::video);      // the name's case does not count
  add("A/C0005.MP4", 50, MediaKind::video);
  add("B/C0005.MP4", 51, MediaKind::video);  // a project path taken, but for its case

  // The real planner is used here, since it is what drops ignored files and paths that leave the
  // project. found() gets the raw file list and has to reach the same result without that step.
  const IngestPlan plan = IngestPlanner::plan(inspection, {}, *ProjectName::existingFolder(QStringLiteral("P-Test")),
                                              QStringLiteral("CAM"), {}, IngestPlanner::defaultRushFolder,
                                              IngestPlanner::defaultPhotoFolder, QString(), {}, QString());
  const QHash<QString, QString> expected = ProjectMatch::apply(plan, index, std::nullopt, {}).found;
  // Spelled out as well, because two results that were both empty would also be equal.
  EXPECT_EQ(expected, (QHash<QString, QString>{{QStringLiteral("A/C0001.MP4"), QStringLiteral("2-RUSHS/J1")},
                                               {QStringLiteral("A/c0004.mp4"), QStringLiteral("2-RUSHS/J2")},
                                               {QStringLiteral("A/C0005.MP4"), QStringLiteral("2-RUSHS/J2")}}));
  // The order of the files matters to both: A/C0001.MP4 comes before B/C0001.MP4 and takes the one
  // project file they share.
  EXPECT_EQ(ProjectMatch::found(inspection.files, index), expected);
  EXPECT_TRUE(ProjectMatch::found(inspection.files, {}).isEmpty());
}
