// A disk row of the sidebar at the window's minimum size: the disk's whole name shows, and the free space gives way
// to it rather than cutting it.
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/theme.h"

#include <QAbstractButton>

using namespace vantel::diskmap;

using SidebarRowRoom = DiskScreensTest;

TEST_F(SidebarRowRoom, TheNameShowsWholeAndTheFreeSpaceYieldsFirst) {
  mounted(QStringLiteral("W"), QStringLiteral("Tournages Mariages"));
  mounted(QStringLiteral("S"), QStringLiteral("Sauv"));
  sql(
      QStringLiteral("INSERT INTO volume (uuid, name, label, lastScan) VALUES "
                     "('W', 'WORK', 'Tournages Mariages', '2026-11-01 10:00:00.000'),"
                     "('S', 'SAUV', 'Sauv', '2026-11-01 10:00:00.000')"));
  settings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("W"), QString()}};
    s.backupDisks = {{QStringLiteral("S"), QString()}};
  });
  stand_.space.insert(QStringLiteral("W"), {1'234'000'000'000, 4'000'000'000'000});
  stand_.space.insert(QStringLiteral("S"), {700'000'000'000, 1'000'000'000'000});
  Sidebar sidebar;
  auto* list = new SidebarDiskList(parts(), services());
  sidebar.setDiskList(list);
  sidebar.resize(236, 620);  // the window's minimum height; the sidebar's width never changes
  sidebar.show();
  settle();
  sidebar.grab();  // painted once

  QMap<QString, QAbstractButton*> rows;
  for (QAbstractButton* b : list->findChildren<QAbstractButton*>())
    if (!b->text().isEmpty() && b->property("shownName").isValid()) rows.insert(b->text(), b);
  ASSERT_TRUE(rows.contains(QStringLiteral("Tournages Mariages")));
  ASSERT_TRUE(rows.contains(QStringLiteral("Sauv")));
  // The long name fills the row: its free space is left out rather than the name cut.
  EXPECT_EQ(rows["Tournages Mariages"]->property("shownName").toString(), QStringLiteral("Tournages Mariages"));
  EXPECT_EQ(rows["Tournages Mariages"]->property("shownDetail").toString(), QString());
  // A short name leaves room for it.
  EXPECT_EQ(rows["Sauv"]->property("shownName").toString(), QStringLiteral("Sauv"));
  EXPECT_EQ(rows["Sauv"]->property("shownDetail").toString(), QStringLiteral("700 Go"));
}

// Two disks named alike but for their end, both too long for the row: each keeps its end, so they read apart.
TEST_F(SidebarRowRoom, TwoLongNamesThatDifferAtTheirEndReadApart) {
  const QString a = QStringLiteral("SAUVEGARDE_TOURNAGE_ÉTÉ_2027_A");
  const QString b = QStringLiteral("SAUVEGARDE_TOURNAGE_ÉTÉ_2027_B");
  mounted(QStringLiteral("A"), a);
  mounted(QStringLiteral("B"), b);
  sql(QStringLiteral("INSERT INTO volume (uuid, name, label, lastScan) VALUES "
                     "('A', '%1', '%1', '2026-11-01 10:00:00.000'),"
                     "('B', '%2', '%2', '2026-11-01 10:00:00.000')")
          .arg(a, b));
  settings([](AppSettings& s) {
    s.backupDisks = {{QStringLiteral("A"), QString()}, {QStringLiteral("B"), QString()}};
  });
  Sidebar sidebar;
  auto* list = new SidebarDiskList(parts(), services());
  sidebar.setDiskList(list);
  sidebar.resize(236, 620);
  sidebar.show();
  settle();
  sidebar.grab();

  QMap<QString, QString> shown;
  for (QAbstractButton* row : list->findChildren<QAbstractButton*>())
    if (row->property("shownName").isValid()) shown.insert(row->text(), row->property("shownName").toString());
  ASSERT_TRUE(shown.contains(a) && shown.contains(b)) << QStringList(shown.keys()).join(u'|').toStdString();
  EXPECT_NE(shown[a], a) << "the name is too long for the row: the test shows nothing";
  EXPECT_TRUE(shown[a].endsWith(QStringLiteral("_A"))) << shown[a].toStdString();
  EXPECT_TRUE(shown[b].endsWith(QStringLiteral("_B"))) << shown[b].toStdString();
}
