// The planner and the renamer on real camera cards made by the fixtures.
#include "core/ingest/card_inspector.h"
#include "core/ingest/ffprobe_exiftool_probe.h"
#include "core/ingest/ingest_planner.h"
#include "core/ingest/ingest_renamer.h"
#include "core/ingest/project_match.h"
#include "core/ingest/tests/card_fixtures.h"
#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using namespace vantel::test;

namespace {

// Pairs a card's inspection with its probed metadata, keyed by each file's full path. The planner
// and the renamer take the same infos, so a test inspects a card once and passes the result to
// both.
struct Inspected {
  CardInspection inspection;
  QHash<QString, MediaInfo> infos;
};

// Works in two passes: the inspector lists the files under the root, then the probe reads the
// clips and photos of that list. The card must be complete on the disk before the call, because
// files added later are in neither part.
Inspected inspectCard(const QString& root) {
  const FFProbeExifToolProbe probe;
  Inspected out{CardInspector::inspect(root, probe, CardInspector::defaultShortNames()), {}};
  QStringList media;
  // Sound files and sidecars are not handed to the probe, so a test that needs a time for a sound
  // sets the file's modification date instead.
  for (const CardFile& f : out.inspection.files)
    if (f.kind == MediaKind::video || f.kind == MediaKind::photo) media.append(f.path);
  out.infos = probe.probeAll(media).infos;
  return out;
}

// Holds fixed what the tests do not vary: project name, default folders, no operator. The camera
// falls back to "CAM" when the inspection suggests none. Passing `taken` changes the folder names:
// the same Canon card goes to "<day>_R5C" without it and to "<day>_R5C_C1" with it, even in an
// empty project.
IngestPlan planCard(const Inspected& card, const QSet<FileFingerprint>& already = {},
                    const IngestPlanner::FolderTaken& taken = {}) {
  return IngestPlanner::plan(card.inspection, card.infos, *ProjectName::userInput(QStringLiteral("Tournage")),
                             card.inspection.suggestedCamera.value_or(QStringLiteral("CAM")), already,
                             IngestPlanner::defaultRushFolder, IngestPlanner::defaultPhotoFolder, QString(), taken,
                             QString());
}

// Keyed by the path on the card, so a lookup does not depend on the order of the copies. A path
// with no copy reads as an empty string, which fails against an expected target. Two copies of one
// source would collapse into one entry, so counts are checked on plan.copies.
QHash<QString, QString> targetsOf(const IngestPlan& plan) {
  QHash<QString, QString> out;
  for (const PlannedCopy& c : plan.copies) out.insert(c.source.relativePath, c.relativeTarget);
  return out;
}

// Uses the planner's own formatter, so the expected day follows the time zone of the machine that
// runs the test.
QString dayOf(const QDateTime& shot) { return IngestPlanner::dayFormatter().string(shot); }

}  // namespace

TEST(PlannerOnCards, EveryFamilyGetsDayFoldersAndKeepsItsOwnStructureUnderCarte) {
  // The same options build the cards and give the expected day, so the two cannot drift apart.
  const CardOptions options;
  const QString day = dayOf(options.firstShot);
  // In the targets, %1 stands for the day. A sidecar lies beside its clip under its bare name,
  // while a file of the card's own structure keeps its whole card path below _CARTE. The Sony
  // thumbnail C0001T01.JPG is such a file: its extension alone does not send it to the photo
  // folder.
  const struct {
    CardFamily family;
    const char* camera;
    QList<std::pair<const char*, const char*>> expected;  // card path -> folder below the day's folder
  } cases[] = {
      {CardFamily::sonyXavc,
       "A7V",
       {{"PRIVATE/M4ROOT/CLIP/C0001.MP4", "2-RUSHS/%1_A7V/C0001.MP4"},
        {"PRIVATE/M4ROOT/CLIP/C0001M01.XML", "2-RUSHS/%1_A7V/C0001M01.XML"},
        {"PRIVATE/M4ROOT/THMBNL/C0001T01.JPG", "2-RUSHS/%1_A7V/_CARTE/PRIVATE/M4ROOT/THMBNL/C0001T01.JPG"},
        {"PRIVATE/M4ROOT/STATUS.BIN", "2-RUSHS/%1_A7V/_CARTE/PRIVATE/M4ROOT/STATUS.BIN"}}},
      {CardFamily::canonDcim,
       "R5C",
       {{"DCIM/100CANON/MVI_0001.MP4", "2-RUSHS/%1_R5C/MVI_0001.MP4"},
        {"DCIM/100CANON/MVI_0001.THM", "2-RUSHS/%1_R5C/MVI_0001.THM"},
        {"DCIM/100CANON/IMG_0003.JPG", "7-PHOTOS/BRUTES/%1_R5C/IMG_0003.JPG"},
        {"DCIM/100CANON/IMG_0005.CR2", "7-PHOTOS/BRUTES/%1_R5C/IMG_0005.CR2"},
        {"DCIM/100CANON/IMG_0005.JPG", "7-PHOTOS/BRUTES/%1_R5C/IMG_0005.JPG"},
        {"DCIM/CANONMSC/M0100.CTG", "2-RUSHS/%1_R5C/_CARTE/DCIM/CANONMSC/M0100.CTG"}}},
      {CardFamily::djiDcim,
       "DRONE",
       {{"DCIM/100MEDIA/DJI_0002.MP4", "2-RUSHS/%1_DRONE/DJI_0002.MP4"},
        {"DCIM/100MEDIA/DJI_0002.SRT", "2-RUSHS/%1_DRONE/DJI_0002.SRT"},
        {"DCIM/100MEDIA/DJI_0005.DNG", "7-PHOTOS/BRUTES/%1_DRONE/DJI_0005.DNG"}}},
      {CardFamily::p2,
       "CAM",
       {{"CONTENTS/VIDEO/0001AB.MXF", "2-RUSHS/%1_CAM/0001AB.MXF"},
        {"CONTENTS/CLIP/0001AB.XML", "2-RUSHS/%1_CAM/_CARTE/CONTENTS/CLIP/0001AB.XML"},
        {"LASTCLIP.TXT", "2-RUSHS/%1_CAM/_CARTE/LASTCLIP.TXT"}}},
      {CardFamily::xdcam,
       "CAM",
       {{"XDROOT/Clip/C0002.MXF", "2-RUSHS/%1_CAM/C0002.MXF"},
        {"XDROOT/Clip/C0002M01.XML", "2-RUSHS/%1_CAM/C0002M01.XML"},
        {"XDROOT/MEDIAPRO.XML", "2-RUSHS/%1_CAM/_CARTE/XDROOT/MEDIAPRO.XML"}}},
  };
  for (const auto& c : cases) {
    const FixtureCard card = makeCard(c.family, makeTempDir(), options);
    const Inspected inspected = inspectCard(card.root);
    // Stops here if the inspector missed a file; otherwise the loss would show up below as a wrong
    // plan.
    ASSERT_EQ(inspected.inspection.files.size(), card.files.size()) << familyName(c.family).toStdString();
    const IngestPlan plan = planCard(inspected);
    EXPECT_EQ(plan.camera, QString::fromUtf8(c.camera));
    // As many copies as files: with nothing known beforehand, even card structure files such as
    // STATUS.BIN are copied.
    EXPECT_EQ(plan.copies.size(), card.files.size());
    const auto targets = targetsOf(plan);
    for (const auto& [path, target] : c.expected)
      EXPECT_EQ(targets.value(QString::fromUtf8(path)), QString::fromUtf8(target).arg(day))
          << familyName(c.family).toStdString() << " " << path;
    // Day folders are listed by name alone, without the 2-RUSHS or 7-PHOTOS/BRUTES part, so they
    // begin with the day.
    for (const QString& dayFolder : plan.dayFolders) EXPECT_TRUE(dayFolder.startsWith(day)) << dayFolder.toStdString();
  }
}

TEST(PlannerOnCards, SeveralCardsInOneFolderClashAndNumberTheirFoldersOnTheDisk) {
  // A folder holding two cards of the same camera, imported as one: the second card's names get "-2".
  const QString dump = makeTempDir(QStringLiteral("dump"));
  CardOptions a;
  a.volumeName = QStringLiteral("A");
  CardOptions b = a;
  b.volumeName = QStringLiteral("B");
  // One hour apart, so that both cards fall on the same day and share a folder. A first shot in
  // the last hour before midnight would split them and remove the clash.
  b.firstShot = a.firstShot.addSecs(3600);
  makeCard(CardFamily::sonyXavc, dump, a);
  makeCard(CardFamily::sonyXavc, dump, b);
  const QString day = dayOf(a.firstShot);
  const auto targets = targetsOf(planCard(inspectCard(dump)));
  const QString folder = QStringLiteral("2-RUSHS/%1_A7V/").arg(day);
  EXPECT_EQ(targets.value(QStringLiteral("A/PRIVATE/M4ROOT/CLIP/C0001.MP4")), folder + QStringLiteral("C0001.MP4"));
  EXPECT_EQ(targets.value(QStringLiteral("B/PRIVATE/M4ROOT/CLIP/C0001.MP4")), folder + QStringLiteral("C0001-2.MP4"));
  // The number goes after the clip's stem and before the sidecar's own ending: C0001 + -2 +
  // M01.XML. The sidecar thus still begins with the name of its renamed clip.
  EXPECT_EQ(targets.value(QStringLiteral("B/PRIVATE/M4ROOT/CLIP/C0001M01.XML")),
            folder + QStringLiteral("C0001-2M01.XML"));
  // No number is needed here: the path kept below _CARTE begins with the volume's folder, so the
  // two STATUS.BIN files do not meet.
  EXPECT_EQ(targets.value(QStringLiteral("B/PRIVATE/M4ROOT/STATUS.BIN")),
            folder + QStringLiteral("_CARTE/B/PRIVATE/M4ROOT/STATUS.BIN"));

  // Cards imported one after the other, each into folders of its own on the disk.
  const QString project = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-Tournage/");
  // The planner asks about paths relative to the project, hence the closing slash on `project`.
  auto taken = [&](const QString& f) { return QFileInfo::exists(project + f); };
  for (const auto& [family, n] : {std::pair{CardFamily::canonDcim, 1}, std::pair{CardFamily::canonDcim, 2}}) {
    const IngestPlan plan = planCard(inspectCard(makeCard(family, makeTempDir()).root), {}, taken);
    EXPECT_EQ(plan.dayFolders, (QStringList{QStringLiteral("%1_R5C_C%2").arg(day).arg(n)}));
    // Only the folders are made, no file is copied. That is enough for the second card to find C1
    // taken and move on to C2; without this step both rounds would plan C1.
    for (const PlannedCopy& c : plan.copies) ASSERT_TRUE(QDir().mkpath(project + c.folder()));
    // The photo folder carries the same card number as the rush folder.
    EXPECT_EQ(targetsOf(plan).value(QStringLiteral("DCIM/100CANON/IMG_0003.JPG")),
              QStringLiteral("7-PHOTOS/BRUTES/%1_R5C_C%2/IMG_0003.JPG").arg(day).arg(n));
  }
}

TEST(PlannerOnCards, SoundSkippedFilesAndRenaming) {
  const FixtureCard card = makeCard(CardFamily::canonDcim, makeTempDir());
  // A sound recorded before the first clip: its folder holds the card's own structure.
  const QString wav = card.path(QStringLiteral("ZOOM0001.WAV"));
  ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=duration=0.2", wav}),
            0);
  // Must come after ffmpeg, which sets the file's date when it writes it, and before the
  // inspection reads that date. Ten minutes before the first clip makes the sound the earliest
  // file of the card.
  fixture_detail::setModified(wav, CardOptions{}.firstShot.addSecs(-600));
  const Inspected inspected = inspectCard(card.root);
  const QString day = dayOf(CardOptions{}.firstShot);

  CardFile first;
  for (const CardFile& f : inspected.inspection.files)
    if (f.relativePath == QLatin1String("DCIM/100CANON/MVI_0001.MP4")) first = f;
  // Marking a clip as already imported takes only its fingerprint; the clip then moves from the
  // copies to the skipped list.
  const IngestPlan plan = planCard(inspected, {FileFingerprint::of(first)});
  EXPECT_EQ(plan.skipped, QList<CardFile>{first});
  const auto targets = targetsOf(plan);
  EXPECT_FALSE(targets.contains(first.relativePath));
  EXPECT_EQ(targets.value(QStringLiteral("ZOOM0001.WAV")), QStringLiteral("2-RUSHS/%1_AUDIO/ZOOM0001.WAV").arg(day));
  EXPECT_EQ(targets.value(QStringLiteral("DCIM/100CANON/MVI_0001.THM")),
            QStringLiteral("2-RUSHS/%1_R5C/MVI_0001.THM").arg(day));  // follows its skipped clip
  // In the first test, where the card has no sound, this same file goes below the R5C folder.
  EXPECT_EQ(targets.value(QStringLiteral("DCIM/CANONMSC/M0100.CTG")),
            QStringLiteral("2-RUSHS/%1_AUDIO/_CARTE/DCIM/CANONMSC/M0100.CTG").arg(day));

  // Renamed: clips and photos numbered per folder in shooting order, the raw pair shares its number.
  const IngestPlan renamed = IngestRenamer::apply(plan, IngestRenamer::defaultPattern, inspected.infos, 1, 4, {}, {});
  const auto names = targetsOf(renamed);
  // arg() replaces both %1, so the day appears in the folder and again in the file name.
  const QString rush = QStringLiteral("2-RUSHS/%1_R5C/%1_R5C_").arg(day);
  const QString photo = QStringLiteral("7-PHOTOS/BRUTES/%1_R5C/%1_R5C_").arg(day);
  // The skipped MVI_0001 uses up no number, so the second clip becomes 0001.
  EXPECT_EQ(names.value(QStringLiteral("DCIM/100CANON/MVI_0002.MP4")), rush + QStringLiteral("0001.MP4"));
  EXPECT_EQ(names.value(QStringLiteral("DCIM/100CANON/MVI_0002.THM")), rush + QStringLiteral("0001.THM"));
  EXPECT_EQ(names.value(QStringLiteral("DCIM/100CANON/IMG_0003.JPG")), photo + QStringLiteral("0001.JPG"));
  EXPECT_EQ(names.value(QStringLiteral("DCIM/100CANON/IMG_0004.JPG")), photo + QStringLiteral("0002.JPG"));
  // Photos count apart from clips: IMG_0003 and IMG_0004 take 0001 and 0002, then both files of
  // IMG_0005 take 0003.
  EXPECT_EQ(names.value(QStringLiteral("DCIM/100CANON/IMG_0005.CR2")), photo + QStringLiteral("0003.CR2"));
  EXPECT_EQ(names.value(QStringLiteral("DCIM/100CANON/IMG_0005.JPG")), photo + QStringLiteral("0003.JPG"));
  // The sound stays in the AUDIO folder, but its new name holds the plan's camera, and its number
  // starts at 0001 in that folder.
  EXPECT_EQ(names.value(QStringLiteral("ZOOM0001.WAV")), QStringLiteral("2-RUSHS/%1_AUDIO/%1_R5C_0001.WAV").arg(day));
  EXPECT_EQ(renamed.skipped, plan.skipped);
}

TEST(PlannerOnCards, MatchingFindsTheFolderThatAlreadyHoldsTheCard) {
  CardOptions three;
  // Two clips will have a copy in the project; the third shows what happens to one that has none.
  three.clips = 3;
  const FixtureCard card = makeCard(CardFamily::sonyXavc, makeTempDir(), three);
  const Inspected inspected = inspectCard(card.root);
  // An earlier import that the user sorted by hand: two clips of the card in a folder of their own.
  const QString project = makeTempDir(QStringLiteral("work")) + QStringLiteral("/P-Tournage");
  // The folder has to exist first, since QFile::copy creates no directories.
  ASSERT_TRUE(QDir().mkpath(project + QStringLiteral("/2-RUSHS/Interviews")));
  for (const char* clip : {"C0001.MP4", "C0002.MP4"})
    ASSERT_TRUE(QFile::copy(card.path(QStringLiteral("PRIVATE/M4ROOT/CLIP/") + QLatin1String(clip)),
                            project + QStringLiteral("/2-RUSHS/Interviews/") + QLatin1String(clip)));
  const ProjectMatch::Index index = ProjectMatch::index(project);
  // Compares whole contents and ignores the size argument, which is fine for clips as small as the
  // fixtures'.
  const auto sameBytes = [](const QString& a, const QString& b, qint64) { return readFile(a) == readFile(b); };
  const ProjectMatch::Matched matched = ProjectMatch::apply(planCard(inspected), index, project, sameBytes);
  const auto targets = targetsOf(matched.plan);
  EXPECT_EQ(targets.value(QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4")),
            QStringLiteral("2-RUSHS/Interviews/C0001.MP4"));
  EXPECT_EQ(targets.value(QStringLiteral("PRIVATE/M4ROOT/CLIP/C0002.MP4")),
            QStringLiteral("2-RUSHS/Interviews/C0002.MP4"));
  // Without a copy in the project, the clip keeps its planned day folder and does not join the
  // others in Interviews.
  EXPECT_EQ(targets.value(QStringLiteral("PRIVATE/M4ROOT/CLIP/C0003.MP4")),
            QStringLiteral("2-RUSHS/%1_A7V/C0003.MP4").arg(dayOf(CardOptions{}.firstShot)));
  // Only the two copied clips count as found, each mapped to the folder that holds it.
  EXPECT_EQ(matched.found.size(), 2);
  EXPECT_EQ(matched.found.value(QStringLiteral("PRIVATE/M4ROOT/CLIP/C0001.MP4")), QStringLiteral("2-RUSHS/Interviews"));
  EXPECT_EQ(ProjectMatch::cameraFolders(index, inspected.inspection.files),
            QStringList{QStringLiteral("2-RUSHS/Interviews")});
}
