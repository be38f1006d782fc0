// The "Sauvegardes" rows in the room a window at 200 % leaves them: two projects whose names differ only at their
// end read apart, each whole on its row, to the eye, to a screen reader and in its tooltip.
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

class BackupRowsRoomTest : public ModelTest {};

// Indexes three projects on one disk, shows the view at two narrow widths and looks at each row
// for cut text, the whole name, its tooltip and its accessible name.
TEST_F(BackupRowsRoomTest, ProjectsThatDifferAtTheirEndReadApartOnTheirRows) {
  const QString work = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0041");
  Theme::applyToApplication();
  AppModel& m = startWith([&](AppSettings& s) { s.workDisks = {DiskRole{work, QString()}}; });
  const QString root = disk(QStringLiteral("TRAVAIL"), work);
  const QString stem = QStringLiteral("Documentaire — La Traversée des Pyrénées, tournage de l'été 2027");
  // The first two share a long beginning, so cutting at the end would make them look alike. The
  // third has no space at all and can't be wrapped between words.
  const QStringList projects{stem + QStringLiteral(" (version longue)"), stem + QStringLiteral(" (version courte)"),
                             QStringLiteral("P-DocumentaireLaTraverseeDesPyreneesTournageEte2027VersionLongue")};
  for (const QString& p : projects) {
    const QString projectRoot = root + QLatin1Char('/') + p;
    // The project's name ends the content, so the files differ although they share one relative
    // path.
    const QByteArray bytes = QByteArray(3000, 'x') + p.toUtf8();
    ASSERT_TRUE(vantel::test::writeFile(projectRoot + QStringLiteral("/2-RUSHS/A001.MP4"), bytes));
    m.db()->indexImported({work, QStringLiteral("TRAVAIL"), true, root}, p,
                          {onDisk(work, QStringLiteral("2-RUSHS/A001.MP4"), bytes, projectRoot)}, {}, {});
  }
  m.bumpIndexVersion();
  settle();
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  // A 1920 × 1080 screen at 200 % and a 1366 × 768 one at 200 %, less the sidebar.
  for (const int width : {722, 1366 / 2 - 236}) {
    SCOPED_TRACE(width);
    view.resize(width, 700);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Rows arrive after a background read, and replaced ones stay in the layout until deleted, so
    // the count is polled until it is exact.
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return view.rowNames().size() == projects.size();
    }));
    // Lets pending layout and resize events run before the texts are measured.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    for (const QString& p : projects) {
      SCOPED_TRACE(p.toStdString());
      QWidget* row = view.row(p);
      ASSERT_TRUE(row);
      const QStringList cut = cutTexts(row);
      EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
      QLabel* name = nullptr;
      // The text must equal the name in full; a shortened one leaves `name` null and fails below.
      for (QLabel* l : row->findChildren<QLabel*>())
        if (l->text() == p) name = l;
      ASSERT_TRUE(name) << "no label of the row holds the whole name";
      EXPECT_EQ(name->toolTip().toStdString(), p.toStdString());
      // Asks for what a screen reader would get, which can differ from the text painted.
      QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(name);
      ASSERT_TRUE(heard);
      EXPECT_EQ(heard->text(QAccessible::Name).toStdString(), p.toStdString());
    }
  }
}

}  // namespace
