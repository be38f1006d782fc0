// The work and the backup disk both named « SAUVEGARDE » (two disks bought together): the import screen's « Où
// copier » tiles, the chosen project's disk and the link that compares its two copies say which of the two each
// one is by the beginning of its UUID, as the sidebar names them, though each tile offers only one disk of that name.
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/shell/theme.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kWork = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
const QString kBackup = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");

class TwinDisksProjectPanel : public ModelTest {};

TEST_F(TwinDisksProjectPanel, TheWhereToCopyTilesSayWhichDiskOfOneNameEachIs) {
  Theme::applyToApplication();
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{kWork, QString()}};
    s.backupDisks = {{kBackup, QString()}};
  });
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), kWork), std::pair(QStringLiteral("SAUVEGARDE1"), kBackup)}) {
    const QString root = volumeFolder(folder, false);
    QDir().mkpath(root + QStringLiteral("/P-Film/2-RUSHS"));
    mountLabelled(root, uuid, QStringLiteral("SAUVEGARDE"), QStringLiteral("/dev/") + folder.toLower());
  }
  settle();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel()},
                     services);
  panel.show();
  settle();
  EXPECT_EQ(panel.workChoice()->nameText().toStdString(), "SAUVEGARDE · 3f2a");
  EXPECT_EQ(panel.backupChoice()->nameText().toStdString(), "SAUVEGARDE · 77d0");
  EXPECT_TRUE(panel.backupChoice()->accessibleName().contains(QStringLiteral("SAUVEGARDE · 77d0")))
      << panel.backupChoice()->accessibleName().toStdString();

  // The project chosen: the disk the field names it on, and the link that compares its two copies.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return panel.compareButton()->isVisible();
  }));
  auto* chosenDisk = panel.findChild<QLabel*>(QStringLiteral("chosenDisk"));
  ASSERT_NE(chosenDisk, nullptr);
  EXPECT_EQ(chosenDisk->text().toStdString(), "SAUVEGARDE · 3f2a");
  EXPECT_EQ(panel.compareButton()->text().toStdString(), "Comparer P-Film sur SAUVEGARDE · 3f2a et SAUVEGARDE · 77d0");
}

}  // namespace
