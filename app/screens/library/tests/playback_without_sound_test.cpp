// No sound server runs: "Lecture" plays the clip's pictures without its sound and says so, rather than crashing on
// the sound it cannot write.
#include "app/screens/library/tests/playback_fixture.h"

TEST_F(PlaybackTest, WithoutASoundOutputTheClipPlaysSilent) {
  qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  withoutSound();
  PlayerView& player = clickTheClip();
  expectItPlays(player);
  EXPECT_TRUE(player.note()->isVisible());
  EXPECT_EQ(player.note()->text(), QStringLiteral("Aucune sortie audio : le clip est lu sans le son."));
  // Played to its end and past it: still alive, and played again.
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !player.player()->playing(); }, 20000));
  QTest::mouseClick(player.playButton(), Qt::LeftButton);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return player.player()->playing(); }));
}
