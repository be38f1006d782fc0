#pragma once

#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/tests/library_screen_fixture.h"
#include "app/player/preview_player.h"
#include "app/screens/player/player_view.h"

#include <QLabel>
#include <QPushButton>

// The library screen with one clip (picture and sound) on a plugged-in disk, for what playback does on this
// computer. Each test program sets the media environment it stands for before anything plays: the media backend
// is chosen once per process.
class PlaybackTest : public LibraryScreenTest {
 protected:
  // No plugins for GStreamer, whatever this computer has installed.
  static void withoutGStreamerPlugins() {
    const QString empty = vantel::test::makeTempDir(QStringLiteral("no-plugins"));
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", empty.toUtf8());
    qputenv("GST_PLUGIN_PATH_1_0", empty.toUtf8());
    qputenv("GST_REGISTRY_1_0", (empty + QStringLiteral("/registry.bin")).toUtf8());
  }
  // No sound server answers.
  static void withoutSound() { qputenv("PULSE_SERVER", "unix:/nonexistent/vantel-test-pulse"); }

  // The clip seeded, written on its disk, the screen opened and the clip's tile clicked: the detail's player.
  PlayerView& clickTheClip() {
    seed({.disk = QStringLiteral("DISK-A"), .targets = {QStringLiteral("MARIAGE/2-RUSHS/A001C001.MP4")}});
    const QString root = disk(QStringLiteral("DISK-A"), QStringLiteral("DISK-A"));
    LibraryView& view = open();
    EXPECT_EQ(state().rows.size(), 1);
    row_ = state().rows.value(0);
    const QString clip = root + QLatin1Char('/') + row_.file.relativePath;
    QDir().mkpath(QFileInfo(clip).path());
    EXPECT_EQ(vantel::test::runProgram(QStringLiteral("ffmpeg"),
                                       {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=320x180:rate=25:duration=3", "-f", "lavfi", "-i",
                                        "sine=frequency=440:duration=3", "-c:v", "libx264", "-pix_fmt", "yuv420p",
                                        "-c:a", "aac", "-shortest", clip}),
              0);
    LibraryGridView* grid = view.results()->grid();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->tileRect(row_.identity()).center());
    detail_ = LibraryPanes::of(view).detail;
    EXPECT_TRUE(detail_);
    EXPECT_TRUE(
        vantel::test::waitUntil([&] { return detail_->playerView()->isVisible() && detail_->playerView()->player(); }));
    return *detail_->playerView();
  }

  // The rest of the pane describes the clip.
  void expectTheDetailWorks() {
    ASSERT_TRUE(detail_);
    EXPECT_EQ(detail_->nameLabel()->text(), QStringLiteral("A001C001.MP4"));
    EXPECT_EQ(detail_->pathLabel()->text(), row_.file.relativePath);
    QStringList disks;
    for (QLabel* l : detail_->copyLines()->findChildren<QLabel*>(QStringLiteral("copyDisk"))) disks << l->text();
    EXPECT_EQ(disks, QStringList{QStringLiteral("DISK-A")});
    EXPECT_TRUE(detail_->revealButton()->isEnabled());
  }

  // Nothing can be played: the message in the player's place, the controls off, the rest of the pane whole.
  // `backend`: the backend in use, as the message names it.
  void expectTheMessageInstead(PlayerView& player, const QString& backend) {
    ASSERT_TRUE(vantel::test::waitUntil([&] { return player.message()->isVisible(); }));
    EXPECT_EQ(player.message()->text(), QStringLiteral("Lecture impossible sur cet ordinateur : le lecteur vidéo (Qt "
                                                       "Multimedia avec ") +
                                            backend +
                                            QStringLiteral(") ne démarre pas. Le reste de la fiche reste disponible."));
    EXPECT_FALSE(player.playButton()->isEnabled());
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(player.player()->playing());
    expectTheDetailWorks();
  }

  // "Lecture" plays the clip: its frames come.
  void expectItPlays(PlayerView& player) {
    ASSERT_TRUE(vantel::test::waitUntil([&] { return player.playButton()->isEnabled(); }));
    QTest::mouseClick(player.playButton(), Qt::LeftButton);
    ASSERT_TRUE(
        vantel::test::waitUntil([&] { return !player.player()->frame().isNull() && player.player()->playing(); }));
    EXPECT_FALSE(player.message()->isVisible());
    expectTheDetailWorks();
  }

  FileRow row_;
  ClipDetailView* detail_ = nullptr;
};
