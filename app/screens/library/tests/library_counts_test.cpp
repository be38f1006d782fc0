// The counts of « Rechercher » over a library where clips were copied to two disks: each clip is one file and one
// result, its copies counted apart.
#include "app/screens/library/tests/library_screen_fixture.h"

#include "app/library/library_texts.h"
#include "app/screens/library/library_bars.h"
#include "common/french_counts.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

TEST_F(LibraryScreenTest, AClipOnTwoDisksCountsOnceInTheTotalsAndTheResults) {
  // Three clips imported to both disks, a fourth to the first only.
  const QStringList both{QStringLiteral("MARIAGE/2-RUSHS/A001.MOV"), QStringLiteral("MARIAGE/2-RUSHS/A002.MOV"),
                         QStringLiteral("MARIAGE/2-RUSHS/A003.MOV")};
  seed({.disk = QStringLiteral("DISK-A"), .targets = both});
  seed({.disk = QStringLiteral("DISK-B"), .targets = both});
  seed({.disk = QStringLiteral("DISK-A"), .targets = {QStringLiteral("MARIAGE/2-RUSHS/B001.MOV")}});
  LibraryView& view = open();
  ASSERT_EQ(state().rows.size(), 7) << "one row per copy";
  // The seed's sizes: 100,000,000 bytes and the clip's place among its card's files.
  const qint64 three = 3 * qint64(100'000'000) + 0 + 1 + 2;
  EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("4 fichiers sur 2 disques"));
  EXPECT_EQ(view.resultsLabel()->text(),
            QStringLiteral("4 résultats · 7 copies · ") + FrenchCounts::bytes(three + 100'000'000));

  // Typed: the three clips on both disks.
  QLineEdit* field = view.searchField();
  field->setFocus();
  QTest::keyClicks(field, QStringLiteral("a00"));
  waitSearched();
  ASSERT_EQ(state().rows.size(), 6);
  EXPECT_EQ(view.resultsLabel()->text(), QStringLiteral("3 résultats · 6 copies · ") + FrenchCounts::bytes(three));
  EXPECT_EQ(view.totalsLabel()->text(), QStringLiteral("4 fichiers sur 2 disques")) << "the whole library's";

  // One disk's chip: its copies only, one each.
  LibraryDiskBar* bar = view.diskBar();
  ASSERT_TRUE(bar->isVisible());
  QTest::mouseClick(bar->buttons().first(), Qt::LeftButton);  // unfolds the unplugged disks
  ASSERT_EQ(bar->buttons().size(), 3);
  QTest::mouseClick(bar->buttons()[1], Qt::LeftButton);
  waitSearched();
  ASSERT_EQ(state().rows.size(), 3);
  EXPECT_EQ(view.resultsLabel()->text(), QStringLiteral("3 résultats · ") + FrenchCounts::bytes(three));
}
