// The import screen's disk badge and the quit, through the window: what the user sees after changing a disk's role,
// and what a refused quit leaves open.
#include "app/disks/disk_roles.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/screens/import/eject_button.h"
#include "app/screens/import/import_view.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/quit_guard.h"
#include "app/entry/shell_windows.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// No notification service answers in these tests: the session bus they would use does not exist.
const bool noSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantel-test-bus");

class ImportQuitScreensTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    // A second mount root on another file system: a backup disk there is another physical disk than the work one.
    otherRoot_ = QStringLiteral("/dev/shm/vantel-") + QFileInfo(mountRoot_).fileName();
    QDir().mkpath(otherRoot_);
    qputenv("VANTEL_MOUNT_ROOTS", (mountRoot_ + QLatin1Char(':') + otherRoot_).toUtf8());
    app_ = std::make_unique<VantelApp>();
    app_->window().resize(1280, 900);
    app_->window().show();
    settle();
  }
  void TearDown() override {
    app_.reset();
    ModelTest::TearDown();
    QDir(otherRoot_).removeRecursively();
  }

  AppModel& model() { return app_->model(); }
  MainWindow& window() { return app_->window(); }

  QAbstractButton* sidebarItem(const QString& title) {
    for (QAbstractButton* b : window().rootView()->sidebar()->itemButtons())
      if (b->text() == title) return b;
    return nullptr;
  }

  // The row of that disk in the sidebar's list, counted as its buttons are.
  static std::optional<int> rowOf(const SidebarDiskList& list, const QString& uuid) {
    int i = 0;
    for (const SidebarDisks::Group& g : list.shown().groups)
      for (const SidebarDisks::Row& r : g.rows) {
        if (r.uuid == uuid) return i;
        ++i;
      }
    return std::nullopt;
  }

  // « Disque d'archive » from that disk's menu in the sidebar's disk list, then back to « Importer ».
  void makeArchiveDisk(const QString& uuid) {
    QAbstractButton* disks = sidebarItem(QStringLiteral("Mes disques"));
    ASSERT_NE(disks, nullptr);
    QTest::mouseClick(disks, Qt::LeftButton);
    settle();
    auto* list = window().rootView()->sidebar()->findChild<SidebarDiskList*>();
    ASSERT_NE(list, nullptr);
    const std::optional<int> row = rowOf(*list, uuid);
    ASSERT_TRUE(row.has_value());
    QMenu* menu = list->menuFor(*row);
    ASSERT_NE(menu, nullptr);
    bool triggered = false;
    for (QAction* a : menu->actions())
      if (a->text() == QStringLiteral("Disque d'archive")) {
        a->trigger();
        triggered = true;
      }
    delete menu;
    ASSERT_TRUE(triggered);
    settle();
    ASSERT_TRUE(DiskRoles::holds(model().settings().archiveDisks, uuid));
    QAbstractButton* importer = sidebarItem(QStringLiteral("Importer"));
    ASSERT_NE(importer, nullptr);
    QTest::mouseClick(importer, Qt::LeftButton);
    settle();
  }

  // The open alert holding that button, once it shows.
  static QAbstractButton* alertButton(const QString& text) {
    QAbstractButton* found = nullptr;
    vantel::test::waitUntil([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
          for (QAbstractButton* b : box->buttons())
            if (QString(b->text()).remove(QLatin1Char('&')) == text) found = b;
      return found != nullptr;
    });
    return found;
  }

  QString otherRoot_;
  std::unique_ptr<VantelApp> app_;
};

}  // namespace

// SAUVE, the project's backup disk, is made an archive disk from its menu: the badge no longer says two copies are
// ready, and the next import has no backup copy to make on it.
TEST_F(ImportQuitScreensTest, ABackupDiskMadeAnArchiveDiskIsNoSecondCopyAnyMore) {
  ASSERT_TRUE(noSessionBus);
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString backup = otherRoot_ + QStringLiteral("/SAUVE");
  for (const QString& root : {work, backup}) QDir().mkpath(root + QStringLiteral("/P-Film"));
  model().changeSettings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("W-TRAVAIL"), QString()}};
    s.backupDisks = {{QStringLiteral("B-SAUVE"), QString()}};
  });
  mount(work, QStringLiteral("W-TRAVAIL"), 4'000'000'000'000);
  mount(backup, QStringLiteral("B-SAUVE"), 4'000'000'000'000);
  model().cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  settle();

  auto* view = qobject_cast<ImportView*>(window().rootView()->currentView());
  ASSERT_NE(view, nullptr);
  auto* badge = view->findChild<QLabel*>(QStringLiteral("diskStateText"));
  ASSERT_NE(badge, nullptr);
  // The project's folder on SAUVE made it the chosen backup disk.
  ASSERT_TRUE(
      vantel::test::waitUntil([&] { return model().cardsModel().chosenBackupUUID() == QStringLiteral("B-SAUVE"); }));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return badge->text() == QStringLiteral("Double sauvegarde prête"); }))
      << badge->text().toStdString();

  ASSERT_NO_FATAL_FAILURE(makeArchiveDisk(QStringLiteral("B-SAUVE")));
  view = qobject_cast<ImportView*>(window().rootView()->currentView());
  ASSERT_NE(view, nullptr);
  badge = view->findChild<QLabel*>(QStringLiteral("diskStateText"));
  ASSERT_NE(badge, nullptr);
  EXPECT_NE(badge->text(), QStringLiteral("Double sauvegarde prête"));
  if (model().cardsModel().twoDisks()) {
    EXPECT_EQ(badge->text(), QStringLiteral("Aucun disque de Sauvegarde branché"));
  }
  // What the next import would copy to: the work disk alone, never SAUVE as its second copy.
  EXPECT_FALSE(model().disksModel().backup().has_value());
  const std::optional<Destinations> to = model().disksModel().importDestinations();
  ASSERT_TRUE(to.has_value());
  for (const Destination& d : to->list()) EXPECT_NE(d.volumeUUID, QStringLiteral("B-SAUVE"));
}

// TRAVAIL, the disk the project was found on and so the import's work disk, is made an archive disk from its menu:
// the next import copies to the other work disk, never new rushes onto the archive disk.
TEST_F(ImportQuitScreensTest, AWorkDiskMadeAnArchiveDiskReceivesNoImportAnyMore) {
  ASSERT_TRUE(noSessionBus);
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  const QString other = otherRoot_ + QStringLiteral("/AUTRE");
  QDir().mkpath(work + QStringLiteral("/P-Film"));
  QDir().mkpath(other);
  model().changeSettings([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("W-TRAVAIL"), QString()}, {QStringLiteral("W-AUTRE"), QString()}};
  });
  mount(work, QStringLiteral("W-TRAVAIL"), 4'000'000'000'000);
  mount(other, QStringLiteral("W-AUTRE"), 4'000'000'000'000);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    return model().projectsModel().projectDisk().value(QStringLiteral("P-Film")) == QStringLiteral("W-TRAVAIL");
  }));
  model().cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  settle();
  ASSERT_TRUE(
      vantel::test::waitUntil([&] { return model().cardsModel().chosenWorkUUID() == QStringLiteral("W-TRAVAIL"); }));
  ASSERT_TRUE(model().disksModel().work().has_value());
  ASSERT_EQ(model().disksModel().work()->uuid, QStringLiteral("W-TRAVAIL"));

  ASSERT_NO_FATAL_FAILURE(makeArchiveDisk(QStringLiteral("W-TRAVAIL")));
  const std::optional<VolumeIdentity> now = model().disksModel().work();
  ASSERT_TRUE(now.has_value());
  EXPECT_EQ(now->uuid, QStringLiteral("W-AUTRE"));
  const std::optional<Destinations> to = model().disksModel().importDestinations();
  ASSERT_TRUE(to.has_value());
  for (const Destination& d : to->list()) EXPECT_NE(d.volumeUUID, QStringLiteral("W-TRAVAIL"));
}
