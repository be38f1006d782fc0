// The main window by keyboard and for assistive technology: what Ctrl+4 and the tour offer, where Tab goes, that
// the focus shows, Ctrl+F, and a name for every control of each main screen.
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/entry/shell_windows.h"
#include "app/entry/tests/keyboard_access.h"
#include "app/entry/tests/work_disk_image.h"
#include "app/entry/vantel_app.h"
#include "app/event/event_controller.h"
#include "app/event/event_share.h"
#include "app/screens/event/event_journal_view.h"
#include "app/screens/event/event_view.h"
#include "app/screens/event/stations_view.h"
#include "app/screens/event/studio_view.h"
#include "core/events/event_library.h"
#include "app/screens/menubar/menu_bar_panel.h"
#include "app/root/app_model.h"
#include "app/screens/shell/main_menu.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/import/import_view.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/sidebar.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/welcome_tour.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QToolButton>
#include <QUuid>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace vantel::test;
using namespace vantel::access;

// The disk's row as it stays: mounted, with its free space read.
bool shownWithSpace(const SidebarDiskList& disks) {
  for (const auto& g : disks.shown().groups)
    for (const auto& r : g.rows)
      if (r.name == QStringLiteral("TRAVAIL") && r.volume && !r.detail.isEmpty()) return true;
  return false;
}

QStringList pageTexts(QWidget* page) {
  QStringList texts;
  for (QLabel* l : page->findChildren<QLabel*>()) texts << l->text();
  return texts;
}

}  // namespace

TEST(KeyboardAccess, TheSyncAndStationsScreensByTheGoMenuAndATourThatNamesOnlyScreensThatExist) {
  // The central computer's sync is asked for, and this build has its screen.
  freshStartWithWorkDisk({});
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(QJsonObject{{"studioMode", true}}).toJson());
  VantelApp app;
  MainWindow& window = app.window();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(window.rootView()->availableScreens().contains(Screen::studio));
  QSet<Screen> offered;
  for (const Sidebar::Item& i : window.rootView()->sidebar()->shownItems()) offered.insert(i.screen);
  ASSERT_TRUE(offered.contains(Screen::importer));

  // Ctrl+5 leads to the sync screen, which the "Aller" menu lists with the stations screen.
  QTest::keyClick(&window, Qt::Key_5, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(app.model().windowModel().screen(), Screen::studio);
  EXPECT_NE(qobject_cast<StudioView*>(window.rootView()->currentView()), nullptr);
  QStringList listed;
  for (QAction* a : app.shell().menu()->goMenu()->actions())
    if (a->isVisible() && !a->isSeparator()) listed << a->text();
  EXPECT_TRUE(listed.contains(QStringLiteral("Ordinateur central : synchro"))) << listed.join(u'|').toStdString();
  EXPECT_TRUE(listed.contains(QStringLiteral("Postes et transferts"))) << listed.join(u'|').toStdString();
  EXPECT_TRUE(listed.contains(QStringLiteral("Importer")));
  // Ctrl+2 still goes where it says.
  QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
  EXPECT_EQ(app.model().windowModel().screen(), Screen::library);
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);

  // With an event running, "Postes et transferts" (Ctrl+6) shows the stations, under the sidebar's "Suivi".
  ASSERT_TRUE(waitUntil([&] { return app.model().db() != nullptr; }));
  EventRecord open;
  open.project = QStringLiteral("P-Forel");
  open.workUUID = QStringLiteral("TRAVAIL-UUID");
  open.startedAt = QDateTime::currentDateTimeUtc();
  app.model().libraryModel().setEvent(EventLibrary::startEvent(*app.model().db(), open));
  QApplication::processEvents();
  MainMenu::find(app.shell().menu()->goMenu(), QStringLiteral("Postes et transferts"))->trigger();
  QApplication::processEvents();
  EXPECT_EQ(app.model().windowModel().screen(), Screen::stations);
  EXPECT_NE(qobject_cast<StationsView*>(window.rootView()->currentView()), nullptr);
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_6, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_NE(qobject_cast<StationsView*>(window.rootView()->currentView()), nullptr);
  app.model().libraryModel().setEvent(std::nullopt);
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  QApplication::processEvents();

  // The tour, read to its end with Return: no page or line sends the user to a screen this build lacks.
  MainMenu::find(app.shell().menu()->helpMenu(), QStringLiteral("Revoir la visite guidée"))->trigger();
  WelcomeTour* tour = app.shell().tour();
  ASSERT_TRUE(tour && waitUntil([&] { return tour->isVisible(); }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(tour));
  const QStringList counter = tour->counter()->text().split(QStringLiteral(" / "));
  ASSERT_EQ(counter.size(), 2);
  EXPECT_EQ(counter[0], QStringLiteral("1"));
  const int pages = counter[1].toInt();
  ASSERT_GT(pages, 1);
  QStringList read;
  for (int i = 0; i < pages; ++i) {
    read << pageTexts(tour->pageView(tour->page()));
    if (i + 1 < pages) QTest::keyClick(tour->focusWidget(), Qt::Key_Return);
  }
  EXPECT_EQ(tour->page(), pages - 1);
  for (const QString& text : read) EXPECT_FALSE(text.contains(QStringLiteral("synchro"))) << text.toStdString();
  EXPECT_TRUE(read.join(u' ').contains(QStringLiteral("« Rechercher »")));  // a screen that exists is still named
  EXPECT_TRUE(read.join(u' ').contains(QStringLiteral("« Tournage »")));
  QTest::keyClick(tour->focusWidget(), Qt::Key_Return);  // "C'est parti"
  EXPECT_TRUE(waitUntil([&] { return !app.shell().tour(); }));
}

TEST(KeyboardAccess, TournageAndCtrl4LeadToTheEventScreen) {
  freshStartWithWorkDisk({});
  VantelApp app;
  MainWindow& window = app.window();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QStringList shown;
  for (const Sidebar::Item& i : window.rootView()->sidebar()->shownItems()) shown << i.title;
  EXPECT_TRUE(shown.contains(QStringLiteral("Tournage"))) << shown.join(u'|').toStdString();
  QStringList listed;
  for (QAction* a : app.shell().menu()->goMenu()->actions())
    if (a->isVisible() && !a->isSeparator()) listed << a->text();
  EXPECT_TRUE(listed.contains(QStringLiteral("Tournage"))) << listed.join(u'|').toStdString();

  // The sidebar's entry leads there; with no event the screen is the set-up.
  for (QAbstractButton* b : window.rootView()->sidebar()->itemButtons())
    if (b->text() == QStringLiteral("Tournage")) QTest::mouseClick(b, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(app.model().windowModel().screen(), Screen::event);
  EXPECT_NE(qobject_cast<EventView*>(window.rootView()->currentView()), nullptr);
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  QApplication::processEvents();

  // So does Ctrl+4; Ctrl+1 goes back to the import.
  QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(app.model().windowModel().screen(), Screen::event);
  auto* view = qobject_cast<EventView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->isVisible());
  EXPECT_TRUE(view->setupFace()->isVisible());
  EXPECT_FALSE(view->activeFace()->isVisible());
  QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_EQ(app.model().windowModel().screen(), Screen::importer);
  EXPECT_EQ(qobject_cast<EventView*>(window.rootView()->currentView()), nullptr);

  // An event open in the library: the same key leads to the running event, and "Journal" to its journal.
  ASSERT_TRUE(waitUntil([&] { return app.model().db() != nullptr; }));
  EventRecord open;
  open.project = QStringLiteral("P-Forel");
  open.workUUID = QStringLiteral("TRAVAIL-UUID");
  open.startedAt = QDateTime::currentDateTimeUtc();
  app.model().libraryModel().setEvent(EventLibrary::startEvent(*app.model().db(), open));
  app.model().events().note(QStringLiteral("Carte importée : A001."), 0);
  QApplication::processEvents();
  QTest::keyClick(&window, Qt::Key_4, Qt::ControlModifier);
  QApplication::processEvents();
  view = qobject_cast<EventView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(view->activeFace()->isVisible());
  EXPECT_EQ(view->projectTitle()->text(), QStringLiteral("P-Forel"));
  QAbstractButton* journal = nullptr;
  for (QAbstractButton* b : window.rootView()->sidebar()->itemButtons())
    if (b->text() == QStringLiteral("Journal")) journal = b;
  ASSERT_NE(journal, nullptr);
  QTest::mouseClick(journal, Qt::LeftButton);
  QApplication::processEvents();
  auto* lines = qobject_cast<EventJournalView*>(window.rootView()->currentView());
  ASSERT_NE(lines, nullptr);
  EXPECT_TRUE(pageTexts(lines).contains(QStringLiteral("Carte importée : A001.")))
      << pageTexts(lines).join(u'|').toStdString();
  // A line logged while the journal shows is there at once.
  app.model().events().note(QStringLiteral("Sauvegarde branchée."), 0);
  EXPECT_TRUE(pageTexts(lines).contains(QStringLiteral("Sauvegarde branchée.")));

  // On an editing station that has read the central computer's status, "Journal" is the central's journal.
  app.model().changeSettings([](AppSettings& s) { s.eventRole = StationRole::monteur; });
  EventStatus central;
  central.central = QStringLiteral("Régie");
  central.project = open.project;
  central.updated = QDateTime::currentDateTimeUtc();
  central.log = {{QUuid::createUuid(), central.updated, QStringLiteral("Carte importée sur la régie : B001."), 0}};
  app.model().share().setObservedForTest(central);
  QApplication::processEvents();
  for (QAbstractButton* b : window.rootView()->sidebar()->itemButtons())
    if (b->text() == QStringLiteral("Journal")) journal = b;
  QTest::mouseClick(journal, Qt::LeftButton);
  QApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the rows drawn before
  lines = qobject_cast<EventJournalView*>(window.rootView()->currentView());
  ASSERT_NE(lines, nullptr);
  EXPECT_TRUE(pageTexts(lines).contains(QStringLiteral("Carte importée sur la régie : B001.")))
      << pageTexts(lines).join(u'|').toStdString();
  EXPECT_FALSE(pageTexts(lines).contains(QStringLiteral("Sauvegarde branchée.")));
}

TEST(KeyboardAccess, TabReadsTheSidebarOnceInOrderThenTheScreenAndTheFocusShows) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  WorkDiskImage work;
  ASSERT_TRUE(work.ok());
  freshStartWithWorkDisk(work.uuid);
  VantelApp app;
  MainWindow& window = app.window();
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* disks = window.findChild<SidebarDiskList*>();
  ASSERT_NE(disks, nullptr);
  // Its row is drawn again once its free space is known: the row the user sees is the one drawn last.
  ASSERT_TRUE(waitUntil(
      [&] {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        return !disks->rowButtons().isEmpty() && disks->rowButtons()[0]->isVisible() && shownWithSpace(*disks);
      },
      60000))
      << "the disk is not in the sidebar";
  Sidebar* sidebar = window.rootView()->sidebar();
  const QList<QAbstractButton*> items = sidebar->itemButtons();
  ASSERT_GE(items.size(), 4);

  // From nothing focused: the sidebar's entries in their order, "Importer" first, then its disks, then the screen.
  if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
  const QList<QWidget*> stops = tabStops(&window, 60);
  QStringList seen;
  for (QWidget* w : stops) seen << describe(w);
  ASSERT_FALSE(stops.isEmpty());
  EXPECT_EQ(stops[0], items[0]) << seen.join(u'\n').toStdString();
  for (int i = 0; i < items.size(); ++i) EXPECT_EQ(stops.value(i), items[i]) << "stop " << i;
  const int diskRow = int(stops.indexOf(disks->rowButtons()[0]));
  EXPECT_GT(diskRow, int(items.size()) - 1) << seen.join(u'\n').toStdString();
  // Each control once per round: the first one to come back closes the round.
  QList<QWidget*> round;
  for (QWidget* w : stops) {
    if (round.contains(w)) break;
    round << w;
  }
  EXPECT_EQ(round.count(disks->rowButtons()[0]), 1);
  for (QWidget* header : disks->groupHeaders()) EXPECT_LE(round.count(header), 1);
  auto* chooseFolder = window.rootView()->currentView()->findChild<QPushButton*>(QStringLiteral("chooseFolder"));
  ASSERT_NE(chooseFolder, nullptr);
  EXPECT_TRUE(round.contains(chooseFolder)) << seen.join(u'\n').toStdString();
  EXPECT_GT(int(round.indexOf(chooseFolder)), diskRow) << "the screen comes after the sidebar";

  // The focus shows on a sidebar entry and on a disk row: each looks different with it.
  for (QWidget* w : {static_cast<QWidget*>(items[1]), disks->rowButtons()[0]}) {
    window.setFocus();
    QApplication::processEvents();
    const QImage without = w->grab().toImage();
    w->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    EXPECT_TRUE(w->hasFocus());
    EXPECT_NE(w->grab().toImage(), without) << describe(w).toStdString() << " does not show the focus";
  }

  // Ctrl+F: the search field of the screen shown; the Import screen without a card has none, the library's is meant.
  items[1]->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(app.model().windowModel().screen(), Screen::library);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("librarySearch"));
  // On "Sauvegardes", its own project search.
  items[3]->setFocus();
  QTest::keyClick(items[3], Qt::Key_Space);
  ASSERT_EQ(app.model().windowModel().screen(), Screen::backups);
  QApplication::processEvents();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::ControlModifier);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("projectSearch"));
}

TEST(KeyboardAccess, EveryControlOfTheMainScreensAndTheTrayPanelHasAName) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  WorkDiskImage work;
  ASSERT_TRUE(work.ok());
  QDir(work.mountPoint()).mkpath(QStringLiteral("P-Forel"));
  freshStartWithWorkDisk(work.uuid);
  VantelApp app;
  MainWindow& window = app.window();
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* disks = window.findChild<SidebarDiskList*>();
  ASSERT_TRUE(waitUntil(
      [&] {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        return disks && !disks->rowButtons().isEmpty() && disks->rowButtons()[0]->isVisible() && shownWithSpace(*disks);
      },
      60000));

  // Each screen the sidebar offers, chosen by keyboard: its entry focused, then Space.
  Sidebar* sidebar = window.rootView()->sidebar();
  for (int i = 0; i < sidebar->itemButtons().size(); ++i) {
    QAbstractButton* item = sidebar->itemButtons()[i];
    const QString title = item->text();
    item->setFocus(Qt::TabFocusReason);
    QTest::keyClick(item, Qt::Key_Space);
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
    EXPECT_EQ(unnamedControls(&window).join(u'\n').toStdString(), "") << "on the screen " << title.toStdString();
  }

  // The disk menu, opened from the keyboard's menu key, and the tray panel have names of their own.
  QWidget* row = disks->rowButtons()[0];
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Menu);
  QMenu* menu = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    for (QMenu* m : disks->findChildren<QMenu*>())
      if (m->isVisible()) menu = m;
    return menu != nullptr;
  }));
  QAccessibleInterface* menuAccess = QAccessible::queryAccessibleInterface(menu);
  ASSERT_NE(menuAccess, nullptr);
  EXPECT_TRUE(menuAccess->text(QAccessible::Name).contains(QStringLiteral("TRAVAIL")));
  QTest::keyClick(menu, Qt::Key_Escape);

  app.shell().openPanel();
  MenuBarPanel* panel = app.shell().panel();
  ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
  QAccessibleInterface* panelAccess = QAccessible::queryAccessibleInterface(panel);
  ASSERT_NE(panelAccess, nullptr);
  EXPECT_FALSE(panelAccess->text(QAccessible::Name).isEmpty());
  // In the tree: the application lists it among its windows.
  QAccessibleInterface* root = QAccessible::queryAccessibleInterface(qApp);
  bool listed = false;
  for (int i = 0; i < root->childCount(); ++i)
    if (root->child(i) && root->child(i)->object() == panel) listed = true;
  EXPECT_TRUE(listed) << "the tray panel is not in the accessibility tree";
  EXPECT_EQ(unnamedControls(panel).join(u'\n').toStdString(), "");
  // It still goes away as the popup it was: on Escape, and on a press in another window of the application.
  QTest::keyClick(panel, Qt::Key_Escape);
  EXPECT_FALSE(panel->isVisible());
  app.shell().openPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
  QTest::mouseClick(window.rootView()->sidebar(), Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
}

namespace {

// The open popup menu as a screen reader gets it: its role and name, then each shown entry's name, with "✓" before
// the checked ones; entries that are no menu items are named by their role's number.
QStringList readMenu(QMenu* menu) {
  QStringList read;
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(menu);
  if (!a) return {QStringLiteral("(pas d'objet accessible)")};
  read << QStringLiteral("%1 %2").arg(a->role() == QAccessible::PopupMenu ? QStringLiteral("menu")
                                                                          : QStringLiteral("?"),
                                      a->text(QAccessible::Name));
  for (int i = 0; i < a->childCount(); ++i) {
    QAccessibleInterface* item = a->child(i);
    if (!item || item->role() == QAccessible::Separator || item->state().invisible) continue;
    if (item->role() != QAccessible::MenuItem) {
      read << QStringLiteral("role %1").arg(int(item->role()));
      continue;
    }
    read << (item->state().checked ? QStringLiteral("✓ ") : QString()) + item->text(QAccessible::Name);
  }
  return read;
}

QMenu* openPopup() {
  QMenu* menu = nullptr;
  waitUntil(
      [&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
      },
      5000);
  return menu;
}

void closePopups() {
  for (int i = 0; i < 5 && QApplication::activePopupWidget(); ++i) {
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QApplication::processEvents();
  }
}

}  // namespace

// The menu bar's menus, opened by a click on their title and from the keyboard (Alt and the title's letter, then
// Right to the next menu), are menus named by their title whose shown entries are menu items with their texts.
TEST(KeyboardAccess, TheMenuBarsMenusAreNamedMenusOfItemsHoweverTheyOpen) {
  QSettings().clear();
  VantelApp app;
  MainWindow& window = app.window();
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QMenuBar* bar = window.menuBar();
  const std::pair<QMenu*, QString> menus[] = {{app.shell().menu()->fileMenu(), QStringLiteral("Fichier")},
                                              {app.shell().menu()->goMenu(), QStringLiteral("Aller")},
                                              {app.shell().menu()->helpMenu(), QStringLiteral("Aide")}};
  const auto expected = [](QMenu* menu, const QString& name) {
    QStringList read{QStringLiteral("menu ") + name};
    for (QAction* a : menu->actions())
      if (!a->isSeparator() && a->isVisible()) read << a->text();
    return read.join(u'|').toStdString();
  };

  // By keys, from the sidebar where a Tab leaves the keyboard: Alt+F, then Right twice.
  QWidget* from = window.rootView()->sidebar()->itemButtons().value(0);
  ASSERT_NE(from, nullptr);
  from->setFocus(Qt::TabFocusReason);
  QTest::keyClick(from, Qt::Key_F, Qt::AltModifier);
  for (int i = 0; i < 3; ++i) {
    const auto& [menu, name] = menus[i];
    if (i > 0) QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Right);
    QMenu* open = openPopup();
    ASSERT_EQ(open, menu) << name.toStdString() << " by keys";
    EXPECT_EQ(readMenu(open).join(u'|').toStdString(), expected(menu, name)) << "by keys";
  }
  closePopups();

  // By a click on each title.
  for (const auto& [menu, name] : menus) {
    const QPoint title = bar->actionGeometry(menu->menuAction()).center();
    QTest::mouseMove(bar, title);
    QTest::mouseClick(bar, Qt::LeftButton, {}, title);
    QMenu* open = openPopup();
    ASSERT_EQ(open, menu) << name.toStdString() << " by a click";
    EXPECT_EQ(readMenu(open).join(u'|').toStdString(), expected(menu, name)) << "by a click";
    closePopups();
  }
}

// With a card shown, Tab reads the import screen as it is laid out: the card panel's column from top to bottom, its
// option chips included, and only then the project panel on its right.
TEST(KeyboardAccess, TabReadsTheCardPanelWholeBeforeTheProjectPanelBesideIt) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  WorkDiskImage work;
  ASSERT_TRUE(work.ok());
  QDir(work.mountPoint()).mkpath(QStringLiteral("P-Forel/2-RUSHS"));
  freshStartWithWorkDisk(work.uuid);
  VantelApp app;
  MainWindow& window = app.window();
  window.resize(1280, 900);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_TRUE(waitUntil([&] { return app.model().disksModel().work().has_value(); }, 60000));
  // A card of two clips, already read, and the project chosen.
  const QString cardRoot = makeTempDir(QStringLiteral("card"));
  DetectedCard card;
  card.id = QUuid::createUuid();
  card.volumePath = cardRoot;
  card.volumeName = QStringLiteral("EOS_DIGITAL");
  card.inspection.isCameraCard = true;
  for (const char* name : {"A001C001.MP4", "A001C002.MP4"}) {
    CardFile f;
    f.path = cardRoot + QStringLiteral("/") + QLatin1String(name);
    f.relativePath = QLatin1String(name);
    f.size = 1000;
    f.modified = QDateTime(QDate(2025, 6, 14), QTime(10, 0));
    f.kind = MediaKind::video;
    card.inspection.files << f;
  }
  app.model().cardsModel().setSelectedProject(QStringLiteral("P-Forel"));
  app.model().cardsModel().setCard(card);
  auto* view = qobject_cast<ImportView*>(window.rootView()->currentView());
  ASSERT_NE(view, nullptr);
  QWidget* projectPanel = view->findChild<QWidget*>(QStringLiteral("projectPanel"));
  ASSERT_TRUE(waitUntil(
      [&] {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
        if (!projectPanel || !view->cardPanel()->findChild<QWidget*>(QStringLiteral("options"))->isVisible())
          return false;
        for (QPushButton* b : projectPanel->findChildren<QPushButton*>())
          if (b->isVisible()) return true;
        return false;
      },
      30000));

  // One round of Tab from the sidebar's first entry.
  window.rootView()->sidebar()->itemButtons().value(0)->setFocus(Qt::TabFocusReason);
  const QList<QWidget*> stops = tabStops(&window, 80);
  QList<QWidget*> round;
  for (QWidget* w : stops) {
    if (round.contains(w)) break;
    round << w;
  }
  QStringList seen;
  int lastLeft = -1, firstRight = -1;
  for (int i = 0; i < round.size(); ++i) {
    QWidget* w = round[i];
    const bool right = projectPanel->isAncestorOf(w);
    seen << describe(w) + (right ? QStringLiteral(" (droite)") : QString());
    if (right && firstRight < 0) firstRight = i;
    if (view->cardPanel()->isAncestorOf(w)) lastLeft = i;
  }
  ASSERT_GE(firstRight, 0) << "the project panel is not reached:\n" << seen.join(u'\n').toStdString();
  ASSERT_GE(lastLeft, 0) << seen.join(u'\n').toStdString();
  EXPECT_LT(lastLeft, firstRight) << "the card panel's column is not read whole first:\n"
                                  << seen.join(u'\n').toStdString();
  // The option chips and the name editor's tokens among the left column, in their order.
  const auto at = [&](const QString& text) {
    for (int i = 0; i < round.size(); ++i)
      if (describe(round[i]).contains(text)) return i;
    return -1;
  };
  EXPECT_LT(at(QStringLiteral("«Proxys»")), at(QStringLiteral("«Rapport»")));
  EXPECT_LT(at(QStringLiteral("«Rapport»")), at(QStringLiteral("«Renommer»")));
  EXPECT_LT(at(QStringLiteral("«Renommer»")), at(QStringLiteral("«Détails»")));
  EXPECT_GE(at(QStringLiteral("[Retirer Date]")), 0) << seen.join(u'\n').toStdString();
}

// A screen asked by its shortcut takes the keyboard to its first field, also when a closed window left the keyboard
// on the sidebar.
TEST(KeyboardAccess, AScreenAskedByItsShortcutAfterTheSettingsWindowTakesTheKeyboard) {
  freshStartWithWorkDisk({});
  VantelApp app;
  MainWindow& window = app.window();
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QToolButton* settings = nullptr;
  for (QToolButton* b : window.rootView()->sidebar()->findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) settings = b;
  ASSERT_TRUE(settings && settings->isVisible());
  settings->setFocus(Qt::TabFocusReason);
  QTest::keyClick(settings, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] {
    QApplication::processEvents();
    return app.settingsWindow() && app.settingsWindow()->isActiveWindow();
  }));
  QWidget* opened = app.settingsWindow();
  QTest::keyClick(opened->focusWidget() ? opened->focusWidget() : opened, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !opened->isVisible(); }));
  window.activateWindow();  // as the window manager does; the offscreen platform does not
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  ASSERT_EQ(QApplication::focusWidget(), settings) << describe(QApplication::focusWidget()).toStdString();
  QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier);
  QApplication::processEvents();
  ASSERT_EQ(app.model().windowModel().screen(), Screen::library);
  ASSERT_NE(QApplication::focusWidget(), nullptr);
  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("librarySearch"))
      << describe(QApplication::focusWidget()).toStdString();
}

// A folder refused by « Restaurer… »: once its alert is read, the keyboard is back on the button.
TEST(KeyboardAccess, TheAlertOfARefusedRestoreFolderGivesTheKeyboardBackToTheButton) {
  freshStartWithWorkDisk({});
  const QString wrong = makeTempDir(QStringLiteral("notACopy"));
  VantelApp app;
  MainWindow& window = app.window();
  window.resize(1280, 860);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
  QPushButton* restore = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    QApplication::processEvents();
    restore = window.rootView()->currentView()->findChild<QPushButton*>(QStringLiteral("restoreCopy"));
    return restore && restore->isVisible();
  }));
  restore->setFocus(Qt::TabFocusReason);
  QTest::keyClick(restore, Qt::Key_Space);
  QPointer<QFileDialog> chooser = window.findChild<QFileDialog*>();
  ASSERT_TRUE(chooser && QTest::qWaitForWindowActive(chooser));
  auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_TRUE(name);
  name->setText(wrong);  // not typed: the completer's popup would take the Return
  QTest::keyClick(name, Qt::Key_Return);
  QPointer<QMessageBox> alert;
  ASSERT_TRUE(waitUntil([&] {
    QApplication::processEvents();
    for (QMessageBox* b : window.findChildren<QMessageBox*>())
      if (b->isVisible() && b->text().contains(QStringLiteral("vantel.sqlite absent"))) alert = b;
    return !alert.isNull();
  }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(alert));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return !alert || !alert->isVisible(); }));
  window.activateWindow();  // as the window manager does; the offscreen platform does not
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), restore) << describe(QApplication::focusWidget()).toStdString();
}
