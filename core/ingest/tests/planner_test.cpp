/*
 * Checks the plan of a card import: where each card file is to be copied, what is skipped and how
 * many bytes are left to copy. Small builders make the card files in memory and call the planner
 * with fixed defaults, and the plan is compared as a map from card path to target, or as a list
 * where order matters. One test creates real folders, because there each plan depends on the
 * folders left by the plans before it.
 */
#include "core/ingest/ingest_planner.h"
#include "core/ingest/media_kind.h"
#include "tests/support/test_support.h"

#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

namespace {

// Local wall-clock time, so that day folders do not depend on the machine's time zone.
QDateTime at(int day, int hour, int minute = 0) { return QDateTime(QDate(2024, 5, day), QTime(hour, minute)); }

// The kind comes from the path alone, so the spelling of a test path decides how the file is
// treated. With the default size of 100, a plan's byte total tells how many files it copies: 900
// means nine.
CardFile cardFile(const QString& path, const QDateTime& modified, qint64 size = 100) {
  return CardFile{QStringLiteral("/card/") + path, path, size, modified, MediaKinds::kindForPath(path)};
}

ProjectName project() { return *ProjectName::existingFolder(QStringLiteral("P-Test")); }

// With the default empty taken callback the day folders carry no number; passing one, even one
// that always answers false, gives _C1, _C2 and so on.
IngestPlan planOf(const QList<CardFile>& files, const QHash<QString, MediaInfo>& infos = {},
                  const QSet<FileFingerprint>& already = {}, const IngestPlanner::FolderTaken& taken = {},
                  const QString& suffix = {}, const QString& rush = IngestPlanner::defaultRushFolder) {
  return IngestPlanner::plan(CardInspection{false, files, {}, {}, {}}, infos, project(), QStringLiteral("FX6"), already,
                             rush, IngestPlanner::defaultPhotoFolder, QStringLiteral("Léa"), taken, suffix);
}

QHash<QString, QString> targetsOf(const IngestPlan& plan) {
  QHash<QString, QString> out;
  for (const PlannedCopy& c : plan.copies) out.insert(c.source.relativePath, c.relativeTarget);
  return out;
}

struct Expect {
  const char* path;
  const char* target;
};

// The size check makes the list exhaustive: a file planned but not expected fails the test. A file
// expected but not planned reads as an empty string, which differs from its target.
void expectTargets(const IngestPlan& plan, std::initializer_list<Expect> expected) {
  const auto targets = targetsOf(plan);
  EXPECT_EQ(targets.size(), qsizetype(expected.size()));
  for (const Expect& e : expected)
    EXPECT_EQ(targets.value(QString::fromUtf8(e.path)), QString::fromUtf8(e.target)) << e.path;
}

}  // namespace

// The CR3 and the JPG of one shot share a stem and keep it, but the IMG_0001.JPG from 101CANON
// would land on the first JPG and gets -2. Card structure keeps its whole card path under _CARTE,
// so the two STATUS.BIN need no number. Its base is the FX6 folder because the clip of 10:00 is
// earlier than the sound of 11:00.
TEST(IngestPlanner, PlacesClipsSidecarsAudioPhotosAndTheCardStructure) {
  const QList<CardFile> files = {
      cardFile(QStringLiteral("A001.WAV"), at(1, 11)),
      cardFile(QStringLiteral("CLIP/C0001.MP4"), at(1, 10)),
      cardFile(QStringLiteral("CLIP/C0001M01.XML"), at(1, 10)),
      cardFile(QStringLiteral("DCIM/100CANON/IMG_0001.CR3"), at(1, 12)),
      cardFile(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"), at(1, 12)),
      cardFile(QStringLiteral("DCIM/101CANON/IMG_0001.JPG"), at(1, 13)),
      cardFile(QStringLiteral("DCIM/100CANON/THMBNL/IMG_0001.JPG"), at(1, 12)),
      cardFile(QStringLiteral("PRIVATE/M4ROOT/STATUS.BIN"), at(1, 9)),
      cardFile(QStringLiteral("STATUS.BIN"), at(1, 9)),
  };
  const IngestPlan plan = planOf(files);
  expectTargets(plan, {
                          {"A001.WAV", "2-RUSHS/2024-05-01_AUDIO/A001.WAV"},
                          {"CLIP/C0001.MP4", "2-RUSHS/2024-05-01_FX6/C0001.MP4"},
                          {"CLIP/C0001M01.XML", "2-RUSHS/2024-05-01_FX6/C0001M01.XML"},
                          {"DCIM/100CANON/IMG_0001.CR3", "7-PHOTOS/BRUTES/2024-05-01_FX6/IMG_0001.CR3"},
                          {"DCIM/100CANON/IMG_0001.JPG", "7-PHOTOS/BRUTES/2024-05-01_FX6/IMG_0001.JPG"},
                          {"DCIM/101CANON/IMG_0001.JPG", "7-PHOTOS/BRUTES/2024-05-01_FX6/IMG_0001-2.JPG"},
                          {"DCIM/100CANON/THMBNL/IMG_0001.JPG",
                           "2-RUSHS/2024-05-01_FX6/_CARTE/DCIM/100CANON/THMBNL/IMG_0001.JPG"},
                          {"PRIVATE/M4ROOT/STATUS.BIN", "2-RUSHS/2024-05-01_FX6/_CARTE/PRIVATE/M4ROOT/STATUS.BIN"},
                          {"STATUS.BIN", "2-RUSHS/2024-05-01_FX6/_CARTE/STATUS.BIN"},
                      });
  EXPECT_EQ(plan.totalBytes, 900);
  EXPECT_EQ(plan.dayFolders, (QStringList{QStringLiteral("2024-05-01_AUDIO"), QStringLiteral("2024-05-01_FX6")}));
  EXPECT_EQ(plan.camera, QStringLiteral("FX6"));
  EXPECT_TRUE(plan.skipped.isEmpty());
  // Copies keep the card's order.
  for (qsizetype i = 0; i < files.size(); ++i) EXPECT_EQ(plan.copies[i].source, files[i]);
}

// Files under _CARTE share one base folder, chosen by time and not by place in the list: the
// earliest clip or sound, else the earliest photo, else each file's own day. In the last case the
// sound of 08:00 beats the clip of 10:00, so MISC/A.BIN of 3 May lands under the AUDIO folder of 1
// May.
TEST(IngestPlanner, CardBaseFolderFollowsTheFirstClip) {
  // Only sidecars: each under its own day folder.
  expectTargets(planOf({cardFile(QStringLiteral("MISC/A.BIN"), at(1, 9)),
                        cardFile(QStringLiteral("MISC/B.BIN"), at(2, 9))}),
                {{"MISC/A.BIN", "2-RUSHS/2024-05-01_FX6/_CARTE/MISC/A.BIN"},
                 {"MISC/B.BIN", "2-RUSHS/2024-05-02_FX6/_CARTE/MISC/B.BIN"}});
  // Only photos: the earliest photo's folder.
  expectTargets(planOf({cardFile(QStringLiteral("DCIM/IMG_0002.JPG"), at(2, 9)),
                        cardFile(QStringLiteral("DCIM/IMG_0001.JPG"), at(1, 9)),
                        cardFile(QStringLiteral("MISC/A.BIN"), at(3, 9))}),
                {{"DCIM/IMG_0002.JPG", "7-PHOTOS/BRUTES/2024-05-02_FX6/IMG_0002.JPG"},
                 {"DCIM/IMG_0001.JPG", "7-PHOTOS/BRUTES/2024-05-01_FX6/IMG_0001.JPG"},
                 {"MISC/A.BIN", "7-PHOTOS/BRUTES/2024-05-01_FX6/_CARTE/MISC/A.BIN"}});
  // Audio earlier than every clip, and earlier photos do not count while there is a clip or a sound.
  expectTargets(planOf({cardFile(QStringLiteral("DCIM/IMG_0001.JPG"), at(1, 6)),
                        cardFile(QStringLiteral("CLIP/C0001.MP4"), at(1, 10)),
                        cardFile(QStringLiteral("ZOOM0001.WAV"), at(1, 8)),
                        cardFile(QStringLiteral("MISC/A.BIN"), at(3, 9))}),
                {{"DCIM/IMG_0001.JPG", "7-PHOTOS/BRUTES/2024-05-01_FX6/IMG_0001.JPG"},
                 {"CLIP/C0001.MP4", "2-RUSHS/2024-05-01_FX6/C0001.MP4"},
                 {"ZOOM0001.WAV", "2-RUSHS/2024-05-01_AUDIO/ZOOM0001.WAV"},
                 {"MISC/A.BIN", "2-RUSHS/2024-05-01_AUDIO/_CARTE/MISC/A.BIN"}});
}

TEST(IngestPlanner, ShootingDayComesFromTheProbeElseTheFileDate) {
  // The three clips have the same file date, 1 May, so only the probe can move one. An entry
  // without a capture date and no entry at all must both fall back to the file date.
  const CardFile probed = cardFile(QStringLiteral("CLIP/C0001.MP4"), at(1, 10));
  const CardFile noDate = cardFile(QStringLiteral("CLIP/C0002.MP4"), at(1, 10));
  const CardFile noEntry = cardFile(QStringLiteral("CLIP/C0003.MP4"), at(1, 10));
  MediaInfo withDate;
  withDate.captureDate = at(4, 10);
  const QHash<QString, MediaInfo> infos = {{probed.path, withDate}, {noDate.path, MediaInfo{}}};
  expectTargets(planOf({probed, noDate, noEntry}, infos), {{"CLIP/C0001.MP4", "2-RUSHS/2024-05-04_FX6/C0001.MP4"},
                                                           {"CLIP/C0002.MP4", "2-RUSHS/2024-05-01_FX6/C0002.MP4"},
                                                           {"CLIP/C0003.MP4", "2-RUSHS/2024-05-01_FX6/C0003.MP4"}});
}

// Clips with the same stem in a day folder are numbered together, whatever their extension or
// case. A sidecar takes the new stem of the clip beside it on the card and keeps the rest of its
// name: B/C0001M01.XML becomes C0001-2 plus M01.XML. In G both C0001 and C0001M fit the sidecar;
// the longer one wins, and since that clip kept its name, the sidecar does too instead of becoming
// C0001-4M01.XML.
TEST(IngestPlanner, NameClashesGetNumberedSuffixesAndSidecarsFollowTheirClip) {
  expectTargets(planOf({
                    cardFile(QStringLiteral("A/C0001.MP4"), at(1, 10)),
                    cardFile(QStringLiteral("B/C0001.MOV"), at(1, 10)),
                    cardFile(QStringLiteral("B/C0001M01.XML"), at(1, 10)),
                    cardFile(QStringLiteral("C/c0001.mp4"), at(1, 10)),
                    cardFile(QStringLiteral("D/IMG_0001.JPG"), at(1, 10)),
                    cardFile(QStringLiteral("E/img_0001.jpg"), at(1, 10)),
                    cardFile(QStringLiteral("F/C0001.MP4"), at(2, 10)),  // another day: no clash
                    cardFile(QStringLiteral("G/C0001.MP4"), at(1, 10)),
                    cardFile(QStringLiteral("G/C0001M.MP4"), at(1, 10)),
                    cardFile(QStringLiteral("G/C0001M01.XML"), at(1, 10)),
                }),
                {
                    {"A/C0001.MP4", "2-RUSHS/2024-05-01_FX6/C0001.MP4"},
                    {"B/C0001.MOV", "2-RUSHS/2024-05-01_FX6/C0001-2.MOV"},
                    {"B/C0001M01.XML", "2-RUSHS/2024-05-01_FX6/C0001-2M01.XML"},
                    {"C/c0001.mp4", "2-RUSHS/2024-05-01_FX6/c0001-3.mp4"},
                    {"D/IMG_0001.JPG", "7-PHOTOS/BRUTES/2024-05-01_FX6/IMG_0001.JPG"},
                    {"E/img_0001.jpg", "7-PHOTOS/BRUTES/2024-05-01_FX6/img_0001-2.jpg"},
                    {"F/C0001.MP4", "2-RUSHS/2024-05-02_FX6/C0001.MP4"},
                    {"G/C0001.MP4", "2-RUSHS/2024-05-01_FX6/C0001-4.MP4"},
                    {"G/C0001M.MP4", "2-RUSHS/2024-05-01_FX6/C0001M.MP4"},
                    {"G/C0001M01.XML", "2-RUSHS/2024-05-01_FX6/C0001M01.XML"},  // longest matching stem
                });
}

TEST(IngestPlanner, AlreadyImportedFilesAreSkippedButStillTakePartInNaming) {
  // Left out of the copies, this clip still holds the name C0001 for 1 May, which is why
  // B/C0001.MOV gets -2.
  const CardFile oldClip = cardFile(QStringLiteral("A/C0001.MP4"), at(1, 8));
  // Built by hand to set the kind outright. Its size of 5000 would show at once in the expected
  // total of 400, which is four copies of 100.
  const CardFile ignored{QStringLiteral("/card/x"), QStringLiteral("x.tmp"), 5000, at(1, 8), MediaKind::ignored};
  const IngestPlan plan =
      planOf({oldClip, cardFile(QStringLiteral("A/C0001.XML"), at(1, 10)),
              cardFile(QStringLiteral("B/C0001.MP4"), at(2, 10)), cardFile(QStringLiteral("B/C0001.MOV"), at(1, 10)),
              cardFile(QStringLiteral("INDEX.BIN"), at(3, 10)), ignored},
             {}, {FileFingerprint::of(oldClip)});
  expectTargets(plan, {
                          {"A/C0001.XML", "2-RUSHS/2024-05-01_FX6/C0001.XML"},
                          {"B/C0001.MP4", "2-RUSHS/2024-05-02_FX6/C0001.MP4"},
                          {"B/C0001.MOV", "2-RUSHS/2024-05-01_FX6/C0001-2.MOV"},
                          {"INDEX.BIN", "2-RUSHS/2024-05-01_FX6/_CARTE/INDEX.BIN"},
                      });
  EXPECT_EQ(plan.skipped, QList<CardFile>{oldClip});
  EXPECT_EQ(plan.totalBytes, 400);  // neither the skipped nor the ignored file counts
}

TEST(IngestPlanner, NumberedFoldersPerCard) {
  const QList<CardFile> files = {cardFile(QStringLiteral("CLIP/C0001.MP4"), at(1, 10)),
                                 cardFile(QStringLiteral("CLIP/C0002.MP4"), at(1, 11)),
                                 cardFile(QStringLiteral("A001.WAV"), at(1, 12)),
                                 cardFile(QStringLiteral("STATUS.BIN"), at(1, 9))};
  // Records each folder the planner asks about. Four files lead to two folders, the camera's and
  // the sound's, since STATUS.BIN shares the clips' folder, and each must be asked about once, not
  // once per file.
  QStringList asked;
  const IngestPlan free = planOf(
      files, {}, {},
      [&](const QString& f) {
        asked.append(f);
        return false;
      },
      QStringLiteral("-B"));
  expectTargets(free, {{"CLIP/C0001.MP4", "2-RUSHS/2024-05-01_FX6_C1-B/C0001.MP4"},
                       {"CLIP/C0002.MP4", "2-RUSHS/2024-05-01_FX6_C1-B/C0002.MP4"},
                       {"A001.WAV", "2-RUSHS/2024-05-01_AUDIO_C1-B/A001.WAV"},
                       {"STATUS.BIN", "2-RUSHS/2024-05-01_FX6_C1-B/_CARTE/STATUS.BIN"}});
  EXPECT_EQ(asked.size(), 2);  // one question per resolved folder
  EXPECT_EQ(free.dayFolders,
            (QStringList{QStringLiteral("2024-05-01_AUDIO_C1-B"), QStringLiteral("2024-05-01_FX6_C1-B")}));

  // _C1 is reported as taken, so the planner has to go on to the next number.
  const IngestPlan second = planOf(files, {}, {}, [](const QString& f) { return f.endsWith(QLatin1String("_C1")); });
  EXPECT_EQ(second.copies[0].relativeTarget, QStringLiteral("2-RUSHS/2024-05-01_FX6_C2/C0001.MP4"));

  // A suffix from outside cannot open folders of its own.
  const IngestPlan odd = planOf(
      files, {}, {}, [](const QString&) { return false; }, QStringLiteral("/../../x"));
  // Each slash of the suffix becomes a dash, so the whole of it stays inside one folder name.
  EXPECT_EQ(odd.copies[0].relativeTarget, QStringLiteral("2-RUSHS/2024-05-01_FX6_C1-..-..-x/C0001.MP4"));
}

TEST(IngestPlanner, CardsNumberTheirFoldersAcrossImportsOnADisk) {
  const QString root = vantel::test::makeTempDir();
  const QString projectDir = root + QStringLiteral("/P-Test/");
  auto taken = [&](const QString& folder) { return QFileInfo::exists(projectDir + folder); };
  QStringList landed;
  // The order in this loop matters: plan a card, create its folders, then plan the next. The
  // planner learns of used numbers only through taken, so without the mkpath all three cards would
  // get _C1.
  for (int card = 1; card <= 3; ++card) {
    const IngestPlan plan = planOf({cardFile(QStringLiteral("CLIP/C0001.MP4"), at(1, 10)),
                                    cardFile(QStringLiteral("DCIM/IMG_0001.JPG"), at(1, 10))},
                                   {}, {}, taken);
    for (const PlannedCopy& c : plan.copies) {
      ASSERT_TRUE(QDir().mkpath(projectDir + c.folder()));
      landed.append(c.relativeTarget);
    }
  }
  EXPECT_EQ(landed, (QStringList{
                        QStringLiteral("2-RUSHS/2024-05-01_FX6_C1/C0001.MP4"),
                        QStringLiteral("7-PHOTOS/BRUTES/2024-05-01_FX6_C1/IMG_0001.JPG"),
                        QStringLiteral("2-RUSHS/2024-05-01_FX6_C2/C0001.MP4"),
                        QStringLiteral("7-PHOTOS/BRUTES/2024-05-01_FX6_C2/IMG_0001.JPG"),
                        QStringLiteral("2-RUSHS/2024-05-01_FX6_C3/C0001.MP4"),
                        QStringLiteral("7-PHOTOS/BRUTES/2024-05-01_FX6_C3/IMG_0001.JPG"),
                    }));
}

// Card paths that have .. or . as a piece, or that start with a slash, are dropped: they appear in
// neither copies nor skipped.
TEST(IngestPlanner, DayFoldersUnderABaseAndUnsafeCardPaths) {
  const IngestPlan plan = planOf({cardFile(QStringLiteral("CLIP/C0001.MP4"), at(1, 10)),
                                  cardFile(QStringLiteral("../C0002.MP4"), at(1, 10)),
                                  cardFile(QStringLiteral("CLIP/./C0003.MP4"), at(1, 10)),
                                  cardFile(QStringLiteral("/etc/C0004.MP4"), at(1, 10))},
                                 {}, {}, {}, {}, QStringLiteral("1_Arrivee/2-RUSHS/{date}_{camera}"));
  expectTargets(plan, {{"CLIP/C0001.MP4", "1_Arrivee/2-RUSHS/2024-05-01_FX6/C0001.MP4"}});
  EXPECT_EQ(plan.dayFolders, QStringList{QStringLiteral("1_Arrivee")});
  EXPECT_TRUE(plan.skipped.isEmpty());
}

TEST(IngestPlanner, TwoCardFilesNeverShareATarget) {
  const QString d = QStringLiteral("2-RUSHS/2024-05-01_FX6/");
  // In the first case the third file finds -2 used by a clip that has that name on the card, and
  // goes on to -3. In the third, CLIP/C0001-2.XML is C0001 plus a rest of -2; its clip kept its
  // name, but C0001-2.XML is taken, so it becomes C0001-2-2.XML. In the fourth, Y/AB.XML adds
  // nothing to its clip's stem while X/AB.XML adds a B to A, so Y keeps the name although it comes
  // later.
  const struct {
    const char* what;
    QStringList paths;
    QStringList targets;  // in the order of the paths
  } cases[] = {
      {"a clip already named -2 on the card",
       {"A/C0001.MP4", "B/C0001-2.MP4", "B/C0001.MP4"},
       {d + "C0001.MP4", d + "C0001-2.MP4", d + "C0001-3.MP4"}},
      // A folder imported from a case-sensitive disk; exFAT would make these one file.
      {"names that differ in case only", {"X/C0002.MP4", "X/C0002.mp4"}, {d + "C0002.MP4", d + "C0002-2.mp4"}},
      {"a sidecar whose clip took -2 beside one that follows a clip named -2",
       {"A001/C0001-2.MP4", "A001/C0001-2.XML", "CLIP/C0001.MOV", "CLIP/C0001-2.XML"},
       {d + "C0001-2.MP4", d + "C0001-2.XML", d + "C0001.MOV", d + "C0001-2-2.XML"}},
      {"the sidecar that extends its clip the least keeps the name",
       {"X/A.MP4", "X/AB.XML", "Y/AB.MP4", "Y/AB.XML"},
       {d + "A.MP4", d + "AB-2.XML", d + "AB.MP4", d + "AB.XML"}},
      {"card files under _CARTE that differ in case only",
       {"C.MP4", "X/STATUS.BIN", "X/status.bin"},
       {d + "C.MP4", d + "_CARTE/X/STATUS.BIN", d + "_CARTE/X/status-2.bin"}},
  };
  for (const auto& c : cases) {
    QList<CardFile> files;
    for (const QString& p : c.paths) files.append(cardFile(p, at(1, 10)));
    const IngestPlan plan = planOf(files);
    QStringList targets;
    for (const PlannedCopy& copy : plan.copies) targets.append(copy.relativeTarget);
    EXPECT_EQ(targets, c.targets) << c.what;
  }
}

TEST(IngestPlanner, LongTypedNamesAreCutToAFolderNameAtAWholeCharacter) {
  // The limit is 255 bytes of UTF-8 for one folder name, and É takes two. The date and its
  // underscore take 11, so 121 É make 253 and the emoji no longer fits; the X after it goes too.
  const QString e = QStringLiteral("É");
  const QString smile = QStringLiteral("😀");  // four bytes, across the limit
  // 11 bytes of date and 243 of A make 254. The underscore would still fit as the 255th, but with
  // the emoji gone it would end the name, so it is dropped as well.
  const QString a = QString(243, u'A');
  const struct {
    const char* what;
    QString rush;
    // A slash in the camera name opens a further folder, a piece of .. is dropped, and each
    // remaining piece has the limit to itself: the 283 W are cut to 255 whatever stands before
    // them.
    QString camera;
    QString operatorName;
    // Room for the number and suffix is set aside before the cut: _C1-B takes 5 bytes, which
    // leaves 239 after the date, so 119 É fit and the name has 254.
    QString suffix;  // with it, each card its own numbered folder
    QString folder;
  } cases[] = {
      {"an emoji at the cut",
       IngestPlanner::defaultRushFolder,
       e.repeated(121) + smile + u'X',
       {},
       {},
       "2-RUSHS/2024-05-01_" + e.repeated(121)},
      {"the number and suffix kept whole",
       IngestPlanner::defaultRushFolder,
       e.repeated(121) + smile,
       {},
       "-B",
       "2-RUSHS/2024-05-01_" + e.repeated(119) + "_C1-B"},
      {"no underscore left at the cut",
       IngestPlanner::defaultRushFolder,
       a + u'_' + smile,
       {},
       {},
       "2-RUSHS/2024-05-01_" + a},
      {"a long operator name",
       QStringLiteral("2-RUSHS/{date}_{camera}_{cadreur}"),
       QStringLiteral("FX6"),
       e.repeated(200),
       {},
       "2-RUSHS/2024-05-01_FX6_" + e.repeated(120)},
      {"dots stay harmless",
       IngestPlanner::defaultRushFolder,
       QStringLiteral("=HYP(1)/../") + QString(283, u'W'),
       {},
       {},
       "2-RUSHS/2024-05-01_=HYP(1)/" + QString(255, u'W')},
  };
  for (const auto& c : cases) {
    // Two cards of one camera: the same folder for both.
    for (const char* clip : {"CLIP/C0001.MP4", "CLIP/C0777.MP4"}) {
      // The callback is what switches numbering on, so a case with a suffix gets one that calls
      // every folder free and thus lands on _C1.
      const IngestPlanner::FolderTaken taken =
          c.suffix.isEmpty() ? IngestPlanner::FolderTaken() : [](const QString&) { return false; };
      const IngestPlan plan =
          IngestPlanner::plan(CardInspection{false, {cardFile(QString::fromUtf8(clip), at(1, 10))}, {}, {}, {}}, {},
                              project(), c.camera, {}, c.rush, IngestPlanner::defaultPhotoFolder, c.operatorName, taken,
                              c.suffix);
      ASSERT_EQ(plan.copies.size(), 1) << c.what;
      const QString folder = plan.copies[0].folder();
      EXPECT_EQ(folder, c.folder) << c.what;
      // Measured in bytes, not characters, and for each level of the path on its own.
      for (const QString& name : folder.split(u'/')) EXPECT_LE(name.toUtf8().size(), 255) << c.what;
    }
  }
}
