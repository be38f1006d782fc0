// The backup-disk picker opened for a project not yet checked warns about a disk too small for it.
#include "app/screens/backups/backup_disk_picker.h"
#include "app/screens/backups/backups_view.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/backups/tests/backups_fixture.h"
#include "app/screens/settings/choice_tile.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace {

// Opens the backup-disk picker from two different controls and checks, each time, that the disk
// with too little free space carries a warning and the roomy one does not. SetUp stores the disk
// roles, then the test starts the model and seed() mounts three disks and indexes one project
// through that model, so seed() has to follow start(). Both openings share one view, and each
// closes its picker without choosing a tile.
class PickerRoomTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    AppSettings s;
    s.roleSoloMigrated = s.teamShareMigrated = true;
    s.workDisks = {{QStringLiteral("W1"), QString()}};
    s.backupDisks = {{QStringLiteral("B1"), QString()}};
    s.save();
  }

  // P-Film on the work disk only, 3006 bytes; PETIT has 2000 bytes free, GRAND plenty.
  void seed() {
    const QString work = volumeFolder(QStringLiteral("TRAVAIL"), false);
    mount(work, QStringLiteral("W1"), 2'000'000'000'000);
    // The project's 3006 bytes exceed the 2000 free here but not the 4000 passed to mount, so the
    // warning has to come from free space.
    mount(volumeFolder(QStringLiteral("PETIT"), false), QStringLiteral("B1"), 4000);
    mount(volumeFolder(QStringLiteral("GRAND"), false), QStringLiteral("B2"), 4'000'000'000'000);
    const QString root = work + QStringLiteral("/P-Film");
    const QByteArray bytes = QByteArray(3000, 'x') + "P-Film";
    vantel::test::writeFile(root + QStringLiteral("/2-RUSHS/A001.MP4"), bytes);
    model().db()->indexImported({QStringLiteral("W1"), QStringLiteral("TRAVAIL"), true, work}, QStringLiteral("P-Film"),
                                {onDisk(QStringLiteral("W1"), QStringLiteral("2-RUSHS/A001.MP4"), bytes, root)}, {},
                                {});
    // The index was written directly through db(), so the version is bumped and the projects
    // refreshed before a view is built on them.
    model().bumpIndexVersion();
    model().projectsModel().refresh(false);
    settle();
  }
};

QString subtitleOf(BackupDiskPicker* picker, const QString& title) {
  for (ChoiceTile* t : picker->tiles())
    if (t->title() == title) return t->subtitle();
  // This text does not end with " libres", so the wait on PETIT keeps going while its tile is
  // missing.
  return QStringLiteral("<absent>");
}

TEST_F(PickerRoomTest, APickerOpenedToCheckAProjectWarnsWhereItDoesNotFit) {
  AppModel& m = start();
  seed();
  BackupsView view(m.settingsModel(), m.libraryModel(), m.disksModel(), m.backupsModel());
  view.resize(900, 560);
  view.show();
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return view.rowNames() == QStringList{QStringLiteral("P-Film")};
  }));
  const struct {
    const char* how;
    // A function rather than a pointer: the control is looked up when its turn comes, after the
    // previous picker has closed.
    std::function<QWidget*()> control;
  } openings[] = {
      {"the project's switch",
       [&]() -> QWidget* {
         return view.row(QStringLiteral("P-Film"))->findChild<QCheckBox*>(QStringLiteral("switch"));
       }},
      {"« Tout à sauvegarder »",
       [&]() -> QWidget* { return view.findChild<QPushButton*>(QStringLiteral("allButton")); }},
  };
  for (const auto& o : openings) {
    SCOPED_TRACE(o.how);
    QWidget* control = o.control();
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QApplication::processEvents();
      // The null check comes first because subtitleOf() dereferences the picker.
      return view.picker() && view.picker()->isVisible() &&
             subtitleOf(view.picker(), QStringLiteral("PETIT")).endsWith(QStringLiteral(" libres")) &&
             !subtitleOf(view.picker(), QStringLiteral("PETIT")).contains(u'?') &&
             !subtitleOf(view.picker(), QStringLiteral("GRAND")).contains(u'?');
    }));
    // The warning precedes the free-space text, so one subtitle satisfies both this prefix and the
    // " libres" ending awaited above.
    EXPECT_TRUE(subtitleOf(view.picker(), QStringLiteral("PETIT")).startsWith(QStringLiteral("pas assez de place · ")))
        << subtitleOf(view.picker(), QStringLiteral("PETIT")).toStdString();
    EXPECT_FALSE(subtitleOf(view.picker(), QStringLiteral("GRAND")).contains(QStringLiteral("pas assez de place")))
        << subtitleOf(view.picker(), QStringLiteral("GRAND")).toStdString();
    QTest::mouseClick(view.picker()->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QApplication::processEvents();
      return !view.picker() || !view.picker()->isVisible();
    }));
    // Closing without a choice leaves the project unchecked, so the second opening starts from the
    // same state as the first.
    EXPECT_FALSE(m.settings().backupProjects.contains(QStringLiteral("P-Film")));
  }
}

}  // namespace
