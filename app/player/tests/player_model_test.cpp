/*
 * Checks the shared player and the table cache with real files. ffmpeg makes a red clip and
 * swapLUT writes a table that swaps red and blue, so the centre pixel of a played frame shows
 * whether the table was applied. The player tests ask for the same clip under several ids, so it
 * is the id, not the path, that must tell one shared player from another.
 */
#include "app/player/media_support.h"
#include "app/player/player_model.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>

using namespace vantel::test;

namespace {

// The static runs ffmpeg once per process; later calls return the same path.
QString redClip() {
  static const QString path = [] {
    QString p = makeTempDir() + QStringLiteral("/red.mp4");
    runProgram(QStringLiteral("ffmpeg"),
               {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xE01010:size=320x180:rate=25:duration=3",
                "-pix_fmt", "yuv420p", p});
    return p;
  }();
  return path;
}

// Red and blue trade places; green stays.
QString swapLUT() {
  QString p = makeTempDir() + QStringLiteral("/swap.cube");
  QByteArray text = "TITLE \"swap\"\nLUT_3D_SIZE 2\n";
  // A .cube table lists its entries with red changing fastest, then green, then blue. Writing b,
  // g, r swaps the ends: the entry for pure red (r 1, g 0, b 0) is 0 0 1, which is blue.
  for (int b = 0; b < 2; ++b)
    for (int g = 0; g < 2; ++g)
      for (int r = 0; r < 2; ++r)
        text += QByteArray::number(b) + ' ' + QByteArray::number(g) + ' ' + QByteArray::number(r) + '\n';
  writeFile(p, text);
  return p;
}

// Without a frame the colour is invalid and its channels read 0, so the callers' lower bounds fail
// as well.
QColor shownColour(PreviewPlayer& player) {
  player.play();
  EXPECT_TRUE(waitUntil([&] { return !player.frame().isNull(); }, 60000));
  if (player.frame().isNull()) return {};
  return player.frame().pixelColor(player.frame().width() / 2, player.frame().height() / 2);
}

}  // namespace

TEST(PlayerModel, PlaysWithAndWithoutTheColourTable) {
  ASSERT_TRUE(QFileInfo::exists(redClip()));
  QString lut;
  MediaSupport support;
  // The lambda reads lut by reference, so each assignment below counts for the next player made,
  // not for earlier ones.
  PlayerModel model(support, [&] { return lut; });
  auto plain = model.player(1, redClip());
  EXPECT_FALSE(plain->filtered());
  const QColor before = shownColour(*plain);
  // The clip's red is 224 and its blue 16; the bounds leave room for losses in video colour
  // conversion.
  EXPECT_GT(before.red(), 180);
  EXPECT_LT(before.blue(), 60);
  plain->pause();

  lut = swapLUT();
  auto swapped = model.player(2, redClip());
  EXPECT_TRUE(swapped->filtered());
  const QColor after = shownColour(*swapped);
  EXPECT_GT(after.blue(), 180);
  EXPECT_LT(after.red(), 60);
  EXPECT_NEAR(after.green(), before.green(), 12);
  swapped->pause();

  // A table that cannot be read: the footage as it is.
  lut = makeTempDir() + QStringLiteral("/bad.cube");
  writeFile(lut, "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n");
  auto bad = model.player(3, redClip());
  EXPECT_GT(shownColour(*bad).red(), 180);
}

TEST(PlayerModel, OneSharedPlayerPerFile) {
  MediaSupport support;
  PlayerModel model(support, [] { return QString(); });
  auto a = model.player(1, redClip());
  EXPECT_EQ(model.player(1, redClip()), a);  // the same, untouched
  a->play();
  ASSERT_TRUE(waitUntil([&] { return a->playing(); }));
  EXPECT_EQ(model.player(1, redClip()), a);
  EXPECT_TRUE(a->playing());
  EXPECT_EQ(model.sharedFile(), redClip());

  auto b = model.player(2, redClip());
  EXPECT_NE(b, a);
  EXPECT_FALSE(a->playing());
  EXPECT_EQ(model.sharedID(), 2);
  // Only the last player is remembered, so going back to id 1 makes a third one. The test still
  // holds a, so its address cannot be reused and the comparison is meaningful.
  auto again = model.player(1, redClip());
  EXPECT_NE(again, a);

  auto loose = model.player(std::nullopt, redClip());
  EXPECT_FALSE(model.sharedID());
  EXPECT_NE(model.player(1, redClip()), again);
  model.stopShared();
  EXPECT_FALSE(model.sharedFile());
}

TEST(PlayerModel, TheTableIsReadOncePerPath) {
  const QString first = swapLUT();
  const auto lut = PlayerModel::loadLUT(first);
  ASSERT_TRUE(lut);
  EXPECT_EQ(lut->size, 2);
  // Same path: the cached table, even once the file is gone.
  QFile::remove(first);
  EXPECT_EQ(PlayerModel::loadLUT(first), lut);
  // A bad file is remembered as bad until another path was loaded in between.
  const QString bad = makeTempDir() + QStringLiteral("/bad.cube");
  writeFile(bad, "nonsense");
  EXPECT_FALSE(PlayerModel::loadLUT(bad));
  const QString good = swapLUT();
  QFile::copy(good, bad + QStringLiteral(".tmp"));
  QFile::remove(bad);
  QFile::rename(bad + QStringLiteral(".tmp"), bad);
  // The file is good by now, but its failure is still cached. Loading the other path takes the
  // single entry, so the next read of this one goes to the disk and succeeds.
  EXPECT_FALSE(PlayerModel::loadLUT(bad));
  EXPECT_TRUE(PlayerModel::loadLUT(good));
  EXPECT_TRUE(PlayerModel::loadLUT(bad));
  // Not UTF-8 text.
  const QString latin = makeTempDir() + QStringLiteral("/l.cube");
  writeFile(latin, "TITLE \"\xE9\"\nLUT_3D_SIZE 2\n");
  EXPECT_FALSE(PlayerModel::loadLUT(latin));
}
