// A project imported to a work and a backup disk, then the backup's copy rots: « Vérifier les fichiers » clicked on
// the backup disk's panel finds it, and from then on the « Sauvegardes » screen no longer calls the project backed
// up, the same after the library is opened again.
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "app/screens/diskmap/disk_map_blocks.h"
#include "app/screens/diskmap/disk_map_services.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/disk_panel.h"
#include "app/screens/diskmap/tests/disk_map_fixture.h"
#include "app/screens/shell/theme.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace {

const QString project = QStringLiteral("P-Noces");
const QString target = QStringLiteral("2-RUSHS/A001.MP4");

class DamagedCopyRoadTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.backupDisks = {{QStringLiteral("B1"), QString()}};
    s.save();
  }

  // The card's clip copied and verified on both disks by one import, both disks read before.
  void seed() {
    AppModel& m = model();
    work_ = volumeFolder(QStringLiteral("TRAVAIL"), false);
    backup_ = volumeFolder(QStringLiteral("SAUVEGARDE"), false);
    const QByteArray clip = QByteArray(200'000, 'n');
    QList<CopyResult> results;
    for (const auto& [uuid, root] :
         {std::pair{QStringLiteral("W1"), work_}, std::pair{QStringLiteral("B1"), backup_}}) {
      const QString projectRoot = root + QLatin1Char('/') + project;
      ASSERT_TRUE(vantel::test::writeFile(projectRoot + QLatin1Char('/') + target, clip));
      const CopyResult r = onDisk(uuid, target, clip, projectRoot);
      m.db()->indexImported({uuid, QFileInfo(root).fileName(), true, root}, project, {r}, {}, {});
      markScanned(uuid, root);
      results << r;
    }
    CopyResult both = results[0];
    both.verified.insert(QStringLiteral("B1"), true);
    IngestPlan plan{*ProjectName::existingFolder(project), QStringLiteral("CAM"), {}, {}, 0, {}};
    plan.copies.append(both.file);
    m.db()->recordIngest(plan, {both}, 2, IngestRecord::Status::complete, std::nullopt, QDateTime::currentDateTimeUtc(),
                         QDateTime::currentDateTimeUtc(), Destination{QStringLiteral("W1"), work_}, std::nullopt);
    mount(work_, QStringLiteral("W1"), 2'000'000'000'000);
    mount(backup_, QStringLiteral("B1"), 4'000'000'000'000);
    m.bumpIndexVersion();
    m.projectsModel().refresh(false);
    settle();
  }

  // The « Sauvegardes » screen, shown once it lists the project.
  std::unique_ptr<BackupsView> showBackups() {
    AppModel& m = model();
    auto view = std::make_unique<BackupsView>(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
    view->resize(900, 560);
    view->show();
    EXPECT_TRUE(vantel::test::waitUntil([&] {
      settle();
      return view->row(project) != nullptr;
    }));
    return view;
  }
  static QString stateOf(const BackupsView& view) {
    QWidget* row = view.row(project);
    return row ? row->findChild<QLabel*>(QStringLiteral("stateText"))->text() : QString();
  }

  void shoot(QWidget& w, const QString& name) {
    settle();
    const QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
    QDir().mkpath(dir);
    EXPECT_TRUE(w.grab().save(dir + QStringLiteral("/damaged-copy-") + name + QStringLiteral(".png")));
  }

  QString work_, backup_;
};

}  // namespace

TEST_F(DamagedCopyRoadTest, ACopyTheCheckFoundDamagedNoLongerCountsAsABackup) {
  AppModel& m = start();
  // The test's disks are folders of one drive: each stands for a drive of its own, as the disks it plays are.
  m.db()->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
  ASSERT_NO_FATAL_FAILURE(seed());
  std::unique_ptr<BackupsView> backups = showBackups();
  EXPECT_EQ(stateOf(*backups), QStringLiteral("sauvegardé"));

  // The backup's copy changes on the disk: same size, other bytes.
  ASSERT_TRUE(vantel::test::writeFile(backup_ + QLatin1Char('/') + project + QLatin1Char('/') + target,
                                      QByteArray(200'000, 'x')));
  const DiskMap::Parts parts{m.settingsModel(), m.disksModel(), m.libraryModel(), m.libraryBrowser(), m.windowModel()};
  auto disks = std::make_unique<DiskMapView>(parts, vantel::diskmap::modelDiskServices(m, m.diskServices()),
                                             DiskMapServices::ejectControl(m.intake()));
  disks->resize(1100, 1100);
  disks->show();
  settle();
  DiskPanel* panel = disks->diskPanel(QStringLiteral("B1"));
  ASSERT_TRUE(panel);
  ASSERT_TRUE(panel->verifyButton()->isVisibleTo(panel));
  QTest::mouseClick(panel->verifyButton(), Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return m.diskServices().checks().diskChecks().value(QStringLiteral("B1")).report.has_value(); }));
  settle();
  EXPECT_EQ(panel->checkReport()->paths(), QStringList{QStringLiteral("✗ P-Noces/2-RUSHS/A001.MP4")});
  shoot(*disks, QStringLiteral("check"));
  disks.reset();

  // The screen open all along says it without being opened again.
  EXPECT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return stateOf(*backups) == QStringLiteral("une seule copie");
  })) << stateOf(*backups).toStdString();
  shoot(*backups, QStringLiteral("backups"));

  // The application quits and starts again: the check's report is gone, what it found is not.
  backups.reset();
  model_.reset();
  settle();
  start();
  EXPECT_EQ(stateOf(*showBackups()), QStringLiteral("une seule copie"));
}
