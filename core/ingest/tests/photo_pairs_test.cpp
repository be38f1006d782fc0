/*
 * Checks how files of one photo shot are matched by name, counted as one shot, and left out of
 * what must be saved when ignored. The tests describe a card as a list of relative paths, which
 * card turns into file records in memory, so no file is opened. The keys that twins returns are
 * the same relative paths that mustBeSaved takes as its ignored set, and the last test joins the
 * two.
 */
#include "core/ingest/photo_pairs.h"

#include <gtest/gtest.h>

#include <QFileInfo>

// GoogleTest finds this printer through the argument's own namespace, the global one for QString;
// inside the unnamed namespace below it would not be found.
static void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

QList<CardFile> card(const QStringList& paths) {
  QList<CardFile> files;
  // Sizes count up from 1000 while the time is the same for all, so a fingerprint built from the
  // wrong file shows.
  qint64 size = 1000;
  for (const QString& p : paths)
    files.append(CardFile{"/media/CARD/" + p, p, size++, QDateTime(QDate(2024, 5, 1), QTime(10, 0), QTimeZone::utc()),
                          MediaKinds::kindForPath(p)});
  return files;
}

QStringList numbered(const QString& pattern, int count) {
  QStringList out;
  // Pads to four digits with zeros, counting from 1: "IMG_%1.CR3" begins with "IMG_0001.CR3".
  for (int i = 1; i <= count; ++i) out << pattern.arg(i, 4, 10, QLatin1Char('0'));
  return out;
}

}  // namespace

TEST(PhotoPairs, TwinsPairByNameAcrossCaseWithinOneFolder) {
  const QString raw = "DCIM/100CANON/IMG_0001.CR3";
  using Map = QHash<QString, QString>;
  // The key is the companion image and the value its raw file.
  EXPECT_EQ(PhotoPairs::twins(card({raw, "DCIM/100CANON/IMG_0001.JPG"})), (Map{{"DCIM/100CANON/IMG_0001.JPG", raw}}));
  EXPECT_EQ(PhotoPairs::twins(card({"DCIM/100CANON/img_0001.jpg", raw})), (Map{{"DCIM/100CANON/img_0001.jpg", raw}}));
  // Letter case is ignored in the file name but not in the folder, so "dcim/100canon" is a
  // different folder from "DCIM/100CANON".
  EXPECT_EQ(PhotoPairs::twins(card({raw, "DCIM/101CANON/IMG_0001.JPG", "dcim/100canon/IMG_0001.JPG"})), Map());
  EXPECT_EQ(PhotoPairs::twins(card({raw, "DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0001.HIF"})),
            (Map{{"DCIM/100CANON/IMG_0001.JPG", raw}, {"DCIM/100CANON/IMG_0001.HIF", raw}}));
  // Root files pair too; formats beyond the photo kinds (ORF, HEIC) pair as well.
  EXPECT_EQ(PhotoPairs::twins(card({"P1.ORF", "P1.heic", "P2.JPG", "P3.DNG"})), (Map{{"P1.heic", "P1.ORF"}}));
  EXPECT_EQ(PhotoPairs::twins({}), Map());
}

TEST(PhotoPairs, ShotsCountAShotOnceAndNameItsFormats) {
  // In the first case ten raw and JPG pairs make ten shots and the two clips bring the count to
  // 12, yet MP4 is not among the formats. JPGs alone name no format; several formats are listed
  // alphabetically.
  const struct {
    QStringList paths;
    PhotoPairs::Shots shots;
  } cases[] = {
      {numbered("DCIM/100CANON/IMG_%1.CR3", 10) + numbered("DCIM/100CANON/IMG_%1.JPG", 10) +
           QStringList{"DCIM/100CANON/MVI_0011.MP4", "DCIM/100CANON/MVI_0012.MP4"},
       {12, "CR3 + JPG"}},
      {numbered("DCIM/100_FUJI/DSCF%1.JPG", 7), {7, ""}},
      {{"A/DSC1.ARW", "A/DSC1.HIF", "B/IMG1.CR3", "B/IMG1.HIF", "B/IMG2.CR3"}, {3, "ARW + CR3 + HIF"}},
      {{"IMG_0001.CR3", "IMG_0001.JPG", "IMG_0001.HIF"}, {1, "CR3 + HIF + JPG"}},
      {{"IMG_0001.CR3", "IMG_0001.XML", "IMG_0001.THM", "THMBNL/IMG_0001.JPG", "ZOOM0001.WAV"}, {2, "CR3"}},
      {{}, {0, ""}},
  };
  for (const auto& c : cases) {
    const auto shots = PhotoPairs::shots(card(c.paths));
    EXPECT_EQ(shots.count, c.shots.count) << c.paths.join(' ').toStdString();
    EXPECT_EQ(shots.formats, c.shots.formats) << c.paths.join(' ').toStdString();
  }
}

TEST(PhotoPairs, FilesThatMustBeSavedLeaveOutTheIgnoredTwins) {
  const auto files = card({"DCIM/IMG_0001.CR3", "DCIM/IMG_0001.JPG", "DCIM/MVI_0002.MP4", "DCIM/IMG_0003.JPG"});
  const auto all = PhotoPairs::mustBeSaved(files, {});
  // Stops here on a wrong size, as the loop below indexes four entries.
  ASSERT_EQ(all.size(), 4);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(all[i], (FileFingerprint{files[i].relativePath, files[i].size, files[i].modified}));
  // Only IMG_0001.JPG is a twin. IMG_0003.JPG has no raw file beside it, so it must still be
  // saved.
  const auto twins = PhotoPairs::twins(files);
  const auto kept = PhotoPairs::mustBeSaved(files, QSet<QString>(twins.keyBegin(), twins.keyEnd()));
  QStringList names;
  for (const auto& f : kept) names << f.name;
  EXPECT_EQ(names, QStringList({"DCIM/IMG_0001.CR3", "DCIM/MVI_0002.MP4", "DCIM/IMG_0003.JPG"}));
}
