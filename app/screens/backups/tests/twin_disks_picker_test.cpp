// Two disks named « SAUVEGARDE » plugged in together (bought together, named alike): the backup disk picker and a
// project's line in « Sauvegardes » tell them apart by the beginning of their UUID, so the copy goes to the disk the
// user means and the line says which two disks hold the project.
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/backup_disk_picker.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "app/screens/settings/choice_tile.h"
#include "tests/support/test_support.h"

#include <QLabel>

namespace {

const QString kFirst = QStringLiteral("3f2a91c0-1111-4aaa-8bbb-000000000001");
const QString kSecond = QStringLiteral("77d0e5b2-2222-4ccc-8ddd-000000000002");

class TwinDisksPicker : public ModelTest {
 protected:
  // A disk under the mount root labelled « SAUVEGARDE », whatever its folder's name.
  QString plug(const QString& folder, const QString& uuid) {
    const QString root = volumeFolder(folder, false);
    mountLabelled(root, uuid, QStringLiteral("SAUVEGARDE"), QStringLiteral("/dev/") + folder.toLower());
    settle();
    return root;
  }
};

}  // namespace

TEST_F(TwinDisksPicker, TwoDisksOfOneNameAreToldApartWhereTheCopyIsChosenAndOnTheProjectsLine) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{QStringLiteral("W1"), QString()}}; });
  // The test's disks are folders of one drive: each stands for a drive of its own.
  m.db()->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
  mount(volumeFolder(QStringLiteral("TRAVAIL"), false), QStringLiteral("W1"), 2'000'000'000'000);
  const QByteArray bytes = QByteArray(3000, 'x');
  for (const auto& [folder, uuid] :
       {std::pair(QStringLiteral("SAUVEGARDE"), kFirst), std::pair(QStringLiteral("SAUVEGARDE1"), kSecond)}) {
    const QString root = plug(folder, uuid) + QStringLiteral("/P-Film");
    vantel::test::writeFile(root + QStringLiteral("/2-RUSHS/A001.MP4"), bytes);
    m.db()->indexImported({uuid, QStringLiteral("SAUVEGARDE"), true, QFileInfo(root).path()}, QStringLiteral("P-Film"),
                          {onDisk(uuid, QStringLiteral("2-RUSHS/A001.MP4"), bytes, root)}, {}, {});
  }
  m.bumpIndexVersion();
  settle();

  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  view.resize(900, 560);
  view.show();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return view.rowNames() == QStringList{QStringLiteral("P-Film")};
  }));
  auto* line = view.row(QStringLiteral("P-Film"))->findChild<QLabel*>(QStringLiteral("diskLine"));
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("SAUVEGARDE · 3f2a + SAUVEGARDE · 77d0 · ")))
      << line->text().toStdString();

  BackupDiskPicker picker(m.settingsModel(), m.disksModel(), 3000, [](const QString&) {});
  picker.show();
  settle();
  QStringList titles;
  for (ChoiceTile* t : picker.tiles()) titles << t->title();
  titles.sort();
  EXPECT_EQ(titles.join(u'\n').toStdString(), "SAUVEGARDE · 3f2a\nSAUVEGARDE · 77d0\nTRAVAIL");
}
