// A project one of whose cards is on the work disk alone, its first card on both disks, as the disks' reads leave
// it in the library: « Sauvegardes » and the settings row say it has one copy, and the backup the user starts from
// its row copies the missing card and turns it green.
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/backup_disk_picker.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/backups/single_copy_projects.h"
#include "app/screens/settings/choice_tile.h"
#include "app/screens/settings/setting_label.h"
#include "core/events/project_sync.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

namespace {

class OneDiskFilesTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(20);
  }

  // The test's disks are folders of one drive: each stands for a drive of its own, as the disks it plays are.
  AppModel& startWith(const std::function<void(AppSettings&)>& change) {
    AppModel& m = ModelTest::startWith(change);
    m.db()->setPhysicalDisksSource([] { return QHash<QString, QString>{}; });
    return m;
  }

  // A disk read before, plugged in with these files: its read starts at once.
  QString knownDisk(const QString& name, const QString& uuid, const QMap<QString, QByteArray>& files) {
    const QString root = volumeFolder(name, false);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
      vantel::test::writeFile(root + QLatin1Char('/') + it.key(), *it);
    markScanned(uuid, root);
    mount(root, uuid, 4'000'000'000'000);
    return root;
  }

  static QString stateOf(BackupsView& view, const QString& project) {
    QWidget* row = view.row(project);
    auto* state = row ? row->findChild<QLabel*>(QStringLiteral("stateText")) : nullptr;
    return state ? state->text() : QString();
  }
};

}  // namespace

TEST_F(OneDiskFilesTest, ACardOnTheWorkDiskAloneLeavesTheProjectOnOneCopyUntilItsBackup) {
  AppModel& m = startWith([](AppSettings& s) {
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.backupDisks = {{QStringLiteral("B1"), QString()}};
  });
  const QByteArray a001(4000, 'a'), a002(5000, 'b'), b001(6000, 'c');
  // P-Noces: its first card on both disks, its second on the work disk only. P-Proxys: its rushes on both disks,
  // the proxies made from them on the work disk only, as the application makes them.
  knownDisk(QStringLiteral("TRAVAIL"), QStringLiteral("W1"),
            {{"P-Noces/2-RUSHS/2026-05-01_FX6_C1/A001.MP4", a001},
             {"P-Noces/2-RUSHS/2026-05-01_FX6_C1/A002.MP4", a002},
             {"P-Noces/2-RUSHS/2026-05-01_FX6_C2/B001.MP4", b001},
             {"P-Proxys/2-RUSHS/2026-05-01_FX6_C1/A001.MP4", a001},
             {"P-Proxys/8-PROXY/2026-05-01_FX6_C1/A001.mov", QByteArray(700, 'p')}});
  const QString backup = knownDisk(QStringLiteral("SAUVEGARDE"), QStringLiteral("B1"),
                                   {{"P-Noces/2-RUSHS/2026-05-01_FX6_C1/A001.MP4", a001},
                                    {"P-Noces/2-RUSHS/2026-05-01_FX6_C1/A002.MP4", a002},
                                    {"P-Proxys/2-RUSHS/2026-05-01_FX6_C1/A001.MP4", a001}});
  const auto bothRead = [&] {
    settle();
    const QHash<QString, QSet<QString>> volumes = m.db()->projectVolumes();
    const QSet<QString> both{QStringLiteral("W1"), QStringLiteral("B1")};
    return m.disksModel().scans().isEmpty() && volumes.value(QStringLiteral("P-Noces")) == both &&
           volumes.value(QStringLiteral("P-Proxys")) == both;
  };
  ASSERT_TRUE(vantel::test::waitUntil(bothRead, 30000));

  SingleCopyProjects settingsRow(m.projectsModel(), m.windowModel());
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  view.resize(900, 560);
  view.show();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return view.rowNames() == QStringList{"P-Noces", "P-Proxys"} && !stateOf(view, "P-Noces").isEmpty();
  }));
  EXPECT_EQ(stateOf(view, "P-Noces"), QStringLiteral("une seule copie"));
  EXPECT_EQ(stateOf(view, "P-Proxys"), QStringLiteral("sauvegardé"));  // proxies are made again, not saved
  EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("1 sauvegardé · 1 sur un seul disque · 0 à sauvegarder"));
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.projectsModel().singleDiskProjects() == QSet<QString>{QStringLiteral("P-Noces")};
  }));
  EXPECT_EQ(settingsRow.label()->help()->text(), QStringLiteral("1 projet(s) sur un seul disque."));

  // The user checks it « à sauvegarder » and picks the backup disk: its second card is copied there.
  auto* toggle = view.row(QStringLiteral("P-Noces"))->findChild<QCheckBox*>(QStringLiteral("switch"));
  ASSERT_NE(toggle, nullptr);
  QTest::mouseClick(toggle, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    QApplication::processEvents();
    return view.picker() && view.picker()->isVisible();
  }));
  settle();
  auto* tile = view.picker()->findChild<ChoiceTile*>(QStringLiteral("disk:B1"));
  ASSERT_NE(tile, nullptr);
  QTest::mouseClick(tile, Qt::LeftButton);
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return stateOf(view, "P-Noces") == QStringLiteral("sauvegardé");
      },
      30000))
      << stateOf(view, "P-Noces").toStdString();
  EXPECT_EQ(vantel::test::readFile(backup + QStringLiteral("/P-Noces/2-RUSHS/2026-05-01_FX6_C2/B001.MP4")), b001);
  EXPECT_EQ(view.summaryLabel()->text(), QStringLiteral("2 sauvegardés · 0 sur un seul disque · 0 à sauvegarder"));
  EXPECT_FALSE(view.backupNowButton()->isEnabled());
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return m.projectsModel().singleDiskProjects().isEmpty();
  }));
  EXPECT_EQ(settingsRow.label()->help()->text(), QStringLiteral("Tous tes projets sont sur au moins deux disques."));
}
