// Under a session whose locale is "C" (English month names), the library's list and clip detail still write their
// dates in French.
#include "app/screens/library/tests/library_screen_fixture.h"
#include "app/screens/library/clip_detail_view.h"
#include "app/screens/library/library_panes.h"
#include "tests/support/c_locale_session.h"

#include <QLabel>
#include <QRegularExpression>
#include <QAbstractItemView>

#include <functional>
#include <QToolButton>

namespace {

class LibraryDatesTest : public LibraryScreenTest {
 protected:
  void SetUp() override {
    LibraryScreenTest::SetUp();
    QLocale::setDefault(QLocale::system());  // what the session gives: "C"
  }
};

const QRegularExpression& english() {
  static const QRegularExpression pattern(
      QStringLiteral("\\b(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[a-z]*\\b|\\d+/\\d+/\\d+|\\b[AP]M\\b"));
  return pattern;
}

}  // namespace

TEST_F(LibraryDatesTest, TheListAndTheClipDetailWriteNoEnglishMonth) {
  ASSERT_EQ(QLocale().toString(QDate(2026, 12, 6), QStringLiteral("MMM")), QStringLiteral("Dec"));
  seed({.targets = {QStringLiteral("2-RUSHS/D1.MOV")}, .first = QDateTime(QDate(2026, 12, 6), QTime(16, 36), Qt::UTC)});
  LibraryView& view = open();

  // The list's date column.
  auto* list = view.findChild<QToolButton*>(QStringLiteral("listButton"));
  ASSERT_TRUE(list);
  QTest::mouseClick(list, Qt::LeftButton);
  waitSearched();
  // The list shows its files in a table, or grouped by project; either way every cell is read.
  auto* shownList = qobject_cast<QAbstractItemView*>(view.results()->currentWidget());
  ASSERT_TRUE(shownList);
  ASSERT_NE(shownList, static_cast<QAbstractItemView*>(view.results()->grid()));
  QStringList cells;
  const std::function<void(const QModelIndex&)> read = [&](const QModelIndex& parent) {
    const QAbstractItemModel* m = shownList->model();
    for (int r = 0; r < m->rowCount(parent); ++r)
      for (int c = 0; c < m->columnCount(parent); ++c) {
        const QModelIndex i = m->index(r, c, parent);
        cells << i.data().toString();
        if (c == 0) read(i);
      }
  };
  read({});
  const QString row = cells.join(u'|');
  EXPECT_TRUE(cells.contains(QStringLiteral("06.12.26"))) << row.toStdString();
  EXPECT_FALSE(english().match(row).hasMatch()) << row.toStdString();

  // The clip detail's "Tourné le".
  LibraryGridView* grid = view.results()->grid();
  QTest::mouseClick(view.findChild<QToolButton*>(QStringLiteral("gridButton")), Qt::LeftButton);
  waitSearched();
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                    grid->tileRect(state().rows.first().identity()).center());
  settle();
  ClipDetailView* detail = LibraryPanes::of(view).detail;
  ASSERT_TRUE(detail);
  QStringList facts;
  for (QLabel* l : detail->factsGrid()->findChildren<QLabel*>())
    if (l->isVisible()) facts << l->text();
  const QString shown = facts.join(u'|');
  EXPECT_TRUE(facts.contains(QStringLiteral("06.12.26 16:36"))) << shown.toStdString();
  EXPECT_FALSE(english().match(shown).hasMatch()) << shown.toStdString();
}
