// The sidebar's disk list over the model's parts and disk services whose values the test sets: groups by role, the
// other disks, the hint, each row's badges, and what a click, a group header and the context menu do.
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/state/settings_writer.h"
#include "app/disks/disk_roles.h"
#include "app/model/settings_model.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/main_menu.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/shell/theme.h"
#include "tests/support/x11_keys.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>

using namespace vantel::diskmap;

namespace {

class SidebarDiskListTest : public DiskScreensTest {
 protected:
  void SetUp() override {
    DiskScreensTest::SetUp();
    mounted(QStringLiteral("W"), QStringLiteral("WORK"));
    mounted(QStringLiteral("O"), QStringLiteral("Untitled"));
    sql(
        QStringLiteral("INSERT INTO volume (uuid, name, label, lastScan) VALUES "
                       "('W', 'WORK', NULL, '2026-11-01 10:00:00.000'),"
                       "('B', 'SAUV-2020', 'Sauvegarde rouge', '2026-10-01 10:00:00.000'),"
                       "('A', 'ARCH-01', 'Archives 2018', NULL)"));
    settings([](AppSettings& s) {
      s.workDisks = {{QStringLiteral("W"), QString()}, {QStringLiteral("W2"), QString()}};
      s.backupDisks = {{QStringLiteral("B"), QString()}};
      s.archiveDisks = {{QStringLiteral("A"), QString()}};
    });
    stand_.space.insert(QStringLiteral("W"), {80'000'000'000, 2'000'000'000'000});  // 96 % full
    stand_.space.insert(QStringLiteral("O"), {700'000'000'000, 1'000'000'000'000});
    stand_.sleeping = {QStringLiteral("B")};
  }

  SidebarDiskList& show(std::optional<DiskMap::Services> given = std::nullopt) {
    sidebar_ = std::make_unique<Sidebar>();
    list_ = new SidebarDiskList(parts(), given ? *given : services());
    sidebar_->setDiskList(list_);
    sidebar_->resize(236, 760);
    sidebar_->show();
    settle();
    return *list_;
  }

  QStringList menuTexts(int row) {
    QStringList texts;
    QMenu* menu = list_->menuFor(row);
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) texts << a->text();
    delete menu;
    return texts;
  }

  void trigger(int row, const QString& text) {
    QMenu* menu = list_->menuFor(row);
    for (QAction* a : menu->actions())
      if (a->text() == text) a->trigger();
    delete menu;
  }

  void TearDown() override {
    sidebar_.reset();
    DiskScreensTest::TearDown();
  }

  std::unique_ptr<Sidebar> sidebar_;
  SidebarDiskList* list_ = nullptr;
};

}  // namespace

TEST_F(SidebarDiskListTest, GroupsRowsAndBadges) {
  SidebarDiskList& list = show();
  const SidebarDisks::List& shown = list.shown();
  ASSERT_EQ(shown.groups.size(), 4);
  EXPECT_EQ(shown.groups[0].header, QStringLiteral("Travail (2)"));
  EXPECT_EQ(shown.groups[3].header, QStringLiteral("Autres disques (1)"));
  EXPECT_TRUE(shown.groups[3].folded);  // until asked
  const SidebarDisks::Row& work = shown.groups[0].rows[0];
  EXPECT_EQ(work.name, QStringLiteral("WORK"));
  EXPECT_TRUE(work.full);
  EXPECT_EQ(work.detail, QStringLiteral("80 Go"));
  const SidebarDisks::Row& missing = shown.groups[0].rows[1];
  EXPECT_EQ(missing.name, QStringLiteral("Travail"));  // never seen: the title
  EXPECT_EQ(missing.detail, QStringLiteral("débranché"));
  const SidebarDisks::Row& backup = shown.groups[1].rows[0];
  EXPECT_EQ(backup.name, QStringLiteral("Sauvegarde rouge"));
  EXPECT_EQ(backup.symbol, QStringLiteral("moon.zzz.fill"));
  EXPECT_FALSE(shown.hint);  // backup and archive disks both given

  // Unfolding the other disks shows the disk without a role.
  QTest::mouseClick(list.groupHeaders().last(), Qt::LeftButton);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_TRUE(QSettings().value(QStringLiteral("showOtherDisks")).toBool());
  ASSERT_EQ(list.shown().groups[3].rows.size(), 1);
  EXPECT_EQ(list.shown().groups[3].rows[0].title, QStringLiteral("Pas de rôle"));
  settle();
  EXPECT_TRUE(sidebar_->grab().toImage().save(shotsDir() + QStringLiteral("/diskmap-sidebar-disks.png")));

  // Folding "Sauvegarde" stores it; its rows go.
  QTest::mouseClick(list.groupHeaders()[1], Qt::LeftButton);
  SettingsWriter::waitForWrites();  // written off the window's thread
  EXPECT_EQ(QSettings().value(QStringLiteral("groupesDisquesReplies")).toString(), QStringLiteral("Sauvegarde"));
  EXPECT_TRUE(list.shown().groups[1].rows.isEmpty());
}

// A disk's free space is read again once a write of ours to it ends: a copy of the memory, a change of the library (an
// import, a scan) or a disk job that leaves the list (a backup, an archive), not only when the disks plugged in change.
TEST_F(SidebarDiskListTest, FreeSpaceIsReadAgainOnceOurWritesEnd) {
  auto free = std::make_shared<std::atomic<qint64>>(80'000'000'000);
  DiskMap::Services s = services();
  s.readSpace = [free](const QString&) { return DiskMap::Space{free->load(), 2'000'000'000'000}; };
  SidebarDiskList& list = show(s);
  ASSERT_EQ(list.shown().groups[0].rows[0].detail, QStringLiteral("80 Go"));
  const struct {
    const char* write;
    std::function<void()> ends;
    const char* shown;
  } cases[] = {
      {"a copy of the memory",
       [&] {
         stand_.copyingIndex = true;
         stand_.change();
         settle();
         stand_.copyingIndex = false;
         stand_.change();
       },
       "76 Go"},
      {"an import", [&] { model().libraryModel().bumpIndexVersion(); }, "72 Go"},
      {"a backup of a project",
       [&] {
         stand_.diskJobs = {QStringLiteral("sauvegarde-projet")};
         stand_.change();
         settle();
         stand_.diskJobs.clear();
         stand_.change();
       },
       "68 Go"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.write);
    *free -= 4'000'000'000;
    c.ends();
    settle();
    EXPECT_EQ(list.shown().groups[0].rows[0].detail, QString::fromUtf8(c.shown));
  }
}

// Files removed from a disk by another program change none of our lists: « Mettre à jour les disques branchés »
// (Ctrl+R, also run when the settings window opens) reads the disk's space again, and the row shows it.
TEST_F(SidebarDiskListTest, TheDisksRefreshReadsTheFreeSpaceAgain) {
  auto free = std::make_shared<std::atomic<qint64>>(1'330'000'000);
  DiskMap::Services s = services();
  s.readSpace = [free](const QString&) { return DiskMap::Space{free->load(), 2'000'000'000'000}; };
  QMainWindow window;
  QAction quit(QStringLiteral("Quitter"));
  MainMenu::Actions actions;
  actions.rescanMounted = [this] { model().disksModel().refreshVolumes(); };
  MainMenu menu(&window, &quit, actions);
  auto* sidebar = new Sidebar;
  list_ = new SidebarDiskList(parts(), s);
  sidebar->setDiskList(list_);
  window.setCentralWidget(sidebar);
  window.resize(236, 760);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  settle();
  ASSERT_EQ(list_->shown().groups[0].rows[0].detail, QStringLiteral("1,33 Go"));

  *free = 3'850'000'000;  // 2,5 Go deleted outside the app
  QTest::keyClick(&window, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(
      vantel::test::waitUntil([&] { return list_->shown().groups[0].rows[0].detail == QStringLiteral("3,85 Go"); },
                              20000))
      << list_->shown().groups[0].rows[0].detail.toStdString();
  QAbstractButton* row = nullptr;
  for (QAbstractButton* b : list_->findChildren<QAbstractButton*>())
    if (b->text() == QStringLiteral("WORK")) row = b;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->property("shownDetail").toString(), QStringLiteral("3,85 Go"));
}

// A click that changes the groups rebuilds the list from inside the clicked header's own event: that header must
// outlive its event (deleting it there crashed now and then), and leave the list at once.
TEST_F(SidebarDiskListTest, AHeaderThatRebuildsTheListOutlivesItsOwnClick) {
  SidebarDiskList& list = show();
  QPointer<QWidget> header = list.groupHeaders().last();
  QTest::mouseClick(header, Qt::LeftButton);
  ASSERT_FALSE(header.isNull());
  EXPECT_FALSE(list.isAncestorOf(header));
  EXPECT_FALSE(header->isVisible());
  EXPECT_EQ(list.groupHeaders().size(), 4);
  EXPECT_FALSE(list.groupHeaders().contains(header.data()));
  settle();
  ASSERT_EQ(list.shown().groups[3].rows.size(), 1);
}

TEST_F(SidebarDiskListTest, ClicksAndContextMenu) {
  SidebarDiskList& list = show();
  // A disk read once opens its files; one never read opens "Mes disques".
  WindowModel& window = model().windowModel();
  QTest::mouseClick(list.rowButtons()[0], Qt::LeftButton);
  EXPECT_EQ(window.screen(), Screen::library);
  EXPECT_EQ(model().libraryBrowser().libraryVolume(), QStringLiteral("W"));
  QTest::mouseClick(list.rowButtons()[1], Qt::LeftButton);
  EXPECT_EQ(window.screen(), Screen::mapping);

  EXPECT_EQ(menuTexts(0), (QStringList{"Mettre en veille maintenant", "Éjecter", "Disque de travail",
                                       "Disque de sauvegarde", "Disque d'archive", "Pas de rôle",
                                       "Ceci est une carte (proposer l'import)", "Ceci est un disque"}));
  EXPECT_EQ(menuTexts(2).first(), QStringLiteral("Réveiller"));
  trigger(2, QStringLiteral("Réveiller"));
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("wake B"));
  // A refused sleep is told.
  stand_.sleepRefusal = QStringLiteral("Une copie ou une lecture est en cours.");
  trigger(0, QStringLiteral("Mettre en veille maintenant"));
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("sleep W"));
  EXPECT_EQ(window.lastError(), QStringLiteral("Une copie ou une lecture est en cours."));
  trigger(0, QStringLiteral("Disque d'archive"));
  EXPECT_EQ(stand_.calls.last(), QStringLiteral("role W archive"));

  // In a shoot: the two disks only, no role entries, and a click goes to the shoot's plans.
  runningEvent(model());
  settle();
  ASSERT_TRUE(list.shown().event);
  ASSERT_EQ(list.shown().eventRows.size(), 2);
  EXPECT_EQ(list.shown().eventRows[1].name, QStringLiteral("Sauvegarde (Miroir)"));
  EXPECT_TRUE(menuTexts(1).isEmpty());
  EXPECT_FALSE(menuTexts(0).contains(QStringLiteral("Disque de travail")));
  QTest::mouseClick(list.rowButtons()[0], Qt::LeftButton);
  EXPECT_EQ(window.screen(), Screen::eventVantel);
}

// On an editing station the backup is the central computer's: said so, never as a disk unplugged here.
TEST_F(SidebarDiskListTest, AStationsBackupIsTheCentralsNotAnUnpluggedDisk) {
  settings([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  SidebarDiskList& list = show();
  runningEvent(model());
  settle();
  ASSERT_EQ(list.shown().eventRows.size(), 2);
  const auto& backup = list.shown().eventRows[1];
  EXPECT_EQ(backup.name, QStringLiteral("Sauvegarde"));
  EXPECT_EQ(backup.detail, QStringLiteral("sur l'ordinateur central"));
  EXPECT_FALSE(backup.help.contains(QStringLiteral("débranché")));
}

// The role menu as a screen reader gets it: a popup menu named after the disk, its entries menu items by name, the
// current role and the card-or-disk choice checked, and, opened by keys, its starting entry focused.
TEST_F(SidebarDiskListTest, TheMenuShowsItsChecksToTheScreenReaderHoweverItOpens) {
  settings([](AppSettings& s) { s.volumeKinds.insert(QStringLiteral("W"), VolumeKind::card); });
  SidebarDiskList& list = show();
  // The menu key as a lone key press, and as X11 sends it: a context-menu event from the keyboard, then the press.
  enum class Way { pointer, menuKey, x11MenuKey, shiftF10 };
  for (Way way : {Way::pointer, Way::menuKey, Way::x11MenuKey, Way::shiftF10}) {
    QWidget* row = list.rowButtons()[0];
    row->setFocus(Qt::TabFocusReason);
    if (way == Way::pointer)
      emit row->customContextMenuRequested(QPoint(20, 10));
    else if (way == Way::x11MenuKey)
      vantel::test::pressMenuKey(row);
    else
      QTest::keyClick(row, way == Way::menuKey ? Qt::Key_Menu : Qt::Key_F10,
                      way == Way::menuKey ? Qt::NoModifier : Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << int(way);
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::PopupMenu);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Disque WORK"));
    QStringList items;
    QStringList checked;
    QStringList focused;
    for (int i = 0; i < a->childCount(); ++i) {
      QAccessibleInterface* item = a->child(i);
      if (item->role() == QAccessible::Separator) continue;
      EXPECT_EQ(item->role(), QAccessible::MenuItem);
      items << item->text(QAccessible::Name);
      if (item->state().checked) checked << item->text(QAccessible::Name);
      if (item->state().focused) focused << item->text(QAccessible::Name);
    }
    EXPECT_EQ(items, (QStringList{"Mettre en veille maintenant", "Éjecter", "Disque de travail", "Disque de sauvegarde",
                                  "Disque d'archive", "Pas de rôle", "Ceci est une carte (proposer l'import)",
                                  "Ceci est un disque"}));
    EXPECT_EQ(checked, (QStringList{"Disque de travail", "Ceci est une carte (proposer l'import)"}));
    // Opened by keys, it starts on the disk's role, which is what a screen reader reads first.
    EXPECT_EQ(focused, way == Way::pointer ? QStringList() : QStringList{QStringLiteral("Disque de travail")})
        << int(way);
    QTest::keyClick(menu, Qt::Key_Escape);
    settle();
  }
}

// Two roles given by keys alone, from the group of the other disks: the keyboard's place stays on the header that
// unfolds and on the row whose role changes, so that each step is one key.
TEST_F(SidebarDiskListTest, TwoRolesByKeysAloneFromTheDisksGroup) {
  settings([](AppSettings& s) {
    s.workDisks.clear();
    s.backupDisks.clear();
    s.archiveDisks.clear();
  });
  mounted(QStringLiteral("N"), QStringLiteral("NEUF"));
  sidebar_ = std::make_unique<Sidebar>();
  DiskMap::Services s = services();
  s.setDiskRole = [this](const QString& uuid, std::optional<DiskUse> use) {
    model().settingsModel().changeSettings([&](AppSettings& a) { a = DiskRoles::withRole(a, uuid, use); });
  };
  list_ = new SidebarDiskList(parts(), s);
  sidebar_->setDiskList(list_);
  sidebar_->resize(236, 760);
  sidebar_->show();
  sidebar_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(sidebar_.get()));
  settle();
  ASSERT_EQ(list_->groupHeaders().size(), 1);
  list_->groupHeaders()[0]->setFocus(Qt::TabFocusReason);

  int presses = 0;
  const auto press = [&](Qt::Key key) {
    ++presses;
    QWidget* to = QApplication::activePopupWidget() ? QApplication::activePopupWidget() : QApplication::focusWidget();
    ASSERT_NE(to, nullptr) << "nothing has the keyboard after " << presses << " presses";
    QTest::keyClick(to, key);
    settle();
  };
  const auto focusedKey = [] {
    return QApplication::focusWidget() ? QApplication::focusWidget()->property("focusKey").toString() : QString();
  };
  press(Qt::Key_Space);  // unfolds "Autres disques (3)"
  EXPECT_EQ(focusedKey(), QStringLiteral("group:Autres disques"));
  // And it shows: the header drawn with the focus differs from the same header without.
  {
    QWidget* header = QApplication::focusWidget();
    const QImage focusedLook = header->grab().toImage();
    list_->rowButtons().value(0)->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_NE(header->grab().toImage(), focusedLook);
    header->setFocus(Qt::TabFocusReason);
    settle();
  }
  ASSERT_EQ(list_->shown().groups.size(), 1);
  ASSERT_EQ(list_->shown().groups[0].rows.size(), 3);
  const QString first = *list_->shown().groups[0].rows[0].uuid;
  const QString second = *list_->shown().groups[0].rows[1].uuid;
  // The menu key as X11 delivers it: one key, two events.
  const auto menuKey = [&] {
    ++presses;
    vantel::test::pressMenuKey();
    settle();
  };
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedKey(), QStringLiteral("disk:") + first);
  menuKey();
  press(Qt::Key_Return);  // "Disque de travail"
  EXPECT_EQ(DiskRoles::uuids(model().settings().workDisks), QSet<QString>{first});
  EXPECT_EQ(focusedKey(), QStringLiteral("disk:") + first);  // its row, now under "Travail"
  press(Qt::Key_Tab);                                        // the header of the other disks
  press(Qt::Key_Tab);
  EXPECT_EQ(focusedKey(), QStringLiteral("disk:") + second);
  menuKey();
  press(Qt::Key_Down);  // "Disque de sauvegarde"
  press(Qt::Key_Return);
  EXPECT_EQ(DiskRoles::uuids(model().settings().backupDisks), QSet<QString>{second});
  EXPECT_EQ(focusedKey(), QStringLiteral("disk:") + second);
  std::cout << "two roles by keys: " << presses << " presses" << std::endl;
  EXPECT_LE(presses, 12);
}

TEST_F(SidebarDiskListTest, HintWithoutBackupAndArchiveDisks) {
  settings([](AppSettings& s) {
    s.backupDisks.clear();
    s.archiveDisks.clear();
  });
  SidebarDiskList& list = show();
  EXPECT_EQ(list.shown().hint, QStringLiteral("Sans disque de sauvegarde ni d'archive"));
  EXPECT_EQ(list.shown().hintHelp, QStringLiteral("Pas encore de disque de sauvegarde ni d'archive : ouvre « Autres "
                                                  "disques », puis clic droit sur un disque pour lui donner un rôle."));
  settings([](AppSettings& s) { s.archiveDisks = {{QStringLiteral("A"), QString()}}; });
  EXPECT_EQ(list.shown().hint, QStringLiteral("Sans disque de sauvegarde"));
}
