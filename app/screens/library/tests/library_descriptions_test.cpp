/*
 * Leaves a search without results on screen, then mounts a disk holding a photo of the searched
 * word, and expects the result to appear with nothing typed again.
 */
#include "app/ai/tests/lettered_image.h"
#include "app/screens/library/tests/library_screen_fixture.h"

#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>

namespace {

TEST_F(LibraryScreenTest, AClipDescribedInTheBackgroundTurnsUpInTheSearchShownAsItLands) {
  LibraryView& view = open();
  QLineEdit* field = view.searchField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("Vaux"));
  waitSearched();
  // Without this, a result already there could pass for the new one.
  ASSERT_TRUE(state().rows.isEmpty());

  // A disk whose photo shows words that are in none of its names.
  const QString root = volumeFolder(QStringLiteral("Rushs"), false);
  QDir().mkpath(root + QStringLiteral("/P-Noces/7-PHOTOS"));
  const QImage image = letteredImage(QStringLiteral("Château de Vaux"));
  ASSERT_TRUE(image.save(root + QStringLiteral("/P-Noces/7-PHOTOS/IMG_0001.jpg"), "JPEG", 95));
  // The disk is marked as scanned before it is mounted.
  markScanned(QStringLiteral("R1"), root);
  mount(root, QStringLiteral("R1"), 4'000'000'000'000);

  ASSERT_TRUE(vantel::test::waitUntil([&] { return state().rows.size() == 1; }))
      << "the screen searched again once the description was stored";
  EXPECT_EQ(state().rows[0].file.relativePath, QStringLiteral("P-Noces/7-PHOTOS/IMG_0001.jpg"));
  // The 11 characters end with the space after "résultat", which rules out a plural.
  EXPECT_EQ(view.resultsLabel()->text().left(11), QStringLiteral("1 résultat "));
  EXPECT_EQ(field->text(), QStringLiteral("Vaux"));
}

}  // namespace
