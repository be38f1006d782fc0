// Two disks named « SAUVEGARDE » plugged in together, one the work disk and one the backup: the disk tiles of the
// new-project sheet and of « Fin de projet » tell them apart by the beginning of their UUID, even where one of the
// two is not offered, so the user sees which of the two plugged disks a tile stands for.
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/projects/project_archive_rows.h"

#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using vantel::test::waitUntil;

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

// The project archived onto one of two plain disks both named « SAUVEGARDE »: the sentence under the form, the
// progress, the role note and the last message name the chosen one with the beginning of its UUID, while the
// archive's record keeps the disk's own name, as other computers and older records read it.
TEST_F(TwinDisksSheets, TheArchiveSaysWhichOfTheTwoDisksItGoesTo) {
  const QString kTwin = QStringLiteral("77d0e5b2-4444-4ccc-8ddd-000000000004");
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{kWork, QString()}}; });
  const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
  vantel::test::writeFile(work + QStringLiteral("/P-Film/2-RUSHS/A001.MOV"), "rush");
  for (const auto& [folder, uuid, label] :
       {std::tuple(QStringLiteral("TRAVAIL"), kWork, QStringLiteral("TRAVAIL")),
        std::tuple(QStringLiteral("SAUVEGARDE"), kArchive, QStringLiteral("SAUVEGARDE")),
        std::tuple(QStringLiteral("SAUVEGARDE1"), kTwin, QStringLiteral("SAUVEGARDE"))})
    mountLabelled(volumeFolder(folder, false), uuid, label, QStringLiteral("/dev/") + folder.toLower());
  settle();

  ArchiveSheet sheet(m.settingsModel(), m.projectsModel(), m.disksModel(), m.archivesModel(),
                     ArchiveQueue::Job("P-Film", std::nullopt, std::nullopt, "", QDateTime::currentDateTimeUtc()));
  sheet.show();
  auto* choice = sheet.findChild<DiskChoice*>();
  ASSERT_NE(choice, nullptr);
  const QStringList offered = choice->entries();
  for (int i = 0; i < offered.size(); ++i)
    if (offered[i].startsWith(QStringLiteral("SAUVEGARDE · c41b"))) choice->pick(i);
  ASSERT_TRUE(waitUntil([&] { return sheet.toCopy().has_value(); }));
  const auto labelWith = [&](const QString& text) {
    for (const QLabel* l : sheet.findChildren<QLabel*>())
      if (l->isVisible() && l->text().contains(text)) return true;
    return false;
  };
  const QString path = QStringLiteral("SAUVEGARDE · c41b/") + QString::number(sheet.year()) + QStringLiteral("/P-Film");
  EXPECT_TRUE(labelWith(QStringLiteral("sera copié dans ") + path + QStringLiteral(" : ")));

  auto* validate = sheet.findChild<QPushButton*>(QStringLiteral("archiveValidate"));
  ASSERT_TRUE(waitUntil([&] { return validate->isEnabled(); }));
  QTest::mouseClick(validate, Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return m.archivesModel().archiveJob().has_value(); }));
  EXPECT_TRUE(labelWith(QStringLiteral("SAUVEGARDE · c41b · ") + QString::number(sheet.year())));
  EXPECT_TRUE(labelWith(QStringLiteral("SAUVEGARDE · c41b devient un disque d'archive")));
  ASSERT_TRUE(waitUntil([&] { return m.archivesModel().archiveJob()->finished; }, 60000));
  ASSERT_TRUE(m.archivesModel().archiveJob()->ok) << m.archivesModel().archiveJob()->message->toStdString();
  EXPECT_TRUE(labelWith(QStringLiteral("identiques dans ") + path + QStringLiteral(". ")));
  ASSERT_TRUE(m.settings().archivedProjects.contains(QStringLiteral("P-Film")));
  EXPECT_EQ(m.settings().archivedProjects.value(QStringLiteral("P-Film")).disk, QStringLiteral("SAUVEGARDE"));

  // The project panel's line on that archive.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Film"));
  ProjectArchiveRows rows({m.settingsModel(), m.cardsModel(), m.libraryModel(), m.disksModel(), m.archivesModel()});
  rows.show();
  auto* mark = rows.findChild<QLabel*>(QStringLiteral("archiveMarkLine"));
  ASSERT_NE(mark, nullptr);
  EXPECT_TRUE(waitUntil([&] { return mark->isVisible(); }));
  EXPECT_TRUE(mark->text().contains(QStringLiteral(" sur SAUVEGARDE · c41b/"))) << mark->text().toStdString();
}
