/*
 * Checks the keywords derived from a clip's technical data and those typed by the user as a list.
 * Each table pairs an input with its exact expected result, a null or empty one meaning that no
 * keyword may be made up. The parts are tested one by one, then together on a full clip, where
 * their order counts too.
 */
#include "core/ingest/auto_keywords.h"
#include "core/ingest/shooting_note.h"
#include "core/ingest/tests/string_printers.h"

#include <gtest/gtest.h>

namespace {

// Fields left out stay unset, so the keywords can come only from the rate and the picture size.
MediaInfo clip(std::optional<double> fps, std::optional<int> width = {}, std::optional<int> height = {}) {
  MediaInfo info;
  info.fps = fps;
  info.width = width;
  info.height = height;
  return info;
}

}  // namespace

TEST(AutoKeywords, RateAndPictureClass) {
  // From 47 up a rate gets its own keyword, rounded (59.94 gives "60p"), and at 100 it becomes
  // "ralenti"; 25 or 30 gives none. The picture class keeps up to two decimals: 23.976 gives
  // "23.98p". Orientation doesn't matter, so 1080 x 1920 is HD. A width without a height gives no
  // class, nor does a size outside the known ones, such as 2721 x 1530.
  const struct {
    MediaInfo info;
    QStringList keywords;
  } cases[] = {
      {clip(119.88, 3840, 2160), {QStringLiteral("ralenti"), QStringLiteral("UHD 119.88p")}},
      {clip(50, 1920, 1080), {QStringLiteral("50p"), QStringLiteral("HD 50p")}},
      {clip(59.94), {QStringLiteral("60p")}},
      {clip(47), {QStringLiteral("47p")}},
      {clip(100), {QStringLiteral("ralenti")}},
      {clip(25, 3840, 2160), {QStringLiteral("UHD 25p")}},
      {clip(23.976, 4096, 2160), {QStringLiteral("4K DCI 23.98p")}},
      {clip(29.97, 1080, 1920), {QStringLiteral("HD 29.97p")}},
      {clip(24.005, 7680, 4320), {QStringLiteral("8K 24p")}},
      {clip(std::nullopt, 2160, 3840), {QStringLiteral("UHD")}},
      {clip(std::nullopt, 2704, 1520), {QStringLiteral("2.7K")}},
      {clip(std::nullopt, 2560, 1440), {QStringLiteral("2.7K")}},
      {clip(std::nullopt, 2721, 1530), {}},
      {clip(30, 1280, 720), {}},
      {clip(std::nullopt, 3840), {}},
      {MediaInfo{}, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AutoKeywords::keywords(c.info), c.keywords) << c.keywords.join(',').toStdString();
}

TEST(AutoKeywords, ProfilesLensesCameraAndPlace) {
  // Different spellings lead to one keyword, and a profile that isn't known gives none instead of
  // being passed through.
  const struct {
    const char* text;
    const char* keyword;  // nullptr: none
  } profiles[] = {
      {"S-Log3.Cine", "S-Log3"},
      {"Canon Log 3", "C-Log 3"},
      {"C-Log2", "C-Log 2"},
      {"ARIB STD-B67", "HLG"},
      {"HLG", "HLG"},
      {"F-Log2", "F-Log2"},
      {"F-log", "F-Log"},
      {"D-Log M", "D-Log"},
      {"V-Log", nullptr},
      {"", nullptr},
  };
  for (const auto& p : profiles) {
    const auto k = AutoKeywords::colorProfile(QString::fromUtf8(p.text));
    if (p.keyword)
      EXPECT_EQ(k, QString::fromUtf8(p.keyword)) << p.text;
    else
      EXPECT_EQ(k, std::nullopt) << p.text;
  }

  // A separate word before the focal length is kept and "mm" dropped: "Sigma 18-35". Without such
  // a word, or with letters stuck to the number as in "EF50mm", only the length remains, with its
  // "mm". A range without "mm" is not taken for a lens.
  const struct {
    const char* text;
    const char* keyword;
  } lenses[] = {
      {"FE 24-70mm F2.8 GM", "FE 24-70"}, {"24-70 mm f/4", "24-70mm"},
      {"EF50mm f/1.8 STM", "50mm"},       {"XF16-55mmF2.8 R", "16-55mm"},
      {"Sigma 18-35mm", "Sigma 18-35"},   {"Leica 35.5mm", "Leica 35.5"},
      {"Objectif inconnu", nullptr},      {"24-70", nullptr},
  };
  for (const auto& l : lenses) {
    const auto k = AutoKeywords::lens(QString::fromUtf8(l.text));
    if (l.keyword)
      EXPECT_EQ(k, QString::fromUtf8(l.keyword)) << l.text;
    else
      EXPECT_EQ(k, std::nullopt) << l.text;
  }

  MediaInfo full = clip(25, 3840, 2160);
  full.colorProfile = QStringLiteral("S-Log3");
  full.lens = QStringLiteral("FE 24-70mm F2.8 GM");
  full.cameraModel = QStringLiteral("Canon EOS R5 C");
  full.gps = std::pair{46.20442, 6.14316};
  // The order is profile, picture, lens, camera, place. Coordinates are rounded to four decimals,
  // 6.14316 to 6.1432, and 25 fps adds no rate keyword of its own.
  EXPECT_EQ(AutoKeywords::keywords(full),
            (QStringList{QStringLiteral("S-Log3"), QStringLiteral("UHD 25p"), QStringLiteral("FE 24-70"),
                         QStringLiteral("R5C"), QStringLiteral("46.2044, 6.1432")}));
  // A model without a short form is kept as it is, and coordinates are padded to four decimals.
  MediaInfo unknownCamera;
  unknownCamera.cameraModel = QStringLiteral("ILCE-7M4");
  unknownCamera.gps = std::pair{-33.5, -70.25};
  EXPECT_EQ(AutoKeywords::keywords(unknownCamera),
            (QStringList{QStringLiteral("ILCE-7M4"), QStringLiteral("-33.5000, -70.2500")}));
}

TEST(ShootingNote, KeywordsFromATypedList) {
  // Empty entries are dropped, and of two that differ only in letter case the first spelling
  // stays.
  EXPECT_EQ(ShootingNote::keywords(QStringLiteral("mariage,  Plage , Mariage,,église")),
            (QStringList{QStringLiteral("mariage"), QStringLiteral("Plage"), QStringLiteral("église")}));
  // Tabs and runs of spaces inside an entry become one space, an entry of blanks or a line break
  // counts as empty, and case is ignored for accented letters too.
  EXPECT_EQ(ShootingNote::keywords(QStringLiteral(" coucher   de\tsoleil ,  ,\n, ÉGLISE, église")),
            (QStringList{QStringLiteral("coucher de soleil"), QStringLiteral("ÉGLISE")}));
  EXPECT_EQ(ShootingNote::keywords(QString()), QStringList());
}
