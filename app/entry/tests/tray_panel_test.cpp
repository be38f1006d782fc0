// The tray panel with real disks (root only): a card and the work and backup disks are loop-mounted under the test's
// own mount root; the panel shows the card, imports it with a click on its "Importer" button as the Import screen
// does, and its activity list follows the copy to its end. Screenshots go to <build>/shots (VANTEL_SHOTS_DIR).
#include "app/entry/shell_windows.h"
#include "app/entry/tests/user_road_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/import/import_controller.h"
#include "app/screens/menubar/menu_bar_extra.h"
#include "app/screens/menubar/menu_bar_panel.h"
#include "app/root/app_model.h"
#include "app/screens/projects/project_field.h"
#include "app/screens/shell/main_window.h"
#include "core/ingest/tests/card_fixtures.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

using namespace vantel::test;
using namespace vantel::road;

namespace {
// Five passes over the event queue let pending layout and paint events, and those they post in
// turn, run before the grab. A failed save is an EXPECT, so the test goes on without that picture.
void shootPanel(QWidget* panel, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(panel->grab().save(shotsDir() + QStringLiteral("/tray-") + name + QStringLiteral(".png")));
}
}  // namespace

TEST(TrayPanel, ImportsTheShownCardWithItsButtonAndFollowsTheCopy) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the card and the disks";
  // Settings and application data are wiped before VantelApp is built below, so roles, projects or
  // cards left by an earlier run cannot satisfy the waits.
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRootsFor roots(mountRoot);
  const QString workUUID = newUUID();
  const QString backupUUID = newUUID();
  LoopImage workDisk(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 48);
  LoopImage backupDisk(mountRoot + QStringLiteral("/SAUVEGARDE"), QStringLiteral("SAUVEGARDE"), backupUUID, 48);
  ASSERT_TRUE(workDisk.ok() && backupDisk.ok());
  // Declared ahead of the app but left empty: the panel is first checked without a card. Locals
  // are destroyed in reverse order, so the mount also outlives the app when an ASSERT returns
  // early.
  std::unique_ptr<LoopImage> card;
  QJsonObject options;
  options[QStringLiteral("ejectWhenDone")] = false;
  saveOptions(options);

  auto app = std::make_unique<VantelApp>();
  CopyGate gate;
  AppModel& model = app->model();
  app->window().show();
  giveRoles(*app, QStringLiteral("TRAVAIL"), QStringLiteral("SAUVEGARDE"));
  // A fatal assertion inside a helper returns from that helper only; this check stops the test
  // itself.
  if (HasFatalFailure()) return;
  ASSERT_TRUE(waitUntil([&] { return model.disksModel().work() && model.disksModel().backup(); }, 60000));

  // Nothing yet: the panel opens from the menu entry (no tray here) with its empty state.
  app->shell().openPanel();
  MenuBarPanel* panel = app->shell().panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(waitUntil([&] { return panel->isVisible(); }));
  EXPECT_FALSE(panel->cardSection()->isVisible());
  EXPECT_TRUE(panel->activityTexts().contains(QStringLiteral("Rien en cours. Branche une carte.")));
  shootPanel(panel, QStringLiteral("empty"));

  CardOptions canon;
  canon.volumeName = QStringLiteral("EOS_R5");
  // The volume is mounted before makeCard fills it, since files written to the folder earlier
  // would be hidden beneath the mount. The folder and canon.volumeName carry the same name,
  // EOS_R5.
  card = std::make_unique<LoopImage>(mountRoot + QStringLiteral("/EOS_R5"), QStringLiteral("EOS_R5"));
  ASSERT_TRUE(card->ok());
  makeCard(CardFamily::canonDcim, mountRoot, canon);
  // The null test comes first because no card may be shown yet; comparing paths then makes sure it
  // is this one.
  ASSERT_TRUE(waitUntil(
      [&] { return model.cardsModel().card() && model.cardsModel().card()->volumePath == card->mountPoint(); }, 60000));
  // Needs the wait above to have succeeded, as the card is dereferenced here without a null test.
  ASSERT_TRUE(waitUntil([&] { return !model.cardsModel().card()->probing; }, 60000));
  // The project is typed and made in the panel's own project field.
  app->shell().openPanel();
  auto* field = panel->findChild<ProjectField*>();
  ASSERT_NE(field, nullptr) << "the panel has no project field";
  ASSERT_TRUE(waitUntil([&] { return field->searchField()->isVisible(); }));
  QTest::keyClicks(field->searchField(), QStringLiteral("P-Panneau"));
  ASSERT_TRUE(waitUntil([&] { return field->createButton()->isVisible(); }));
  QTest::mouseClick(field->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.cardsModel().selectedProject() == QStringLiteral("P-Panneau"); }, 60000));
  QPushButton* importButton = panel->importButton();
  // Visible is not enough: a disabled button ignores the mouse click sent further down. On a
  // timeout the panel's own blocker texts become the failure message.
  ASSERT_TRUE(waitUntil([&] { return importButton->isVisible() && importButton->isEnabled(); }, 60000))
      << panel->blockerTexts().join(u'\n').toStdString();
  EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("cardTitle"))->text().startsWith(QStringLiteral("EOS_R5")));
  EXPECT_TRUE(panel->findChild<QLabel*>(QStringLiteral("destination0"))->text().contains(QStringLiteral("TRAVAIL")));
  shootPanel(panel, QStringLiteral("card"));

  // The hooks go in before the click, so that the copy stops at the gate and cannot finish before
  // the panel is examined.
  model.imports().setCopyHooks(gate.hooks());
  QTest::mouseClick(importButton, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return gate.held->load() == 1; }, 60000)) << "the copy did not start";
  // A job can exist before it has progress, hence the chain of tests. Bytes must be counted while
  // the gate still holds the copy.
  ASSERT_TRUE(waitUntil([&] {
    const ImportJob* j = jobFor(model, QStringLiteral("EOS_R5"));
    return j && j->progress && j->progress->bytesDone > 0;
  }));
  app->shell().openPanel();
  ASSERT_TRUE(waitUntil([&] {
    return panel->activityTexts().contains(QStringLiteral("Copie et vérification")) ||
           std::any_of(panel->activityTexts().begin(), panel->activityTexts().end(),
                       [](const QString& t) { return t.startsWith(QStringLiteral("Copie et vérification")); });
  }));
  // Only the width is compared; the digits drawn are not read.
  EXPECT_TRUE(app->shell().extra()->labelPixmap().width() > 22) << "the label shows no percentage";
  shootPanel(panel, QStringLiteral("importing"));

  *gate.open = true;
  ASSERT_TRUE(waitUntil([&] { return jobFor(model, QStringLiteral("EOS_R5"))->finished(); }, 180000));
  // Looked up afresh once the wait is over. Finishing alone does not prove success, so the step is
  // compared with done, and the job's message is printed if it differs.
  const ImportJob* done = jobFor(model, QStringLiteral("EOS_R5"));
  EXPECT_EQ(done->step, ImportJob::Step::done) << done->message.value_or(QString()).toStdString();
  EXPECT_TRUE(done->formatable);
  app->shell().openPanel();
  ASSERT_TRUE(waitUntil([&] { return panel->activityTexts().contains(QStringLiteral("Formatable")); }));
  // The comparison is case-sensitive, so both spellings of the heading are accepted.
  EXPECT_TRUE(panel->activityTexts().contains(QStringLiteral("DERNIÈRES CARTES")) ||
              panel->activityTexts().contains(QStringLiteral("Dernières cartes")));
  shootPanel(panel, QStringLiteral("activity"));
  // The copies are on both disks, as the Import screen's import leaves them.
  EXPECT_FALSE(filesUnder(workDisk.mountPoint() + QStringLiteral("/P-Panneau")).isEmpty());
  // Only the presence of files is checked on each disk, not their contents.
  EXPECT_FALSE(filesUnder(backupDisk.mountPoint() + QStringLiteral("/P-Panneau")).isEmpty());
  panel->hide();
  // The app goes first, while the gate whose hooks it was given and the mounted volumes still
  // exist. Left to scope exit, the gate, declared later, would be destroyed before it.
  app.reset();
}
