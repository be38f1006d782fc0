/*
 * Builds small import plans in memory, passes them through IngestRenamer::apply and compares the
 * relative targets that come back. The helpers fix the day, camera and project, so an expected
 * name such as 2026-07-10_R5C_0001.MP4 can be written out by hand. Results come back in the order
 * of the plan's copies, whatever order the numbers were given in, so the expected lists line up
 * with the input lists. Files already at the destination are simulated by a callback that returns
 * a size or nothing; the last test alone reads sizes from a real folder.
 */
#include "core/ingest/ingest_renamer.h"
#include "core/ingest/media_kind.h"

#include "core/ingest/tests/string_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The day is fixed to 2026-07-10, which is where the date in nearly all expected names comes from.
// Without a time zone argument QDateTime uses local time, so the date stays the same on a machine
// in any zone.
QDateTime at(int hour, int minute = 0) { return QDateTime(QDate(2026, 7, 10), QTime(hour, minute)); }

// The default size of 100 matters in the collision tests: a destination file reported with 100
// bytes counts as the same file, one of 1 or 5 bytes as a different one. The path is the place on
// the card, the target the place planned before renaming, and the two may carry different names.
PlannedCopy copy(const QString& path, const QString& target, const QDateTime& modified, qint64 size = 100) {
  return PlannedCopy{CardFile{QStringLiteral("/card/") + path, path, size, modified, MediaKinds::kindForPath(path)},
                     target};
}

// existingFolder returns an optional that is dereferenced unchecked, so a project name given here
// has to be one it accepts. "P-Festival" later shows up as "Festival" where a pattern uses
// {projet}.
IngestPlan planOf(const QList<PlannedCopy>& copies, const char* project = "P-Festival") {
  return IngestPlan{*ProjectName::existingFolder(QString::fromUtf8(project)),
                    QStringLiteral("R5C"),
                    copies,
                    {},
                    IngestPlan::sumOfSizes(copies),
                    {QStringLiteral("2026-07-10_R5C")}};
}

// Keeps the order of the copies, so position i in an expected list belongs to copy i of the plan,
// even when that copy was numbered last.
QStringList targets(const IngestPlan& p) {
  QStringList out;
  for (const PlannedCopy& c : p.copies) out.append(c.relativeTarget);
  return out;
}

// Puts the rarely used arguments of apply last and gives them defaults: start at 1, four digits,
// an empty ExistingSize meaning that no destination is looked at, and no probed media info. Tests
// then name just what they vary.
IngestPlan rename(const IngestPlan& plan, const QString& pattern, int start = 1, int digits = 4,
                  const IngestRenamer::ExistingSize& existing = {}, QList<int>* skipped = nullptr,
                  const QHash<QString, MediaInfo>& infos = {}) {
  return IngestRenamer::apply(
      plan, pattern, infos, start, digits,
      [&](int n) {
        // Collects the numbers passed over because a different file holds the name at the
        // destination. Most tests don't ask for them, hence the null check.
        if (skipped) skipped->append(n);
      },
      existing);
}

// Ends with a slash so that a file name can be appended directly. It holds no sub-project folder
// before 2-RUSHS, so {sous-projet} gives "Général" for files planned here.
const QString D = QStringLiteral("2-RUSHS/2026-07-10_R5C/");

}  // namespace

// Numbers follow the capture time inside each target folder, not the list order. A000 and A001
// share 10:00 and are split by path into 0001 and 0002, A002 at 11:00 gets 0003, and A003 gets
// 0004. B001.MOV lies in another folder, so its count starts again at 0001.
TEST(IngestRenamer, NumbersPerFolderInShootingOrder) {
  const PlannedCopy late = copy(QStringLiteral("CLIP/A003.MP4"), D + QStringLiteral("A003.MP4"), at(9));
  MediaInfo probed;
  probed.captureDate = at(12);  // the probe's date wins over the file date
  const IngestPlan plan = planOf({
      late,
      copy(QStringLiteral("CLIP/A002.MP4"), D + QStringLiteral("A002.MP4"), at(11)),
      copy(QStringLiteral("CLIP/A001.MP4"), D + QStringLiteral("A001.MP4"), at(10)),
      copy(QStringLiteral("CLIP/A000.MP4"), D + QStringLiteral("A000.MP4"), at(10)),  // same date: path order
      copy(QStringLiteral("CLIP/B001.MOV"), QStringLiteral("2-RUSHS/2026-07-11_R5C/B001.MOV"), at(8)),
  });
  // The media info is looked up by the source path. Without this entry A003 would be sorted by its
  // file date of 9:00 and take 0001 instead of 0004.
  const IngestPlan renamed =
      rename(plan, IngestRenamer::defaultPattern, 1, 4, {}, nullptr, {{late.source.path, probed}});
  EXPECT_EQ(targets(renamed), (QStringList{
                                  D + QStringLiteral("2026-07-10_R5C_0004.MP4"),
                                  D + QStringLiteral("2026-07-10_R5C_0003.MP4"),
                                  D + QStringLiteral("2026-07-10_R5C_0002.MP4"),
                                  D + QStringLiteral("2026-07-10_R5C_0001.MP4"),
                                  QStringLiteral("2-RUSHS/2026-07-11_R5C/2026-07-10_R5C_0001.MOV"),
                              }));
  // Renaming changes targets only: the byte total, the day folders and the skipped list have to
  // come through as they were.
  EXPECT_EQ(renamed.totalBytes, plan.totalBytes);
  EXPECT_EQ(renamed.dayFolders, plan.dayFolders);
  EXPECT_EQ(renamed.skipped, plan.skipped);
}

// Files with the same card folder and base name, such as a raw photo and its JPG, are one shot and
// share one number. A sidecar takes the new name of the clip whose base name begins its own and
// keeps the rest as its tail: C0001M01.XML beside C0001.MP4 becomes ..._0007M01.XML.
TEST(IngestRenamer, TwinsShareANameAndSidecarsFollowTheirClip) {
  const QString P = QStringLiteral("7-PHOTOS/BRUTES/2026-07-10_R5C/");
  const IngestPlan plan = planOf({
      copy(QStringLiteral("DCIM/IMG_0001.cr3"), P + QStringLiteral("IMG_0001.cr3"), at(10)),
      copy(QStringLiteral("DCIM/IMG_0001.JPG"), P + QStringLiteral("IMG_0001.JPG"), at(10)),
      copy(QStringLiteral("DCIM/IMG_0002.JPG"), P + QStringLiteral("IMG_0002.JPG"), at(11)),
      copy(QStringLiteral("CLIP/C0001.MP4"), D + QStringLiteral("C0001.MP4"), at(12)),
      copy(QStringLiteral("CLIP/C0001M01.XML"), D + QStringLiteral("C0001M01.XML"), at(12)),
      copy(QStringLiteral("CLIP/OTHER.XML"), D + QStringLiteral("OTHER.XML"), at(12)),
      copy(QStringLiteral("PRIVATE/STATUS.BIN"), D + QStringLiteral("_CARTE/PRIVATE/STATUS.BIN"), at(12)),
  });
  // Starting at 7, the photo folder uses 0007 for the twins and 0008 for the next shot, and the
  // clip folder starts at 0007 again. OTHER.XML has no clip to follow and STATUS.BIN lies under
  // _CARTE, so both keep their targets.
  EXPECT_EQ(targets(rename(plan, IngestRenamer::defaultPattern, 7)),
            (QStringList{
                P + QStringLiteral("2026-07-10_R5C_0007.cr3"),
                P + QStringLiteral("2026-07-10_R5C_0007.JPG"),
                P + QStringLiteral("2026-07-10_R5C_0008.JPG"),
                D + QStringLiteral("2026-07-10_R5C_0007.MP4"),
                D + QStringLiteral("2026-07-10_R5C_0007M01.XML"),
                D + QStringLiteral("OTHER.XML"),
                D + QStringLiteral("_CARTE/PRIVATE/STATUS.BIN"),
            }));

  // A twin whose name is held by another file of another size at the destination gets a number of its own.
  const IngestPlan pair =
      planOf({copy(QStringLiteral("DCIM/IMG_0001.CR3"), P + QStringLiteral("IMG_0001.CR3"), at(10)),
              copy(QStringLiteral("DCIM/IMG_0001.JPG"), P + QStringLiteral("IMG_0001.JPG"), at(10))});
  // Only the JPG name is held, with 1 byte against the copy's 100. The CR3 comes first and gets
  // 0007; the JPG can't share that number and moves on to 0008.
  const QString held = P + QStringLiteral("2026-07-10_R5C_0007.JPG");
  QList<int> skipped;
  EXPECT_EQ(targets(rename(
                pair, IngestRenamer::defaultPattern, 7, 4,
                [&](const QString& t) { return t == held ? std::optional<qint64>(1) : std::nullopt; }, &skipped)),
            (QStringList{P + QStringLiteral("2026-07-10_R5C_0007.CR3"),
                         P + QStringLiteral("2026-07-10_R5C_0008.JPG")}));
  EXPECT_TRUE(skipped.isEmpty());  // the twin was not numbered when it met the other file

  // A twin whose candidate was given earlier in this run (same name, other case) is numbered too.
  const IngestPlan clash = planOf({
      copy(QStringLiteral("A/IMG_1.JPG"), P + QStringLiteral("IMG_1.JPG"), at(10)),
      copy(QStringLiteral("B/X.jpg"), P + QStringLiteral("X.jpg"), at(11)),
      copy(QStringLiteral("A/IMG_1.jpg"), P + QStringLiteral("IMG_1-b.jpg"), at(12)),
  });
  // With no number in the pattern, the first name stays bare and later ones get a suffix. X.jpg
  // would differ from 2026-07-10.JPG by case alone, which counts as a clash, so it gets _2. The
  // twin IMG_1.jpg meets the same clash and gets _3. On a disk that ignores case these names would
  // otherwise be one file.
  EXPECT_EQ(targets(rename(clash, QStringLiteral("{date}"))),
            (QStringList{P + QStringLiteral("2026-07-10.JPG"), P + QStringLiteral("2026-07-10_2.jpg"),
                         P + QStringLiteral("2026-07-10_3.jpg")}));

  // Two clips' names begin a sidecar's: it follows the longer one, also when the shorter one is shot first.
  const IngestPlan nested = planOf({
      copy(QStringLiteral("CLIP/C0001M01.XML"), D + QStringLiteral("C0001M01.XML"), at(12)),
      copy(QStringLiteral("CLIP/C0001.MP4"), D + QStringLiteral("C0001.MP4"), at(10)),
      copy(QStringLiteral("CLIP/C0001M.MP4"), D + QStringLiteral("C0001M.MP4"), at(11)),
  });
  // C0001 is shot first and gets 0001, C0001M gets 0002. The sidecar C0001M01.XML matches both but
  // follows C0001M, which leaves the tail "01.XML" and gives 0002 + 01.XML, hence 000201.XML.
  EXPECT_EQ(targets(rename(nested, IngestRenamer::defaultPattern)),
            (QStringList{D + QStringLiteral("2026-07-10_R5C_000201.XML"), D + QStringLiteral("2026-07-10_R5C_0001.MP4"),
                         D + QStringLiteral("2026-07-10_R5C_0002.MP4")}));
}

TEST(IngestRenamer, ExistingFilesAtTheDestination) {
  // A second card into a folder that already holds _0001 to _0003 of other sizes.
  QStringList asked;
  // Stands in for the disk and records each question, so the test can check how many lookups were
  // made as well as the result.
  auto existing = [&](const QString& t) -> std::optional<qint64> {
    asked.append(t);
    for (const char* n : {"0001", "0002", "0003"})
      if (t == D + QStringLiteral("2026-07-10_R5C_%1.MP4").arg(QLatin1String(n))) return 5;
    // The size equals the copy's default of 100, so the name is given out although it exists. This
    // lets a repeated import land on the files it already copied instead of making second ones.
    if (t == D + QStringLiteral("2026-07-10_R5C_0006.MP4")) return 100;  // same size: the copy meets it
    return std::nullopt;
  };
  QList<int> skipped;
  const IngestPlan plan = planOf({copy(QStringLiteral("C/A.MP4"), D + QStringLiteral("A.MP4"), at(10)),
                                  copy(QStringLiteral("C/B.MP4"), D + QStringLiteral("B.MP4"), at(11)),
                                  copy(QStringLiteral("C/C.MP4"), D + QStringLiteral("C.MP4"), at(12))});
  EXPECT_EQ(targets(rename(plan, IngestRenamer::defaultPattern, 1, 4, existing, &skipped)),
            (QStringList{D + QStringLiteral("2026-07-10_R5C_0004.MP4"), D + QStringLiteral("2026-07-10_R5C_0005.MP4"),
                         D + QStringLiteral("2026-07-10_R5C_0006.MP4")}));
  // Each number held by a different file is reported once and in order. 6 is absent, since the
  // file there has the same size and its number was used.
  EXPECT_EQ(skipped, (QList<int>{1, 2, 3}));
  // The first clip asks for 0001 to 0004, the second for 0005 and the third for 0006, which makes
  // six lookups.
  EXPECT_EQ(asked.size(), 6);  // the second clip tries 0005 directly
}

// Goes through the limits of the pattern and number settings. Digits are held between 1 and 6, a
// start below 0 becomes 0, and a number wider than the padding is written in full, as 12345 is
// with four digits. A blank pattern keeps the card's names, and "/" and ":" become "-" so that a
// pattern can't add a folder level.
TEST(IngestRenamer, PatternsDigitsAndStart) {
  const IngestPlan three = planOf({copy(QStringLiteral("C/A001.MP4"), D + QStringLiteral("A001.MP4"), at(10)),
                                   copy(QStringLiteral("C/A002.MP4"), D + QStringLiteral("A002.MP4"), at(11)),
                                   copy(QStringLiteral("C/A003.MP4"), D + QStringLiteral("A003.MP4"), at(12))});
  const IngestPlan sub =
      planOf({copy(QStringLiteral("C/A001.MP4"), QStringLiteral("Jour 1/Aftermovie/2-RUSHS/d/A001.MP4"), at(10))});
  const IngestPlan root = planOf({copy(QStringLiteral("C/A001.MP4"), QStringLiteral("A001.MP4"), at(10))});
  // A null lastTarget marks a plan with a single clip, where the first target is also the last.
  // Patterns without a number expect _3 on the third clip, because the second has taken _2.
  const struct {
    const IngestPlan* plan;
    const char* pattern;
    int start;
    int digits;
    const char* firstTarget;
    const char* lastTarget;
  } cases[] = {
      {&three, "{date}_{camera}", 1, 4, "2026-07-10_R5C.MP4", "2026-07-10_R5C_3.MP4"},
      {&three, "{num}", 1, 0, "1.MP4", "3.MP4"},
      {&three, "{n}", 1, 9, "000001.MP4", "000003.MP4"},
      {&three, "{numéro}", 12345, 4, "12345.MP4", "12347.MP4"},
      {&three, "{num}", -5, 2, "00.MP4", "02.MP4"},
      {&three, "{projet}-{nom}", 1, 4, "Festival-A001.MP4", "Festival-A003.MP4"},
      {&three, "  ", 1, 4, "A001.MP4", "A003.MP4"},
      {&three, "{sous-projet}_{num}", 1, 3, "Général_001.MP4", "Général_003.MP4"},
      {&sub, "{sousprojet}_{num}", 1, 3, "Jour 1/Aftermovie/2-RUSHS/d/Aftermovie_001.MP4", nullptr},
      {&root, "{sous-projet}_{n}", 1, 1, "Général_1.MP4", nullptr},
      // Names built from outside never make a folder of their own.
      {&three, "{camera}/../{num}", 1, 1, "R5C-..-1.MP4", "R5C-..-3.MP4"},
      {&three, "a:b {caméra}", 1, 1, "a-b R5C.MP4", "a-b R5C_3.MP4"},
  };
  for (const auto& c : cases) {
    const QStringList t = targets(rename(*c.plan, QString::fromUtf8(c.pattern), c.start, c.digits));
    // Compares addresses, not contents: the rows built on three leave out the folder D to stay
    // short, while the rows for sub and root spell out their whole target.
    const QString prefix = c.plan == &three ? D : QString();
    EXPECT_EQ(t.first(), prefix + QString::fromUtf8(c.firstTarget)) << c.pattern;
    if (c.lastTarget) {
      EXPECT_EQ(t.last(), prefix + QString::fromUtf8(c.lastTarget)) << c.pattern;
    }
  }

  // A camera label with "/" or ":" and a name that would be "..".
  IngestPlan odd = three;
  // The camera label gets the same cleaning as the typed pattern, so its slash can't split the
  // target into folders.
  odd.camera = QStringLiteral("A/B:C");
  EXPECT_EQ(targets(rename(odd, QStringLiteral("{camera}_{num}"))).first(), D + QStringLiteral("A-B-C_0001.MP4"));
  const IngestPlan bare = planOf({copy(QStringLiteral("C/NOEXT"), D + QStringLiteral("NOEXT"), at(10))});
  // A result made of dots alone is no usable file name, so the clip keeps its card name. NOEXT
  // also covers a file with no extension to add.
  EXPECT_EQ(targets(rename(bare, QStringLiteral(".."))).first(), D + QStringLiteral("NOEXT"));

  EXPECT_TRUE(IngestRenamer::hasNumber(QStringLiteral("{n}x")));
  EXPECT_FALSE(IngestRenamer::hasNumber(QStringLiteral("{date}_{nom}")));
  EXPECT_EQ(IngestRenamer::presets().size(), 4);
  // Pins the position of {nom} in the token list; a token inserted before it makes this fail.
  EXPECT_EQ(IngestRenamer::tokens().at(5).token, QStringLiteral("{nom}"));
}

// In the first row both sidecars lead to R5C_2.XML: C_2.XML as R5C plus "_2.XML", D.XML as R5C_2
// plus ".XML". D.XML adds the shorter tail and keeps the name, the other gets -2. In the second
// row X/C0001.XML has no clip in its own card folder and stays put, so the sidecar from Y has to
// give way.
TEST(IngestRenamer, FilesThatFollowOrKeepTheirTargetNeverMeetAnother) {
  const struct {
    const char* what;
    const char* pattern;
    QList<PlannedCopy> copies;
    QStringList targets;
  } cases[] = {
      {"two sidecars would follow their clips to one name: the one that extends its clip the least keeps it",
       "{camera}",
       {copy(QStringLiteral("A/C.MP4"), D + QStringLiteral("C.MP4"), at(10)),
        copy(QStringLiteral("A/C_2.XML"), D + QStringLiteral("C_2.XML"), at(10)),
        copy(QStringLiteral("B/D.MP4"), D + QStringLiteral("D.MP4"), at(11)),
        copy(QStringLiteral("B/D.XML"), D + QStringLiteral("D.XML"), at(11))},
       {D + "R5C.MP4", D + "R5C_2-2.XML", D + "R5C_2.MP4", D + "R5C_2.XML"}},
      // The clip of X/C0001.XML was imported earlier: the sidecar keeps the place it was planned to.
      {"a sidecar that keeps its planned target",
       "{nom}",
       {copy(QStringLiteral("X/C0001.XML"), D + QStringLiteral("C0001.XML"), at(10)),
        copy(QStringLiteral("Y/C0001.MP4"), D + QStringLiteral("C0001-2.MP4"), at(10)),
        copy(QStringLiteral("Y/C0001.XML"), D + QStringLiteral("C0001-2.XML"), at(10))},
       {D + "C0001.XML", D + "C0001.MP4", D + "C0001-2.XML"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(targets(rename(planOf(c.copies), QString::fromUtf8(c.pattern))), c.targets) << c.what;
}

// A clip's stem may take 235 bytes here, which leaves 20 of the 255 for an extension or a
// sidecar's tail. The cut falls on the inserted words and never on the number, since losing that
// would give all clips one name.
TEST(IngestRenamer, TypedWordsTooLongForAFileNameAreCutAndTheNumberStays) {
  // The date part takes 11 bytes, the label's start 11, the W run 206 and the number 5, together
  // 233. The emoji needs 4 bytes and only 2 remain, so it has to go as a whole and not be split in
  // the middle of a character.
  const QString camera = QStringLiteral("=HYP(1)-..-") + QString(206, u'W') + QStringLiteral("😀") + QString(90, u'W');
  // Each ü takes two bytes in UTF-8. With project and sub-project both too long, each keeps 57
  // letters: 114 + 1 + 114 + 5 = 234 bytes, and one more letter on either side would pass 235.
  const QString sub = QStringLiteral("ü").repeated(125) + QStringLiteral("/2-RUSHS/d/");
  const struct {
    const char* what;
    QString project;
    QString camera;
    QString folder;
    const char* pattern;
    QString stem;  // of the first clip, which its sidecar follows; the second clip takes 0002
  } cases[] = {
      {"a camera with an emoji at the cut", QStringLiteral("P-Festival"), camera, D, "{date}_{camera}_{num}",
       QStringLiteral("2026-07-10_=HYP(1)-..-") + QString(206, u'W') + QStringLiteral("_0001")},
      {"a project and a sub-project cut alike", QStringLiteral("P-") + QStringLiteral("é").repeated(124),
       QStringLiteral("R5C"), sub, "{projet}_{sous-projet}_{num}",
       QStringLiteral("é").repeated(57) + u'_' + QStringLiteral("ü").repeated(57) + QStringLiteral("_0001")},
  };
  for (const auto& c : cases) {
    const QList<PlannedCopy> copies = {
        copy(QStringLiteral("CLIP/C0001.MP4"), c.folder + QStringLiteral("C0001.MP4"), at(10)),
        copy(QStringLiteral("CLIP/C0001M01.XML"), c.folder + QStringLiteral("C0001M01.XML"), at(10)),
        copy(QStringLiteral("CLIP/C0002.MP4"), c.folder + QStringLiteral("C0002.MP4"), at(11)),
    };
    // Built directly because planOf fixes the camera to R5C. The byte total of 0 has no bearing on
    // the names compared here.
    const IngestPlan plan{*ProjectName::existingFolder(c.project), c.camera, copies, {}, 0, {}};
    // Swaps the final 1 of _0001 for a 2: the second clip has to be cut at the same place and
    // differ by its number alone.
    const QString second = c.stem.chopped(1) + u'2';
    const QStringList renamed = targets(rename(plan, QString::fromUtf8(c.pattern)));
    EXPECT_EQ(renamed,
              (QStringList{c.folder + c.stem + QStringLiteral(".MP4"), c.folder + c.stem + QStringLiteral("M01.XML"),
                           c.folder + second + QStringLiteral(".MP4")}))
        << c.what;
    // Measures the last path part in UTF-8 bytes, as common Linux file systems do for their limit
    // of 255. Counting characters would let accented names through that are too long.
    for (const QString& target : renamed) EXPECT_LE(target.section(u'/', -1).toUtf8().size(), 255) << c.what;
  }
}

// A sidecar follows its clip's cut name with its own tail: a tail longer than the room kept for a Sony XML must cut
// the clip's name further, or the sidecar's name is too long for the disk and it is never copied.
TEST(IngestRenamer, ASidecarWithALongTailStillFitsBesideItsClipsCutName) {
  // Long enough to be cut in each row, so the number of W left shows exactly how much room the
  // tail was given.
  const QString camera = QString(300, u'W');
  // Around the W run the stem has 16 fixed bytes, 11 for the date and 5 for the number. M01.XML
  // fits in the usual 20 bytes, so 219 W stay. The English tail takes 25 bytes: 16 + 214 + 25 =
  // 255. The accented one has 25 letters but 28 bytes, so 211 W stay.
  const struct {
    const char* what;
    QString tail;     // of the sidecar's card name after "C0001"
    qsizetype stemW;  // how many W of the camera the clip's new name keeps
  } cases[] = {
      {"a Sony XML, within the usual room", QStringLiteral("M01.XML"), 219},
      {"a long English tail", QStringLiteral("_camera_metadata_full.XML"), 214},
      {"a long tail of two-byte letters", QStringLiteral("_métadonnées_étendues.xml"), 211},
  };
  for (const auto& c : cases) {
    const QList<PlannedCopy> copies = {
        copy(QStringLiteral("CLIP/C0001.MP4"), D + QStringLiteral("C0001.MP4"), at(10)),
        copy(QStringLiteral("CLIP/C0001") + c.tail, D + QStringLiteral("C0001") + c.tail, at(10)),
    };
    const IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Festival")), camera, copies, {}, 0, {}};
    const QStringList renamed = targets(rename(plan, QStringLiteral("{date}_{camera}_{num}")));
    const QString stem = QStringLiteral("2026-07-10_") + QString(c.stemW, u'W') + QStringLiteral("_0001");
    // The clip is shortened together with its sidecar. Cutting the sidecar alone would leave two
    // different stems, and the pair would no longer be recognisable by name.
    EXPECT_EQ(renamed, (QStringList{D + stem + QStringLiteral(".MP4"), D + stem + c.tail})) << c.what;
    for (const QString& target : renamed) EXPECT_LE(target.section(u'/', -1).toUtf8().size(), 255) << c.what;
  }
}

TEST(IngestRenamer, TokensFilledInTheirOrderOverDaysAndSubProjects) {
  // Values are put in one token after the other: a value that reads as a later token is filled in, an earlier one
  // stays as it is.
  const IngestPlan three = planOf({copy(QStringLiteral("C/A001.MP4"), D + QStringLiteral("A001.MP4"), at(10)),
                                   copy(QStringLiteral("C/A002.MP4"), D + QStringLiteral("A002.MP4"), at(11)),
                                   copy(QStringLiteral("C/A003.MP4"), D + QStringLiteral("A003.MP4"), at(12))});
  // With the camera "n", the pattern {{camera}} first turns into {n} and then into the number.
  // With the camera "{date}" the date step has already passed, so the braces stay in the name, and
  // with no number in the pattern the third clip gets _3.
  const struct {
    const char* camera;
    const char* pattern;
    const char* firstTarget;
    const char* lastTarget;
  } cases[] = {
      {"n", "{{camera}}", "0001.MP4", "0003.MP4"},
      {"{date}", "{camera}", "{date}.MP4", "{date}_3.MP4"},
      {"{nom}", "{camera}_{num}", "A001_0001.MP4", "A003_0003.MP4"},
      {"{num}", "{caméra}-{n}", "0001-0001.MP4", "0003-0003.MP4"},
  };
  for (const auto& c : cases) {
    IngestPlan plan = three;
    plan.camera = QString::fromUtf8(c.camera);
    const QStringList t = targets(rename(plan, QString::fromUtf8(c.pattern)));
    EXPECT_EQ(t.first(), D + QString::fromUtf8(c.firstTarget)) << c.pattern;
    EXPECT_EQ(t.last(), D + QString::fromUtf8(c.lastTarget)) << c.pattern;
  }

  // Files of two days and two sub-projects in one plan, around midnight.
  const QString A = QStringLiteral("Jour 1/Aftermovie/2-RUSHS/d/");
  const QString T = QStringLiteral("Jour 2/Teaser/2-RUSHS/d/");
  const QDateTime lastMinute = at(23, 59);
  // Two minutes after lastMinute but on the next day, so {date} has to change between the two
  // clips of the Aftermovie folder.
  const QDateTime nextDay(QDate(2026, 7, 11), QTime(0, 1));
  const IngestPlan mixed = planOf({copy(QStringLiteral("C/A001.MP4"), A + QStringLiteral("A001.MP4"), lastMinute),
                                   copy(QStringLiteral("C/A002.MP4"), T + QStringLiteral("A002.MP4"), lastMinute),
                                   copy(QStringLiteral("C/A003.MP4"), A + QStringLiteral("A003.MP4"), nextDay),
                                   copy(QStringLiteral("C/A004.MP4"), D + QStringLiteral("A004.MP4"), nextDay)});
  // The count belongs to the folder, not to the day: Aftermovie goes from 0001 to 0002 across
  // midnight, while Teaser and the main folder each begin at 0001.
  EXPECT_EQ(targets(rename(mixed, QStringLiteral("{sous-projet}_{date}_{num}"))),
            (QStringList{A + QStringLiteral("Aftermovie_2026-07-10_0001.MP4"),
                         T + QStringLiteral("Teaser_2026-07-10_0001.MP4"),
                         A + QStringLiteral("Aftermovie_2026-07-11_0002.MP4"),
                         D + QStringLiteral("Général_2026-07-11_0001.MP4")}));
}

TEST(IngestRenamer, SizesUnderTheWorkProjectLookAtEachFolder) {
  QTemporaryDir work;
  // QFile doesn't create missing folders, so the day folder has to exist before the file in it is
  // opened for writing.
  ASSERT_TRUE(QDir().mkpath(work.filePath(D)));
  QFile taken(work.filePath(D + QStringLiteral("2026-07-10_R5C_0001.MP4")));
  ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
  taken.write("12345");
  // Closing flushes the five bytes to disk; a size read before that could still be 0.
  taken.close();
  const QString E = QStringLiteral("2-RUSHS/2026-07-11_R5C/");
  const IngestPlan plan = planOf({copy(QStringLiteral("C/A.MP4"), D + QStringLiteral("A.MP4"), at(10)),
                                  copy(QStringLiteral("C/B.MP4"), E + QStringLiteral("B.MP4"), at(11))});
  QList<int> skipped;
  // Gives a lookup that takes targets relative to the work folder, the same form the plan uses.
  // Only the first folder holds a 0001, so only the clip in D moves on to 0002.
  const IngestRenamer::ExistingSize sizes = IngestRenamer::sizesUnder(work.path());
  EXPECT_EQ(targets(rename(plan, IngestRenamer::defaultPattern, 1, 4, sizes, &skipped)),
            (QStringList{D + QStringLiteral("2026-07-10_R5C_0002.MP4"),
                         E + QStringLiteral("2026-07-10_R5C_0001.MP4")}));
  EXPECT_EQ(skipped, QList<int>{1});
  EXPECT_EQ(sizes(D + QStringLiteral("2026-07-10_R5C_0001.MP4")), std::optional<qint64>(5));
  // The folder E was never created on disk, and a missing folder reads as a free name, not as an
  // error.
  EXPECT_EQ(sizes(E + QStringLiteral("2026-07-10_R5C_0001.MP4")), std::nullopt);
}
