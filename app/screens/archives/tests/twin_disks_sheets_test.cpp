// Two disks named « SAUVEGARDE » plugged in together, one the work disk and one the backup: the disk tiles of the
// new-project sheet and of « Fin de projet » tell them apart by the beginning of their UUID, even where one of the
// two is not offered, so the user sees which of the two plugged disks a tile stands for.
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"

#include <QDateTime>

namespace {

const QString kWork = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
const QString kBackup = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");
const QString kArchive = QStringLiteral("c41b7e00-3333-4eee-8fff-000000000003");

class TwinDisksSheets : public ModelTest {
 protected:
  AppModel& startWithTwins() {
    AppModel& m = startWith([](AppSettings& s) {
      s.workDisks = {{kWork, QString()}};
      s.backupDisks = {{kBackup, QString()}};
    });
    for (const auto& [folder, uuid, label] :
         {std::tuple(QStringLiteral("SAUVEGARDE"), kWork, QStringLiteral("SAUVEGARDE")),
          std::tuple(QStringLiteral("SAUVEGARDE1"), kBackup, QStringLiteral("SAUVEGARDE")),
          std::tuple(QStringLiteral("ARCHIVE"), kArchive, QStringLiteral("ARCHIVE"))})
      mountLabelled(volumeFolder(folder, false), uuid, label, QStringLiteral("/dev/") + folder.toLower());
    settle();
    return m;
  }

  // The tile's name, then the menu's disks without their free space, sorted.
  static std::string shown(const DiskChoice* choice) {
    QStringList disks;
    for (const QString& e : choice->entries())
      if (e.endsWith(QStringLiteral(" libres"))) disks << e.section(QStringLiteral(" · "), 0, -2);
    disks.sort();
    return (choice->nameText() + QStringLiteral(" | ") + disks.join(QStringLiteral(", "))).toStdString();
  }
};

}  // namespace

TEST_F(TwinDisksSheets, EachTileNamesWhichOfTheTwoDisksItIs) {
  AppModel& m = startWithTwins();

  NewProjectSheet sheet(m.disksModel(), m.projectsModel());
  sheet.show();
  settle();
  EXPECT_EQ(shown(sheet.workChoice()), "SAUVEGARDE · 3f2a | ARCHIVE, SAUVEGARDE · 3f2a");
  EXPECT_EQ(shown(sheet.backupChoice()), "SAUVEGARDE · 77d0 | ARCHIVE, SAUVEGARDE · 77d0");
  sheet.close();

  ArchiveSheet archive(m.settingsModel(), m.projectsModel(), m.disksModel(), m.archivesModel(),
                       ArchiveQueue::Job("P-Film", std::nullopt, std::nullopt, "", QDateTime::currentDateTimeUtc()));
  archive.show();
  settle();
  auto* choice = archive.findChild<DiskChoice*>();
  ASSERT_NE(choice, nullptr);
  // The backup disk, as the user picks it in the menu (the archive's entry is the other).
  const QStringList offered = choice->entries();
  for (int i = 0; i < offered.size(); ++i)
    if (offered[i].startsWith(QStringLiteral("SAUVEGARDE"))) choice->pick(i);
  settle();
  EXPECT_EQ(shown(choice), "SAUVEGARDE · 77d0 | ARCHIVE, SAUVEGARDE · 77d0") << "the work disk is no archive";
}
