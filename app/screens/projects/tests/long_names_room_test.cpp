// The project panel at the 300 pixels the import screen gives it, with the names people give at the end of a long
// shoot: a project named in one word as the application names it, a backup disk with a long name. Each is read
// whole, on more lines where it needs them, in the field, on the card's project line and on the disk tiles.
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/projects/tests/panel_room.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

using vantel::test::waitUntil;

const QString kWork = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0031");
const QString kBackup = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0032");

struct Case {
  const char* what;
  QString project;
  QString backupDisk;
  bool card;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

class LongNamesRoomTest : public ModelTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    Theme::applyToApplication();
    startWith([](AppSettings& s) {
      s.workDisks = {DiskRole{kWork, QString()}};
      s.backupDisks = {DiskRole{kBackup, QString()}};
    });
  }

  static void show(ProjectPanel& panel) { panel_room::show(panel); }
};

TEST_P(LongNamesRoomTest, TheProjectAndTheDisksReadWholeInThePanel) {
  const Case& c = GetParam();
  AppModel& m = model();
  const QString rushes = c.project + QStringLiteral("/2-RUSHS/.keep");
  disk(QStringLiteral("TRAVAIL PYRÉNÉES"), kWork, {{rushes, "x"}});
  disk(c.backupDisk, kBackup, {{rushes, "x"}});
  if (c.card) {
    mount(volumeFolder(QStringLiteral("EOS_DIGITAL"), true), QStringLiteral("CARTE-EOS"));
    ASSERT_TRUE(waitUntil([&] { return m.cardsModel().card().has_value(); }, 15000));
  }
  settle();
  AppImportServices services(m);
  ProjectPanel panel({m.settingsModel(), m.cardsModel(), m.projectsModel(), m.disksModel(), m.libraryModel(),
                      m.backupsModel(), m.archivesModel()},
                     services);
  show(panel);
  m.cardsModel().setSelectedProject(c.project);
  auto* backup = panel.findChild<DiskChoice*>(QStringLiteral("backupChoice"));
  ASSERT_TRUE(backup);
  ASSERT_TRUE(waitUntil(
      [&] {
        show(panel);
        return panel.compareButton()->isVisible() && backup->nameText() == c.backupDisk;
      },
      15000))
      << backup->nameText().toStdString();
  panel.grab();
  // The name is on the screen, where the panel shows it with a card and without.
  const QString shown = QLatin1String(c.card ? "projectLabel" : "chosenProject");
  bool found = false;
  for (const QLabel* l : panel.findChildren<QLabel*>())
    if (l->isVisible() && l->text().contains(c.project) &&
        (l->objectName() == shown || l->parentWidget()->objectName() == shown))
      found = true;
  EXPECT_TRUE(found) << "the project's name is not shown in " << shown.toStdString();
  // The comparison link is measured on its own lines elsewhere.
  QStringList cut = cutTexts(&panel);
  cut.removeIf([](const QString& entry) { return entry.contains(QStringLiteral("compareButton")); });
  EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("\n")).toStdString();
  EXPECT_LE(backup->mapTo(&panel, QPoint(backup->width(), 0)).x(), panel.width());
}

INSTANTIATE_TEST_SUITE_P(Names, LongNamesRoomTest,
                         ::testing::Values(Case{"a project in one word, chosen in the field",
                                                QStringLiteral("P-DocumentaireLaTraverseeDesPyreneesVersionLongue"),
                                                QStringLiteral("SAUVEGARDE PYRÉNÉES 2027"), false},
                                           Case{"a project in one word, on the card's line",
                                                QStringLiteral("P-DocumentaireLaTraverseeDesPyreneesVersionLongue"),
                                                QStringLiteral("SAUVEGARDE PYRÉNÉES 2027"), true},
                                           Case{"a disk named in one word", QStringLiteral("P-Court"),
                                                QStringLiteral("SAUVEGARDE_PYRENEES_2027_B"), true}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::to_string(info.index); });

}  // namespace
