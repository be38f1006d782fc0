// A disk label holding a direction override or a line break: the sidebar's row, its menu and its spoken name, and
// the disk's panel, show the label as it is written, not « DSS » as « SSD ».
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/menu_text.h"
#include "app/screens/shell/sidebar.h"
#include "tests/support/tricky_names.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

using namespace vantel::diskmap;

using SidebarDirectionNames = DiskScreensTest;

TEST_F(SidebarDirectionNames, ARowShowsItsLabelAsWritten) {
  const struct {
    const char* uuid;
    QString label;
    QString shown;
  } cases[] = {
      {"D1", QString(QChar(0x202e)) + QStringLiteral("DSS"), QStringLiteral("\\u202eDSS")},
      {"D2", QStringLiteral("AB") + QChar(0x2067) + QStringLiteral("CD"), QStringLiteral("AB\\u2067CD")},
      {"D3", QStringLiteral("CARTE\nB"), QStringLiteral("CARTE\\nB")},
      {"D4", QStringLiteral("R&D\t2"), QStringLiteral("R&D\\t2")},
  };
  for (const auto& c : cases) mounted(QString::fromLatin1(c.uuid), c.label);
  settings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("D1"), QString()}, {QStringLiteral("D2"), QString()}};
    s.backupDisks = {{QStringLiteral("D3"), QString()}, {QStringLiteral("D4"), QString()}};
  });
  Sidebar sidebar;
  auto* list = new SidebarDiskList(parts(), services());
  sidebar.setDiskList(list);
  sidebar.resize(236, 620);
  sidebar.show();
  settle();
  sidebar.grab();  // painted once

  const QList<QWidget*> buttons = list->rowButtons();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uuid);
    int at = -1;
    for (int i = 0; i < buttons.size(); ++i)
      if (buttons[i]->property("shownName").toString() == c.shown) at = i;
    ASSERT_GE(at, 0) << "no row drawn as " << c.shown.toStdString();
    auto* row = qobject_cast<QAbstractButton*>(buttons[at]);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->accessibleName().startsWith(c.shown)) << row->accessibleName().toStdString();
    EXPECT_TRUE(row->shortcut().isEmpty());
    QMenu* menu = list->menuFor(at);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(MenuText::shown(menu->title()), QStringLiteral("Disque ") + c.shown);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(menu)->text(QAccessible::Name),
              QStringLiteral("Disque ") + c.shown);
    delete menu;
  }
}

// The plugged disk's panel on « Mes disques »: its name line with the free space after it, and the placeholder of
// the name given in the app. An override there showed « DSS · 52,7 Mo libres » as « serbil oM 7,25 · SSD ».
TEST_F(SidebarDirectionNames, ThePluggedDisksPanelShowsItsLabelAsWritten) {
  const QString label = QString(QChar(0x202e)) + QStringLiteral("DSS");
  mounted(QStringLiteral("D1"), label);
  stand_.space.insert(QStringLiteral("D1"), {52'700'000, 64'000'000});
  DiskMapView view(parts(), services());
  view.resize(1100, 1100);
  view.show();
  settle();
  DiskPanel* panel = view.diskPanel(QStringLiteral("D1"));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->nameLine()->text().startsWith(QStringLiteral("\\u202eDSS")))
      << panel->nameLine()->text().toStdString();
  EXPECT_FALSE(panel->nameLine()->text().contains(QChar(0x202e)));
  for (const QLineEdit* field : panel->findChildren<QLineEdit*>())
    EXPECT_FALSE(field->placeholderText().contains(QChar(0x202e))) << field->placeholderText().toStdString();
}

// « Corriger » on a project folder named on its disk with a direction override, an isolate, a line break or a tab:
// the sheet's title bar and its heading write the name out.
TEST_F(SidebarDirectionNames, TheCorrectionSheetTitlesTheFolderAsWritten) {
  for (const vantel::test::TrickyName& n : vantel::test::trickyNames()) {
    SCOPED_TRACE(n.why);
    sql(QStringLiteral("DELETE FROM project"));
    db().queue().write([&](DatabaseConnection& c) {
      c.prepare("INSERT INTO project (name, folderName, validated) VALUES ('x', ?, 0)").bind(n.raw).run();
    });
    DiskMapView view(parts(), services());
    view.resize(1100, 1500);
    view.show();
    settle();
    QPushButton* correct = nullptr;
    for (QPushButton* b : view.findChild<QWidget*>(QStringLiteral("projectsPanel"))->findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Corriger")) correct = b;
    ASSERT_NE(correct, nullptr);
    QTest::mouseClick(correct, Qt::LeftButton);
    ASSERT_TRUE(view.correctionSheet());
    const QString title = QStringLiteral("Nom du projet pour « ") + n.shown + QStringLiteral(" »");
    EXPECT_EQ(view.correctionSheet()->windowTitle(), title);
    bool heading = false;
    for (const QLabel* l : view.correctionSheet()->findChildren<QLabel*>()) heading = heading || l->text() == title;
    EXPECT_TRUE(heading);
    view.correctionSheet()->close();
    settle();
  }
}
