/*
 * Drives the player widgets as a user would, with simulated clicks on shown widgets, and reads
 * back labels, settings and pixels. The first test takes PreviewLUTSection from no table to a good
 * one, a refused one, another good one and back to none. The other two press play in PlayerView,
 * once on a clip made by ffmpeg and once on bytes that are no clip. File dialogs and decoding
 * answer later than the click, so the tests wait with waitUntil before the checks that rely on
 * them.
 */
#include "app/model/settings_model.h"
#include "app/player/media_support.h"
#include "app/player/player_model.h"
#include "app/screens/player/player_view.h"
#include "app/screens/player/preview_lut_section.h"
#include "app/screens/settings/block_header.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace vantel::test;

namespace {

// Gives each table a file of its own: the static counter makes look1.cube, look2.cube and so on,
// so two tables in one test differ in path and a change of previewLUTPath can be seen.
QString cube(const QByteArray& text) {
  static int n = 0;
  QString p = makeTempDir() + QStringLiteral("/look%1.cube").arg(++n);
  writeFile(p, text);
  return p;
}

// A .cube table lists its rows with red changing fastest, so row two is the answer for pure red,
// here 0 0 1, blue. Row five, for pure blue, is 1 0 0, while green in row three stays green.
const QByteArray swapTable = "LUT_3D_SIZE 2\n0 0 0\n0 0 1\n0 1 0\n0 1 1\n1 0 0\n1 0 1\n1 1 0\n1 1 1\n";

// Clicks the button, types the path in the file dialog that opens and confirms.
void choose(PreviewLUTSection& section, const QString& path) {
  // ASSERT_TRUE returns from the function it stands in, which must be void: a failure ends this
  // helper, and the calling test runs on.
  QTest::mouseClick(section.chooseButton(), Qt::LeftButton);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(waitUntil([&] { return (dialog = section.findChild<QFileDialog*>()) && dialog->isVisible(); }));
  auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(edit);
  // The path goes in as one typed text: typed key by key, each "/" makes the dialog change folders.
  QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, path, Qt::NoModifier);
  auto* buttons = dialog->findChild<QDialogButtonBox*>();
  ASSERT_TRUE(buttons);
  QPushButton* open = buttons->button(QDialogButtonBox::Open);
  ASSERT_TRUE(open);
  ASSERT_TRUE(waitUntil([&] { return open->isEnabled(); }));
  QTest::mouseClick(open, Qt::LeftButton);
  // The old dialog must be gone before the next call, or its findChild could return this one.
  ASSERT_TRUE(waitUntil([&] { return !section.findChild<QFileDialog*>(); }));
}

}  // namespace

TEST(PreviewLUTSection, ChoosingAndRemovingTheTable) {
  SettingsModel settings;
  PreviewLUTSection section(settings);
  // A child's isVisible() stays false while its window is not shown, so the visibility checks
  // below need this first.
  section.show();
  auto* header = section.findChild<BlockHeader*>();
  ASSERT_TRUE(header);
  EXPECT_EQ(header->title()->text(), QStringLiteral("Aperçu des images Log"));
  EXPECT_EQ(header->line()->text(), QStringLiteral("Une LUT (.cube) rend les images Log lisibles dans le lecteur de "
                                                   "Vantel. Les fichiers ne sont jamais modifiés."));
  EXPECT_EQ(section.fileName()->text(), QStringLiteral("Aucune LUT"));
  EXPECT_FALSE(section.removeButton()->isVisible());

  const QString good = cube(swapTable);
  choose(section, good);
  ASSERT_TRUE(waitUntil([&] { return settings.settings().previewLUTPath == good; }));
  EXPECT_EQ(section.fileName()->text(), QFileInfo(good).fileName());
  EXPECT_TRUE(section.removeButton()->isVisible());
  EXPECT_FALSE(section.message()->isVisible());

  // A table that does not read: the one in force stays, the message tells why.
  choose(section, cube("LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"));
  ASSERT_TRUE(waitUntil([&] { return section.message()->isVisible(); }));
  EXPECT_EQ(section.message()->text(),
            QStringLiteral("Cette LUT n'est pas lisible : seules les LUT 3D .cube sont acceptées."));
  EXPECT_EQ(settings.settings().previewLUTPath, good);
  // The extra line break changes no value. A good table after a refused one must also take the
  // message away.
  const QString other = cube(swapTable + "\n");
  choose(section, other);
  ASSERT_TRUE(waitUntil([&] { return settings.settings().previewLUTPath == other; }));
  EXPECT_FALSE(section.message()->isVisible());

  QTest::mouseClick(section.removeButton(), Qt::LeftButton);
  EXPECT_TRUE(settings.settings().previewLUTPath.isEmpty());
  EXPECT_EQ(section.fileName()->text(), QStringLiteral("Aucune LUT"));
  EXPECT_FALSE(section.removeButton()->isVisible());
}

TEST(PlayerView, PlaysTheClipThroughTheChosenTable) {
  const QString clip = makeTempDir() + QStringLiteral("/red.mp4");
  // One plain red, (224, 16, 16): exchanged by the table it becomes about (16, 16, 224). The
  // limits below, blue over 180 and red under 60, leave room for what the yuv420p encoding shifts.
  ASSERT_EQ(runProgram(QStringLiteral("ffmpeg"),
                       {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0xE01010:size=320x180:rate=25:duration=3",
                        "-pix_fmt", "yuv420p", clip}),
            0);
  SettingsModel settings;
  settings.changeSettings([&](AppSettings& s) { s.previewLUTPath = cube(swapTable); });
  MediaSupport support;
  PlayerModel model(support, [&] { return settings.settings().previewLUTPath; });
  PlayerView view(model.player(4, clip));
  view.resize(320, 240);
  view.show();
  QTest::mouseClick(view.playButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !view.player()->frame().isNull(); }));
  ASSERT_TRUE(waitUntil([&] { return view.player()->playing(); }));
  QTest::qWait(50);
  const QImage shown = view.grab().toImage();
  // The button's height comes off before halving, so the point lies in the picture above it: with
  // a grab 240 high and a button 40 high, y is (240 - 40) / 2 = 100.
  const QColor centre = shown.pixelColor(shown.width() / 2, (shown.height() - view.playButton()->height()) / 2);
  EXPECT_GT(centre.blue(), 180);
  EXPECT_LT(centre.red(), 60);
  // The same file's player again: the view keeps it.
  view.setPlayer(model.player(4, clip));
  EXPECT_TRUE(view.player()->playing());
  QTest::mouseClick(view.playButton(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !view.player()->playing(); }));
}

TEST(PlayerView, AClipThatCannotBeDecodedSaysSoInThePicturesPlace) {
  const QString clip = makeTempDir() + QStringLiteral("/A001C001.MOV");
  writeFile(clip, QByteArray(4096, 'Z'));  // named like a clip, no clip inside
  MediaSupport support;
  PlayerModel model(support, [] { return QString(); });
  PlayerView view(model.player(5, clip));
  view.resize(320, 240);
  view.show();
  QTest::mouseClick(view.playButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return view.message()->isVisible(); }));
  EXPECT_EQ(view.message()->text(),
            QStringLiteral("Lecture impossible : ce fichier ne peut pas être décodé sur cet ordinateur."));
  EXPECT_FALSE(view.playButton()->isEnabled());
  EXPECT_FALSE(view.player()->playing());
}
