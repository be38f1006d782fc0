// The application's windows for the keyboard and assistive technology: every icon-only button is named, the
// help window and the notices open from the menu bar, the tour starts from the welcome sheet.
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/entry/shell_windows.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "core/database/app_database.h"
#include "platform/app_paths.h"
#include "app/screens/shell/help_mode.h"
#include "app/screens/shell/help_mode_button.h"
#include "app/screens/shell/root_view.h"
#include "app/screens/shell/main_menu.h"
#include "app/screens/shell/main_window.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

QStringList unnamedIconButtons(QWidget* top) {
  QStringList found;
  for (QAbstractButton* b : top->findChildren<QAbstractButton*>()) {
    // Qt's own inner buttons (the menu bar's overflow chevron) are named by Qt.
    if (b->objectName().startsWith(QLatin1String("qt_"))) continue;
    if (!b->isVisibleTo(top) || !b->text().isEmpty() || b->icon().isNull()) continue;
    if (b->accessibleName().isEmpty())
      found.append(b->objectName() + u'@' + QString::fromUtf8(b->metaObject()->className()));
  }
  return found;
}

}  // namespace

TEST(ShellAccess, IconOnlyButtonsAreNamedAndTheMenusOpenTheShellWindows) {
  QSettings().clear();
  VantelApp app;
  app.window().show();
  HelpMode::setOn(true);  // the help badges show too
  QApplication::processEvents();
  EXPECT_EQ(unnamedIconButtons(&app.window()).join(u' ').toStdString(), "");

  ShellWindows& shell = app.shell();
  QAction* help = MainMenu::find(shell.menu()->helpMenu(), QStringLiteral("Aide de Vantel Studio"));
  ASSERT_NE(help, nullptr);
  help->trigger();
  ASSERT_NE(shell.helpWindow(), nullptr);
  EXPECT_TRUE(shell.helpWindow()->isVisible());
  EXPECT_EQ(unnamedIconButtons(shell.helpWindow()).join(u' ').toStdString(), "");
  // Closed by keys alone, from its search field where it opens (there may be no window manager to close it), and
  // announced as a window by its title.
  for (const QKeyCombination keys : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL, Qt::Key_W)}) {
    help->trigger();
    HelpWindow* window = shell.helpWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(window->searchField()));
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(window);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Window);
    EXPECT_EQ(a->text(QAccessible::Name), QStringLiteral("Aide de Vantel Studio"));
    QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
    EXPECT_FALSE(window->isVisible()) << "not closed by " << QKeySequence(keys).toString().toStdString();
  }
  help->trigger();
  MainMenu::find(shell.menu()->helpMenu(), QStringLiteral("Licences et logiciels libres"))->trigger();
  ASSERT_NE(shell.licencesWindow(), nullptr);
  EXPECT_TRUE(shell.licencesWindow()->isVisible());
  // The help-mode switch's "Toute l'aide…" opens the same help window.
  HelpWindow* opened = shell.helpWindow();
  opened->close();
  QPushButton* allHelp = app.window().rootView()->helpModeButton()->allHelpButton();
  ASSERT_TRUE(allHelp->isVisible());
  QTest::mouseClick(allHelp, Qt::LeftButton);
  EXPECT_TRUE(opened->isVisible());
  EXPECT_EQ(shell.helpWindow(), opened);
  HelpMode::setOn(false);
  EXPECT_FALSE(allHelp->isVisible());

  // No tray on this platform: a card shown does not open the panel; the menu entry does.
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  emit app.model().menuBarPanelWanted();
  QApplication::processEvents();
  EXPECT_FALSE(shell.panel()->isVisible());
  EXPECT_TRUE(shell.menu()->panelAction()->isVisible());
  shell.menu()->panelAction()->trigger();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return shell.panel()->isVisible(); }));
  EXPECT_EQ(unnamedIconButtons(shell.panel()).join(u' ').toStdString(), "");
  shell.panel()->hide();

  // "Commencer la visite" of the welcome sheet starts the guided tour.
  app.showReleaseNotes({});
  ReleaseNotesSheet* sheet = app.releaseNotesSheet();
  ASSERT_NE(sheet, nullptr);
  QTest::mouseClick(sheet->rightButton(), Qt::LeftButton);  // "Suivant"
  ASSERT_EQ(sheet->rightButton()->text(), QStringLiteral("Commencer la visite"));
  QTest::mouseClick(sheet->rightButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return shell.tour() && shell.tour()->isVisible(); }));
  EXPECT_EQ(shell.tour()->page(), 0);
  // "Revoir la visite guidée" brings back the same tour rather than a second one.
  WelcomeTour* first = shell.tour();
  MainMenu::find(shell.menu()->helpMenu(), QStringLiteral("Revoir la visite guidée"))->trigger();
  EXPECT_EQ(shell.tour(), first);
  shell.tour()->finish();
}

TEST(ShellAccess, NewProjectFromTheMenuOpensOneSheetOverTheMainWindow) {
  QSettings().clear();
  VantelApp app;
  app.window().show();
  app.window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
  ShellWindows& shell = app.shell();
  QAction* entry = MainMenu::find(shell.menu()->fileMenu(), QStringLiteral("Nouveau projet…"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
  QTest::keyClick(&app.window(), Qt::Key_N, Qt::ControlModifier);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return shell.newProjectSheet() && shell.newProjectSheet()->isVisible(); }));
  NewProjectSheet* sheet = shell.newProjectSheet();
  EXPECT_EQ(sheet->parentWidget(), &app.window());
  EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
  // Asked again while it is open: the same sheet, not a second one.
  entry->trigger();
  EXPECT_EQ(shell.newProjectSheet(), sheet);
  EXPECT_EQ(app.window().findChildren<NewProjectSheet*>().size(), 1);
  sheet->close();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !shell.newProjectSheet(); }));

  // Without a project chosen there is nothing to copy twice.
  shell.menu()->refresh();
  EXPECT_FALSE(shell.menu()->doubleBackupAction()->isEnabled());
}

TEST(ShellAccess, ImportsOwedASecondCopyShowInTheSidebarAndTheTrayPanelAlike) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  VantelApp app;
  app.window().show();
  AppModel& model = app.model();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model.libraryModel().db() != nullptr; }));
  auto* banner = app.window().findChild<QLabel*>(QStringLiteral("backupBanner"));
  ASSERT_NE(banner, nullptr);
  EXPECT_FALSE(banner->isVisibleTo(&app.window()));

  // Two imports of an event's shoot whose second copy waits for the backup disk.
  const QDateTime now = QDateTime::currentDateTime();
  IngestPlan plan{*ProjectName::existingFolder(QStringLiteral("P-Tournage")), QStringLiteral("R5C"), {}, {}, 0, {}};
  for (int i = 0; i < 2; ++i)
    model.libraryModel().db()->recordIngest(plan, {}, 1, IngestRecord::Status::backupPending, std::nullopt, now, now,
                                            Destination{QStringLiteral("W-UUID"), QStringLiteral("/media/Travail/")},
                                            std::nullopt);
  model.projectsModel().refreshPending();
  const QString owed = QStringLiteral("2 imports attendent la Sauvegarde");
  ASSERT_TRUE(vantel::test::waitUntil([&] { return banner->text() == owed; }));
  EXPECT_TRUE(banner->isVisibleTo(&app.window()));
  app.shell().openPanel();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return app.shell().panel()->isVisible(); }));
  EXPECT_TRUE(app.shell().panel()->activityTexts().contains(owed));
  EXPECT_TRUE(app.shell().panel()->activityTexts().contains(QStringLiteral("branche-la")));
  app.shell().panel()->hide();
}
