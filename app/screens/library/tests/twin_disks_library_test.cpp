// Two disks of one name in the library: two disks bought together and both named « SAUVEGARDE », or a disk
// reformatted under its old name beside the record of what it held before. The disk menu, its label, the « Sur : »
// chips, the folder pane's disk rows and each result's disk text say which one by the beginning of its UUID.
#include "app/screens/library/folder_pane.h"
#include "app/screens/library/library_bars.h"
#include "app/screens/library/library_panes.h"
#include "app/screens/library/tests/library_screen_fixture.h"
#include "app/screens/shell/menu_text.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

const QString kFirst = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
const QString kSecond = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");

class TwinDisksLibrary : public LibraryScreenTest {
 protected:
  void seedTwins() {
    seed({.disk = kFirst,
          .targets = {QStringLiteral("MARIAGE/A001.MP4"), QStringLiteral("MARIAGE/A002.MP4")},
          .name = QStringLiteral("SAUVEGARDE")});
    seed({.disk = kSecond, .targets = {QStringLiteral("MARIAGE/B001.MP4")}, .name = QStringLiteral("SAUVEGARDE")});
    seed({.disk = QStringLiteral("TRAVAIL"), .targets = {QStringLiteral("MARIAGE/C001.MP4")}});
  }

  // What the results show of a file: its tile's status line and its cell in the table's « Disque » column.
  QString shown(const QString& file) {
    LibraryResultsModel* m = view_->results()->resultsModel();
    for (int i = 0; i < m->rowCount(); ++i)
      if (LibraryTexts::fileName(m->fileRow(i)) == file)
        return m->index(i, 0)
                   .data(LibraryResultsModel::tileStatusRole)
                   .toString()
                   .section(QStringLiteral(" · "), 0, -2) +
               QStringLiteral(" | ") + m->index(i, LibraryResultsModel::disk).data().toString();
    return QStringLiteral("(absent)");
  }
};

}  // namespace

TEST_F(TwinDisksLibrary, EachPlaceTheScreenNamesADiskSaysWhichOfTheTwo) {
  seedTwins();
  LibraryView& view = open();
  // The results, and the library's list of disks the names are told apart among, come in the background.
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return state().rows.size() == 4 && browser().offeredVolumes().size() == 3;
  }));
  settle();

  const struct {
    const char* file;
    const char* shown;
  } rows[] = {
      {"A001.MP4", "SAUVEGARDE · 3f2a | SAUVEGARDE · 3f2a (débranché)"},
      {"B001.MP4", "SAUVEGARDE · 77d0 | SAUVEGARDE · 77d0 (débranché)"},
      {"C001.MP4", "TRAVAIL | TRAVAIL (débranché)"},
  };
  for (const auto& r : rows) EXPECT_EQ(shown(QString::fromLatin1(r.file)).toStdString(), r.shown) << r.file;

  // The « Sur : » chips, unfolded since no disk is plugged in here.
  LibraryDiskBar* bar = view.diskBar();
  ASSERT_TRUE(bar->isVisible());
  QTest::mouseClick(bar->buttons().first(), Qt::LeftButton);
  settle();
  QStringList chips;
  // Each chip: the disk, then its count, size and state.
  for (QToolButton* b : bar->buttons().mid(1))
    chips << MenuText::shown(b->text()).section(QStringLiteral(" · "), 0, -3);
  chips.sort();
  EXPECT_EQ(chips.join(u'|').toStdString(), "SAUVEGARDE · 3f2a 2|SAUVEGARDE · 77d0 1|TRAVAIL 1");

  // The folder pane's disk rows.
  QStringList tree;
  for (QPushButton* b : LibraryPanes::of(view).folderPane->rows()) tree << b->accessibleName();
  for (const QString& name : {QStringLiteral("SAUVEGARDE · 3f2a"), QStringLiteral("SAUVEGARDE · 77d0")}) {
    EXPECT_TRUE(tree.contains(name)) << tree.join(u'|').toStdString();
  }

  // The disk menu, and its label once the second one is picked.
  QMenu* menu = view.filterBar()->diskMenu()->menu();
  emit menu->aboutToShow();
  QStringList entries;
  QAction* second = nullptr;
  for (QAction* a : menu->actions()) {
    entries << MenuText::shown(a->text());
    if (MenuText::shown(a->text()) == QStringLiteral("SAUVEGARDE · 77d0")) second = a;
  }
  entries.sort();
  EXPECT_EQ(entries.join(u'|').toStdString(), "SAUVEGARDE · 3f2a|SAUVEGARDE · 77d0|TRAVAIL|Tous");
  ASSERT_NE(second, nullptr);
  second->trigger();
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return state().rows.size() == 1;
  }));
  EXPECT_EQ(MenuText::shown(view.filterBar()->diskMenu()->text()), QStringLiteral("Disque : SAUVEGARDE · 77d0"));
}
