/*
 * Checks the lightbox's position logic on plain values and in-memory rows: stepping, captions,
 * picture shape and whether a player is kept. Positions are optional and counted from zero, and a
 * stale one must give nothing.
 */
#include "app/library/lightbox_logic.h"
#include "app/library/tests/clip_rows.h"

#include <gtest/gtest.h>

using clips::Clip;

namespace {

TEST(LightboxLogic, StepsStopAtTheEndsAndAStalePositionShowsNothing) {
  struct Case {
    std::optional<int> index;
    int count;
    int delta;
    std::optional<int> target;
  };
  // Steps never wrap round: at either end the target is nullopt.
  const Case cases[] = {
      {0, 3, -1, std::nullopt},
      {2, 3, +1, std::nullopt},
      {1, 3, -1, 0},
      {1, 3, +1, 2},
      {std::nullopt, 3, +1, std::nullopt},
      {0, 1, +1, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(LightboxLogic::step(c.index, c.count, c.delta), c.target);
  EXPECT_EQ(LightboxLogic::shown(5, 3), std::nullopt);
  EXPECT_EQ(LightboxLogic::shown(-1, 3), std::nullopt);
  EXPECT_EQ(LightboxLogic::shown(2, 3), 2);
  // One result: both arrows off.
  EXPECT_FALSE(LightboxLogic::previousEnabled(0));
  EXPECT_FALSE(LightboxLogic::nextEnabled(0, 1));
  EXPECT_TRUE(LightboxLogic::nextEnabled(0, 2));
}

TEST(LightboxLogic, CaptionFramingAndWhoKeepsThePlayer) {
  QList<FileRow> rows;
  // Row i has id i + 100 and only row 2 is unplugged, so position 2 means id 102 below.
  for (int i = 0; i < 41; ++i) rows << Clip("SSD-A", {}, false, i != 2, i + 100);
  EXPECT_EQ(LightboxLogic::caption(2, rows), QStringLiteral("3 / 41 · SSD-A · débranché : aperçu réduit"));
  EXPECT_EQ(LightboxLogic::caption(3, rows), QStringLiteral("4 / 41 · SSD-A"));

  FileRecord f;
  // Without dimensions the shape falls back to 16:9.
  EXPECT_DOUBLE_EQ(LightboxLogic::aspect(f), 16.0 / 9.0);
  f.width = 1080;
  f.height = 1920;
  EXPECT_DOUBLE_EQ(LightboxLogic::aspect(f), 9.0 / 16.0);

  EXPECT_TRUE(LightboxLogic::keepsPlayer(2, rows, 102));
  EXPECT_FALSE(LightboxLogic::keepsPlayer(2, rows, 103));
  EXPECT_FALSE(LightboxLogic::keepsPlayer(2, rows, std::nullopt));
  // Id 102 is still listed, but position 50 is past the 41 rows, so nothing is kept.
  EXPECT_FALSE(LightboxLogic::keepsPlayer(50, rows, 102));
  rows[0].file.id.reset();
  EXPECT_TRUE(LightboxLogic::keepsPlayer(0, rows, std::nullopt));  // two absent ids count as the same
}

}  // namespace
