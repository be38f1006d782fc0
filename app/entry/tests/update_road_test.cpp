// The updates road: from the settings window's general page, the shipped (keyless) build says once that it does not
// update itself and offers no check, in the block or the menu; then, with a test site and key, the user turns the
// launch check off and on and asks for a check: the sheet offers the announced version over the main window and
// "Plus tard" closes it. All with the mouse on the real widgets; the block and the sheet are shot to the screenshots
// folder.
#include "app/screens/diagnostics/tester_journal_section.h"
#include "app/entry/tests/user_road_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/screens/player/preview_lut_section.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/quit_guard.h"
#include "app/screens/updates/update_settings_section.h"
#include "app/screens/updates/update_sheet.h"
#include "app/updates/tests/update_fixture.h"
#include "platform/app_paths.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

using namespace vantel::test;
using namespace vantel::road;

// The application at its first start, its window shown; none when the window never shows.
std::unique_ptr<VantelApp> firstStart() {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  auto app = std::make_unique<VantelApp>();
  app->window().resize(1280, 900);
  app->window().show();
  if (!QTest::qWaitForWindowExposed(&app->window())) return nullptr;
  return app;
}

// The settings window, opened by a click on « Réglages »; none when it does not open.
SettingsWindow* openSettings(VantelApp& app) {
  QToolButton* open = nullptr;
  for (QToolButton* b : app.window().findChildren<QToolButton*>())
    if (b->text() == QStringLiteral("Réglages")) open = b;
  if (!open) return nullptr;
  QTest::mouseClick(open, Qt::LeftButton);
  SettingsWindow* settings = app.settingsWindow();
  return settings && waitUntil([&] { return settings->isVisible(); }, 5000) ? settings : nullptr;
}

TEST(UpdateRoad, TheUpdatesBlockAndTheSheetByClicks) {
  auto app = firstStart();
  ASSERT_TRUE(app);
  AppModel& model = app->model();
  MainWindow& window = app->window();

  SettingsWindow* settings = openSettings(*app);
  ASSERT_NE(settings, nullptr);
  settings->resize(820, 900);
  auto* section = settings->page()->findChild<UpdateSettingsSection*>();
  ASSERT_NE(section, nullptr) << "the general page has no updates block";
  // Between the tester journal and the Log preview.
  auto y = [&](QWidget* w) { return w->mapTo(settings->page(), QPoint(0, 0)).y(); };
  QWidget* journal = settings->page()->findChild<TesterJournalSection*>();
  QWidget* preview = settings->page()->findChild<PreviewLUTSection*>();
  ASSERT_TRUE(journal && preview);
  EXPECT_LT(y(journal), y(section));
  EXPECT_LT(y(section), y(preview));
  QStringList texts;
  for (QLabel* l : section->findChildren<QLabel*>()) texts << l->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Mises à jour")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Chercher au lancement")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Une fois par jour. Tu choisis ensuite d'installer, ou plus tard.")));
  auto* area = settings->findChild<QScrollArea*>(QStringLiteral("settingsPage"));
  ASSERT_NE(area, nullptr);
  area->ensureWidgetVisible(section, 0, 40);
  shoot(settings, QStringLiteral("general-updates"));

  // The shipped build has no key: the block says once what this version does and offers nothing that would not act,
  // nor does the menu.
  EXPECT_FALSE(section->checkAtLaunch()->isChecked());
  EXPECT_FALSE(section->checkAtLaunch()->isVisible());
  EXPECT_FALSE(section->checkNow()->isVisible());
  QStringList shown;
  for (QLabel* l : section->findChildren<QLabel*>())
    if (l->isVisible() && !l->text().isEmpty()) shown << l->text();
  EXPECT_EQ(shown,
            (QStringList{QStringLiteral("Mises à jour"),
                         QStringLiteral("Cette version ne se met pas à jour toute seule : installe les suivantes "
                                        "comme tu as installé celle-ci.")}));
  QStringList offered;
  for (QAction* a : window.findChildren<QAction*>())
    if (a->text().contains(QStringLiteral("mise à jour"), Qt::CaseInsensitive)) offered << a->text();
  EXPECT_TRUE(offered.isEmpty()) << offered.join(u'\n').toStdString();
  EXPECT_FALSE(model.settings().lastUpdateCheck);
  EXPECT_EQ(app->updateSheet(), nullptr);

  // With a site and a key: the same button finds the announcement and the sheet offers it.
  UpdateRoad road;
  road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
  model.updateCenter().setConfig(road.config);
  EXPECT_FALSE(section->notSelfUpdating()->isVisible());
  EXPECT_TRUE(section->checkNow()->isVisible());
  // The launch check, on by default, off and on again: saved at once.
  ASSERT_TRUE(section->checkAtLaunch()->isChecked());
  QTest::mouseClick(section->checkAtLaunch(), Qt::LeftButton);
  EXPECT_FALSE(model.settings().updateCheckAtLaunch);
  QTest::mouseClick(section->checkAtLaunch(), Qt::LeftButton);
  EXPECT_TRUE(model.settings().updateCheckAtLaunch);
  QTest::mouseClick(section->checkNow(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return app->updateSheet() && app->updateSheet()->isVisible(); }, 30000));
  UpdateSheet* sheet = app->updateSheet();
  EXPECT_EQ(sheet->parentWidget(), &window);
  EXPECT_EQ(sheet->title()->text(), QStringLiteral("Vantel Studio 9.41 est disponible"));
  EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Installer et relancer"));
  shoot(sheet, QStringLiteral("update-sheet"));
  QTest::mouseClick(sheet->later(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !app->updateSheet() || !app->updateSheet()->isVisible(); }, 5000));
  EXPECT_FALSE(model.updateCenter().show());
  EXPECT_TRUE(model.updateCenter().offer());
  EXPECT_EQ(road.quits, 0);
}

// The swap scripts of the road's installs still running.
int waitingScripts(const UpdateRoad& road) {
  const QByteArray scripts = QFile::encodeName(road.config.layout.tempDir + QStringLiteral("/vantel-maj-"));
  int n = 0;
  for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    QFile cmdline(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
    if (pid.toLongLong() > 0 && cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(scripts)) ++n;
  }
  return n;
}

// Runs the event loop, in which the quit is asked, until the quit question is answered « Continuer la copie »;
// the questions asked, or "no question" when none came within the limit. The loop's end stops the test's own child
// processes, its update site among them.
QStringList keepCopyingWhenAsked() {
  QStringList asked;
  QTimer answer;
  answer.setInterval(5);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    answer.stop();
    asked << box->text();
    for (QAbstractButton* b : box->buttons())
      if (b->text() == QStringLiteral("Continuer la copie")) b->click();
    QTimer::singleShot(500, [] { QCoreApplication::exit(0); });
  });
  answer.start();
  QTimer never;
  never.setSingleShot(true);
  never.callOnTimeout([] { QCoreApplication::exit(4); });
  never.start(60000);
  if (QApplication::exec() != 0) asked << QStringLiteral("no question");
  return asked;
}

// The install is ready and asks to quit while a card copies; the user keeps the copy. The sheet no longer stays
// greyed over the window with nothing to press: it says the new version waits for the quit, and Escape closes it;
// the swap script still waits for the end of the run.
TEST(UpdateRoad, AQuitRefusedForACopyLeavesTheSheetUsableAndTheInstallWaiting) {
  auto app = firstStart();
  ASSERT_TRUE(app);
  AppModel& model = app->model();
  MainWindow& window = app->window();
  UpdateRoad road;
  road.publish(road.offer(QStringLiteral("vantel-41.tar"), 41, road.startsAndStays("new")));
  model.updateCenter().setConfig(road.config);
  const QString before = road.oldTreeProgram();

  SettingsWindow* settings = openSettings(*app);
  ASSERT_NE(settings, nullptr);
  auto* section = settings->page()->findChild<UpdateSettingsSection*>();
  ASSERT_NE(section, nullptr);
  const auto checkNow = [&] {
    QTest::mouseClick(section->checkNow(), Qt::LeftButton);
    return waitUntil([&] { return app->updateSheet() && app->updateSheet()->isVisible(); }, 30000);
  };
  ASSERT_TRUE(checkNow());
  UpdateSheet* sheet = app->updateSheet();

  // A card copy runs from here on, as the quit guard reads it.
  window.quitGuard()->setSituation([] { return QuitGuard::Situation{.cardBusy = true}; });
  QTest::mouseClick(sheet->mainButton(), Qt::LeftButton);
  ASSERT_EQ(keepCopyingWhenAsked(), QStringList{QStringLiteral("Une carte est en cours de copie")});
  ASSERT_EQ(app->updateSheet(), sheet);
  const QString waiting = QStringLiteral(
      "La copie continue : Vantel Studio n'a pas quitté. La nouvelle version est prête, elle s'installera quand tu "
      "quitteras Vantel Studio.");
  EXPECT_EQ(sheet->status()->text(), waiting);
  EXPECT_FALSE(sheet->progress()->isVisible());
  EXPECT_TRUE(sheet->later()->isEnabled());
  EXPECT_TRUE(sheet->mainButton()->isEnabled());

  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(waitUntil([&] { return !app->updateSheet(); }, 5000)) << "Escape left the sheet over the window";
  EXPECT_FALSE(model.updateCenter().show());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

  EXPECT_EQ(waitingScripts(road), 1);
  EXPECT_EQ(road.oldTreeProgram(), before);  // nothing swapped while the application runs
}

}  // namespace
