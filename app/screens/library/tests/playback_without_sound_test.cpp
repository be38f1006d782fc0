// No sound server runs: "Lecture" plays the clip's pictures without its sound and says so, rather than crashing on
// the sound it cannot write.
#include "app/screens/library/tests/playback_fixture.h"
#include "app/screens/library/lightbox.h"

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

// A clip opened from the grid by Return plays in the lightbox, where Space pauses and plays again, the side arrows
// move in the clip, and Escape leaves with the keyboard back on the clip's tile.
TEST_F(PlaybackTest, AClipOpenedByReturnIsPlayedByKeysAndLeftByEscape) {
  qputenv("QT_MEDIA_BACKEND", "ffmpeg");
  withoutSound();
  clickTheClip();
  LibraryGridView* grid = view_->results()->grid();
  Lightbox* lightbox = LibraryPanes::of(*view_).lightbox;
  view_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
  grid->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(grid->currentIndex().isValid());
  QTest::keyClick(grid, Qt::Key_Return);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return lightbox->isVisible() && lightbox->player(); }))
      << "Return on the clip's tile opened nothing";
  std::shared_ptr<PreviewPlayer> player = lightbox->player();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return player->playing(); }));
  ASSERT_TRUE(lightbox->hasFocus());

  QTest::keyClick(lightbox, Qt::Key_Space);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !player->playing(); })) << "Space did not pause";
  EXPECT_TRUE(lightbox->isVisible());
  QTest::keyClick(lightbox, Qt::Key_Right);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return player->position() >= player->duration() - 200; }))
      << player->position() << " of " << player->duration();
  QTest::keyClick(lightbox, Qt::Key_Left);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return player->position() < 500; })) << player->position();
  QTest::keyClick(lightbox, Qt::Key_Space);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return player->playing(); })) << "Space did not play again";
  EXPECT_EQ(state().lightbox, 0);

  QTest::keyClick(lightbox, Qt::Key_Escape);
  EXPECT_FALSE(state().lightbox.has_value());
  EXPECT_EQ(QApplication::focusWidget(), grid);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return !lightbox->isVisible(); }));
}
