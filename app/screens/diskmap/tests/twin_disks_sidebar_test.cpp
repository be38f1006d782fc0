// Two disks of one name in the sidebar's disk list: two disks bought together and both named « SAUVEGARDE », and
// a disk reformatted under its old name beside the record of the one it was. Each row, its menu and what a screen
// reader says of it tell them apart by the beginning of the UUID; a disk whose name is its own alone stays as it is.
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/sidebar.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace vantel::diskmap;

namespace {

class TwinDisksSidebar : public DiskScreensTest {
 protected:
  // A disk under the mount root whose label is `label`, whatever its folder's name.
  void plug(const QString& folder, const QString& uuid, const QString& label) {
    VolumeInfo v;
    v.mountPoint = volumeFolder(folder, false);
    v.source = QStringLiteral("/dev/") + folder.toLower();
    v.uuid = uuid;
    v.label = label;
    stand_.roots.insert(v.mountPoint, uuid);
    stand_.space.insert(uuid, {1'000'000'000'000, 2'000'000'000'000});
    fake_.mount(v, {1'000'000'000'000, 2'000'000'000'000});
    settle();
  }

  // The shown rows' names, and their accessible names, as the widgets carry them.
  static QString rowTexts(SidebarDiskList& list) {
    QStringList texts;
    for (QAbstractButton* b : list.findChildren<QAbstractButton*>())
      if (b->property("shownName").isValid()) texts << b->text() + QStringLiteral(" | ") + b->accessibleName();
    texts.sort();
    return texts.join(u'\n');
  }
};

}  // namespace

TEST_F(TwinDisksSidebar, EachDiskOfOneNameReadsWithTheBeginningOfItsUUID) {
  plug(QStringLiteral("TRAVAIL"), QStringLiteral("0a0a0a0a-0000-4000-8000-000000000000"), QStringLiteral("TRAVAIL"));
  plug(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001"),
       QStringLiteral("SAUVEGARDE"));
  plug(QStringLiteral("SAUVEGARDE1"), QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002"),
       QStringLiteral("SAUVEGARDE"));
  // The backup disk the shoots knew, reformatted since: its record stays, unplugged, under the same name.
  sql(
      QStringLiteral("INSERT INTO volume (uuid, name, label, lastScan) VALUES "
                     "('c41b7e00-3333-4eee-8fff-000000000003', 'SAUVEGARDE', NULL, '2026-11-01 10:00:00.000')"));
  settings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("0a0a0a0a-0000-4000-8000-000000000000"), QString()}};
    s.backupDisks = {{QStringLiteral("c41b7e00-3333-4eee-8fff-000000000003"), QString()}};
  });
  Sidebar sidebar;
  auto* list = new SidebarDiskList(parts(), services());
  sidebar.setDiskList(list);
  sidebar.resize(236, 760);
  sidebar.show();
  settle();
  QTest::mouseClick(list->groupHeaders().last(), Qt::LeftButton);  // « Autres disques »
  settle();
  sidebar.grab();

  EXPECT_EQ(rowTexts(*list).toStdString(),
            "SAUVEGARDE · 3f2a | SAUVEGARDE · 3f2a, 1 To\n"
            "SAUVEGARDE · 77d0 | SAUVEGARDE · 77d0, 1 To\n"
            "SAUVEGARDE · c41b | SAUVEGARDE · c41b, débranché\n"
            "TRAVAIL | TRAVAIL, 1 To");
  // The row's menu, where a disk is given its role, names the disk it acts on.
  QStringList titles;
  for (int row = 0; row < 4; ++row) {
    QMenu* menu = list->menuFor(row);
    if (menu) titles << menu->title();
    delete menu;
  }
  titles.sort();
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Disque SAUVEGARDE · 3f2a"), QStringLiteral("Disque SAUVEGARDE · 77d0"),
                                 QStringLiteral("Disque SAUVEGARDE · c41b"), QStringLiteral("Disque TRAVAIL")}));
  // The whole mark shows at the sidebar's width.
  for (QAbstractButton* b : list->findChildren<QAbstractButton*>()) {
    if (b->property("shownName").isValid()) {
      EXPECT_EQ(b->property("shownName").toString(), b->text()) << b->text().toStdString();
    }
  }
}

// « Mes disques » gives each plugged disk a panel, where it is read and named in the app: two panels of one name
// say which disk each one acts on.
TEST_F(TwinDisksSidebar, EachPanelOfMesDisquesOfOneNameReadsWithTheBeginningOfItsUUID) {
  plug(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001"),
       QStringLiteral("SAUVEGARDE"));
  plug(QStringLiteral("SAUVEGARDE1"), QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002"),
       QStringLiteral("SAUVEGARDE"));
  plug(QStringLiteral("TRAVAIL"), QStringLiteral("0a0a0a0a-0000-4000-8000-000000000000"), QStringLiteral("TRAVAIL"));
  DiskMapView view(parts(), services());
  view.resize(1100, 1500);
  view.show();
  settle();
  const auto nameOf = [&](const char* uuid) {
    DiskPanel* panel = view.diskPanel(QString::fromLatin1(uuid));
    return panel ? panel->nameLine()->text().toStdString() : std::string("<pas de panneau>");
  };
  EXPECT_EQ(nameOf("3f2a91c0-1111-4aaa-8bbb-000000000001"), "SAUVEGARDE · 3f2a · 1 To libres");
  EXPECT_EQ(nameOf("77d0e5b2-2222-4ccc-8ddd-000000000002"), "SAUVEGARDE · 77d0 · 1 To libres");
  EXPECT_EQ(nameOf("0a0a0a0a-0000-4000-8000-000000000000"), "TRAVAIL · 1 To libres");
  // What a screen reader says of each panel's field and buttons.
  const auto heard = [&](const char* uuid) {
    QStringList names;
    if (DiskPanel* panel = view.diskPanel(QString::fromLatin1(uuid)))
      for (const QWidget* w : panel->findChildren<QWidget*>())
        if (w->accessibleName().startsWith(QStringLiteral("Nom dans l'app")) ||
            w->accessibleName().startsWith(QStringLiteral("Vérifier")))
          names << w->accessibleName();
    names.sort();
    return names.join(QStringLiteral(" | ")).toStdString();
  };
  EXPECT_EQ(heard("3f2a91c0-1111-4aaa-8bbb-000000000001"),
            "Nom dans l'app : SAUVEGARDE · 3f2a | Vérifier les fichiers : SAUVEGARDE · 3f2a");
  EXPECT_EQ(heard("0a0a0a0a-0000-4000-8000-000000000000"),
            "Nom dans l'app : TRAVAIL | Vérifier les fichiers : TRAVAIL");
}
