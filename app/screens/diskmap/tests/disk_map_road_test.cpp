// The user's road through the disk screens over the real model and its disk services, on folders mounted as
// volumes of a fake mount table: reading a disk, checking it (then finding a damaged file), putting it to sleep and
// waking it from the sidebar, and ejecting it (refused while a program holds a file open on it).
#include "platform/child_process.h"
#include "tests/support/test_support.h"

#include <memory>

#include <QFile>
#include "app/screens/diskmap/disk_map_blocks.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/disks/disk_services.h"
#include "app/import/card_intake_controller.h"
#include "app/screens/import/eject_button.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/theme.h"
#include "common/vantel_error.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {

// Night mode's disk tools over the fake mount table: unmounting removes the volume, mounting puts it back.
class FakeDisks : public DiskController {
 public:
  FakeDisks(FakeVolumeSource& source, QMap<QString, VolumeInfo> known) : source_(source), known_(std::move(known)) {}
  bool isMounted(const QString& uuid) override {
    for (const VolumeInfo& v : source_.volumes())
      if (v.uuid == uuid) return true;
    return false;
  }
  void unmount(const QString& uuid) override { source_.unmount(known_.value(uuid).mountPoint); }
  void mount(const QString& uuid) override { source_.mount(known_.value(uuid), {1'000'000'000, 4'000'000'000}); }
  bool isAttached(const QString&) override { return true; }
  std::optional<QStringList> openBy(const QString&) override { return QStringList(); }

 private:
  FakeVolumeSource& source_;
  QMap<QString, VolumeInfo> known_;
};

class DiskMapRoadTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    QLocale::setDefault(QLocale(QLocale::French, QLocale::Switzerland));
  }
  void TearDown() override {
    view_.reset();
    list_.reset();
    services_.reset();
    ModelTest::TearDown();
  }

  void showScreens(DiskServices* services = nullptr) {
    AppModel& m = model();
    disks_ = services ? services : &m.diskServices();
    const DiskMap::Parts parts{m.settingsModel(), m.disksModel(), m.libraryModel(), m.libraryBrowser(),
                               m.windowModel()};
    const DiskMap::Services disks = vantel::diskmap::modelDiskServices(m, *disks_);
    view_ = std::make_unique<DiskMapView>(parts, disks, DiskMapServices::ejectControl(m.intake()));
    view_->resize(1100, 1100);
    view_->show();
    list_ = std::make_unique<SidebarDiskList>(parts, disks, DiskMapServices::ejectControl(m.intake()));
    list_->show();
    settle();
  }

  void triggerMenu(int row, const QString& text) {
    QMenu* menu = list_->menuFor(row);
    ASSERT_TRUE(menu);
    bool found = false;
    for (QAction* a : menu->actions())
      if (a->text() == text) {
        a->trigger();
        found = true;
      }
    delete menu;
    ASSERT_TRUE(found) << text.toStdString();
  }

  void shot(const QString& name) {
    settle();
    const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
    QDir().mkpath(dir);
    EXPECT_TRUE(view_->grab().toImage().save(dir + QStringLiteral("/diskmap-road-") + name + QStringLiteral(".png")));
  }

  std::atomic<bool> busy_ = false;
  std::unique_ptr<DiskServices> services_;
  DiskServices* disks_ = nullptr;  // the screens' disk services
  std::unique_ptr<DiskMapView> view_;
  std::unique_ptr<SidebarDiskList> list_;
};

}  // namespace

// Read a disk into the library from its panel, then check its files twice: all well, then one file changed.
TEST_F(DiskMapRoadTest, ReadsADiskAndChecksItsFiles) {
  AppModel& m = start();
  const QString disk = volumeFolder(QStringLiteral("RUSH-2017"), false);
  for (int i = 1; i <= 3; ++i)
    vantel::test::writeRandomFile(disk + QStringLiteral("/P-Noces/2-RUSHS/C000%1.MP4").arg(i), 40'000 + i, i);
  mount(disk, QStringLiteral("R1"));
  showScreens();
  DiskPanel* panel = view_->diskPanel(QStringLiteral("R1"));
  ASSERT_TRUE(panel);
  EXPECT_EQ(panel->scanButton()->text(), QStringLiteral("Lire ce disque"));
  QTest::mouseClick(panel->scanButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !m.diskServices().scans().scans().isEmpty(); }, 10000));
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        return m.diskServices().scans().scans().isEmpty() &&
               view_->loaded().stats.value(QStringLiteral("R1")).files == 3;
      },
      120000));
  settle();
  EXPECT_EQ(panel->scanButton()->text(), QStringLiteral("Chercher les nouveaux fichiers"));
  ASSERT_TRUE(panel->verifyButton()->isVisibleTo(panel));
  EXPECT_EQ(view_->findChild<QLabel*>(QStringLiteral("diskCount"))->text(), QStringLiteral("1 / 1 disques"));

  QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    const auto& checks = m.diskServices().checks().diskChecks();
    return checks.contains(QStringLiteral("R1")) && checks.value(QStringLiteral("R1")).report.has_value();
  }));
  settle();
  ASSERT_TRUE(panel->checkReport()->result());
  EXPECT_EQ(panel->checkReport()->result()->text(),
            QStringLiteral("Vérification terminée : 3 fichiers relus, aucun abîmé."));
  EXPECT_EQ(panel->checkReport()->result()->palette().color(QPalette::WindowText), Theme::green());

  // A file rots on the disk: the next check finds it and lists it in red.
  vantel::test::writeRandomFile(disk + QStringLiteral("/P-Noces/2-RUSHS/C0002.MP4"), 40'002, 99);
  QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    const auto& checks = m.diskServices().checks().diskChecks();
    return checks.value(QStringLiteral("R1")).report.has_value();
  }));
  settle();
  EXPECT_EQ(panel->checkReport()->result()->palette().color(QPalette::WindowText), Theme::red());
  EXPECT_EQ(panel->checkReport()->paths(), QStringList{QStringLiteral("✗ P-Noces/2-RUSHS/C0002.MP4")});
  shot(QStringLiteral("check"));
}

// Put a disk to sleep from the sidebar's menu, see it asleep on both screens, wake it from its menu.
TEST_F(DiskMapRoadTest, SleepsAndWakesADiskFromTheSidebar) {
  AppModel& m = start();
  const QString disk = volumeFolder(QStringLiteral("SAUV-A"), false);
  markScanned(QStringLiteral("S1"), disk);
  m.changeSettings([](AppSettings& s) { s.backupDisks = {{QStringLiteral("S1"), QString()}}; });
  VolumeInfo info;
  info.mountPoint = disk;
  info.uuid = QStringLiteral("S1");
  info.label = QStringLiteral("SAUV-A");
  mount(disk, QStringLiteral("S1"));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.diskServices().scans().scans().isEmpty(); }, 60000));
  DiskServices::Options options;
  options.controller = std::make_shared<FakeDisks>(fake_, QMap<QString, VolumeInfo>{{QStringLiteral("S1"), info}});
  services_ = std::make_unique<DiskServices>(m.diskInputs(), options);
  showScreens(services_.get());

  ASSERT_EQ(list_->shown().groups.first().title, QStringLiteral("Sauvegarde"));
  triggerMenu(0, QStringLiteral("Mettre en veille maintenant"));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return disks_->sleep().isSleeping(QStringLiteral("S1")); }));
  settle();
  EXPECT_EQ(list_->shown().groups.first().rows.first().detail, QStringLiteral("en veille"));
  EXPECT_EQ(list_->shown().groups.first().rows.first().symbol, QStringLiteral("moon.zzz.fill"));
  auto* row = view_->findChild<QWidget*>(QStringLiteral("diskRow-S1"));
  ASSERT_TRUE(row);
  EXPECT_TRUE(row->findChild<QLabel*>(QStringLiteral("diskRowLine"))->text().startsWith(QStringLiteral("En veille")));
  EXPECT_FALSE(view_->diskPanel(QStringLiteral("S1")));
  shot(QStringLiteral("sleeping"));
  list_->resize(236, list_->sizeHint().height());
  EXPECT_TRUE(list_->grab().toImage().save((vantel::test::screenshotsFolder(QStringLiteral("shots"))) +
                                           QStringLiteral("/diskmap-road-sidebar-sleeping.png")));

  triggerMenu(0, QStringLiteral("Réveiller"));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return view_->diskPanel(QStringLiteral("S1")) != nullptr; }));
  EXPECT_FALSE(disks_->sleep().isSleeping(QStringLiteral("S1")));
  EXPECT_TRUE(m.settings().sleepingDisks.isEmpty());
}

// Eject from the panel: while a program holds a file open the refusal names it; once closed, the disk goes.
TEST_F(DiskMapRoadTest, EjectsADiskAndNamesTheProgramThatHoldsIt) {
  AppModel& m = start();
  const QString disk = volumeFolder(QStringLiteral("LACIE"), false);
  vantel::test::writeFile(disk + QStringLiteral("/notes.txt"), "x");
  mount(disk, QStringLiteral("L1"));
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.diskServices().scans().scans().isEmpty(); }, 60000));
  m.intake().setEjectRetryInterval(std::chrono::milliseconds(1));
  m.intake().setEjector([this](const QString& mountPoint) {
    if (busy_) throw VantelError(QStringLiteral("la cible est occupée"));
    fake_.unmount(mountPoint);
  });
  showScreens();
  DiskPanel* panel = view_->diskPanel(QStringLiteral("L1"));
  ASSERT_TRUE(panel && panel->ejectControl());
  auto* eject = static_cast<EjectButton*>(panel->ejectControl());

  // A program working on the disk (its folder there, a file open): the open-file listing names it.
  // Started through our own spawner, not QProcess: its fork breaks the thread checker's build. Its parent is a shell,
  // as for a program of the user's: the application's own helpers are not named.
  auto holder =
      std::make_unique<ChildProcess>(QStringLiteral("/bin/sh"),
                                     QStringList{QStringLiteral("-c"),
                                                 QStringLiteral("(cd \"$1\" && exec tail -f notes.txt) & wait"),
                                                 QStringLiteral("sh"), disk});
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    const QByteArray child =
        vantel::test::readFile(QStringLiteral("/proc/%1/task/%1/children").arg(holder->pid())).trimmed();
    QFile comm(QStringLiteral("/proc/%1/comm").arg(QString::fromLatin1(child)));
    return !child.isEmpty() && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "tail";
  }));
  busy_ = true;
  QTest::mouseClick(eject->button(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return m.windowModel().lastError().has_value(); }, 60000));
  EXPECT_EQ(m.windowModel().lastError()->toStdString(),
            QStringLiteral("LACIE n'a pas pu être éjecté : un fichier est ouvert dans tail. Ferme-le, "
                           "puis réessaie.")
                .toStdString());
  EXPECT_TRUE(view_->diskPanel(QStringLiteral("L1")));
  holder->stop();
  holder.reset();
  m.windowModel().setLastError(std::nullopt);

  busy_ = false;
  QTest::mouseClick(static_cast<EjectButton*>(view_->diskPanel(QStringLiteral("L1"))->ejectControl())->button(),
                    Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return view_->diskPanel(QStringLiteral("L1")) == nullptr; }));
  EXPECT_EQ(m.windowModel().lastError(), std::nullopt);
}
