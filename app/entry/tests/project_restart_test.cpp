// The project chosen for a card comes back at the next start: a card imported into a project by clicks, the
// application quit and started again on the same home, and the next card finds that project chosen and "Importer"
// ready (root only: the work disk is an ext4 image loop-mounted under a mount root of the test's own).
#include "app/entry/tests/keyboard_access.h"
#include "app/entry/tests/work_disk_image.h"
#include "app/entry/vantel_app.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/root/app_model.h"
#include "app/screens/import/card_panel.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/import/import_view.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/root_view.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QThreadPool>
#include <QUuid>

#include <memory>

namespace {

using namespace vantel::test;

void settle() {
  for (int i = 0; i < 3; ++i) {
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
  }
}

// A folder of two clips shown as the card to import, as a folder import shows it.
DetectedCard folderCard(const QString& root) {
  DetectedCard card;
  card.id = QUuid::createUuid();
  card.volumePath = root;
  card.volumeName = QStringLiteral("EOS_DIGITAL");
  card.isFolder = true;
  card.inspection.isCameraCard = true;
  for (const char* name : {"A001C001.MP4", "A001C002.MP4"}) {
    const QString path = root + u'/' + QLatin1String(name);
    writeFile(path, QByteArray(4096, 'v'));
    CardFile f;
    f.path = path;
    f.relativePath = QLatin1String(name);
    f.size = 4096;
    f.modified = QDateTime(QDate(2025, 6, 14), QTime(10, 0));
    f.kind = MediaKind::video;
    card.inspection.files << f;
  }
  return card;
}

// The running application's card panel once a card is shown with its choices drawn.
CardPanel* shownCardPanel(VantelApp& app) {
  auto* view = qobject_cast<ImportView*>(app.window().rootView()->currentView());
  if (!view) return nullptr;
  settle();
  return view->cardPanel();
}

QPushButton* importButton(CardPanel* panel) { return panel->findChild<QPushButton*>(QStringLiteral("importButton")); }

// The project field's row of that project, shown.
QPushButton* projectRow(QWidget* root, const QString& name) {
  for (QPushButton* row : root->findChildren<QPushButton*>(QStringLiteral("projectRow")))
    if (row->isVisible())
      for (QLabel* l : row->findChildren<QLabel*>(QStringLiteral("projectName")))
        if (l->text() == name) return row;
  return nullptr;
}

}  // namespace

TEST(ProjectRestart, TheLastProjectIsChosenAgainForTheNextCardAfterARestart) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  WorkDiskImage work;
  ASSERT_TRUE(work.ok());
  for (const char* project : {"P-Forel/2-RUSHS", "P-Autre/2-RUSHS"})
    QDir(work.mountPoint()).mkpath(QLatin1String(project));
  freshStartWithWorkDisk(work.uuid);
  const QString cards = makeTempDir(QStringLiteral("cards"));

  {
    // First run: the project picked in the project field, the card imported with "Importer".
    auto app = std::make_unique<VantelApp>();
    app->window().resize(1280, 900);
    app->window().show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
    ASSERT_TRUE(waitUntil([&] { return app->model().disksModel().work().has_value(); }, 60000));
    app->model().cardsModel().setCard(folderCard(cards + QStringLiteral("/A")));
    QPushButton* row = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
          settle();
          row = projectRow(&app->window(), QStringLiteral("P-Forel"));
          return row != nullptr;
        },
        60000))
        << "P-Forel is not offered";
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app->model().cardsModel().selectedProject() == QStringLiteral("P-Forel"); }));
    CardPanel* panel = shownCardPanel(*app);
    ASSERT_NE(panel, nullptr);
    QPushButton* import = importButton(panel);
    ASSERT_TRUE(import && waitUntil(
                              [&] {
                                settle();
                                return import->isEnabled();
                              },
                              30000))
        << "the first card cannot be imported";
    QTest::mouseClick(import, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !app->model().importsModel().jobs().isEmpty(); }, 30000));
    ASSERT_TRUE(waitUntil(
        [&] {
          settle();
          const ImportJob& j = app->model().importsModel().jobs().first();
          return j.step == ImportJob::Step::done || j.step == ImportJob::Step::failed;
        },
        60000));
    app.reset();
  }

  // Second run on the same home: a new card finds P-Forel chosen and can be imported at once.
  VantelApp app;
  app.window().resize(1280, 900);
  app.window().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
  ASSERT_TRUE(waitUntil([&] { return app.model().disksModel().work().has_value(); }, 60000));
  app.model().cardsModel().setCard(folderCard(cards + QStringLiteral("/B")));
  CardPanel* panel = shownCardPanel(app);
  ASSERT_NE(panel, nullptr);
  QPushButton* import = importButton(panel);
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(waitUntil(
      [&] {
        settle();
        return import->isEnabled();
      },
      30000))
      << "\"Importer\" waits for a project: " << import->text().toStdString();
  QLabel* chosen = nullptr;
  for (QLabel* l : app.window().findChildren<QLabel*>(QStringLiteral("chosenProject")))
    if (l->isVisible()) chosen = l;
  ASSERT_NE(chosen, nullptr) << "no project shows as chosen";
  EXPECT_EQ(chosen->text(), QStringLiteral("P-Forel"));
  // The import screen as it greets the next card, at the window's smallest size.
  app.window().resize(1080, 620);
  settle();
  const QString shots = vantel::test::screenshotsFolder(QStringLiteral("wtB-shots"));
  QDir().mkpath(shots);
  app.window().grab().save(shots + QStringLiteral("/import-after-restart-1080x620.png"));
}

// The disk list draws its rows anew on each change and lets the old ones go with deleteLater; they read the model
// until they are deleted, and a background read of theirs may answer after: none outlives the application, or the
// next start in the process runs that answer on a model already gone.
TEST(ProjectRestart, NoSidebarRowDrawnBeforeOutlivesTheApplication) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  WorkDiskImage work;
  ASSERT_TRUE(work.ok());
  freshStartWithWorkDisk(work.uuid);
  auto app = std::make_unique<VantelApp>();
  app->window().resize(1280, 900);
  app->window().show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&app->window()));
  auto* disks = app->window().findChild<SidebarDiskList*>();
  ASSERT_NE(disks, nullptr);
  ASSERT_TRUE(waitUntil(
      [&] {
        settle();
        return !disks->groupHeaders().isEmpty() && disks->groupHeaders()[0]->isVisible();
      },
      60000))
      << "the work disk's group is not in the sidebar";
  const auto teamRows = [] {
    int n = 0;
    for (const QWidget* w : QApplication::allWidgets()) n += w->objectName() == QLatin1String("teamDisks");
    return n;
  };
  ASSERT_GT(teamRows(), 0);

  // Folding the group draws the list again; the application ends before the event loop turns.
  QTest::mouseClick(disks->groupHeaders()[0], Qt::LeftButton);
  app.reset();
  EXPECT_EQ(teamRows(), 0) << "rows of the sidebar outlived the application";
}
