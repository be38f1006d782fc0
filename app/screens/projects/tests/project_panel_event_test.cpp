// The project panel while an event runs: its two read-only disk rows replace the disk tiles, and each row says
// which disk holds its role and whether the copy has somewhere to go.
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/project_field.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/shell/theme.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

using vantel::test::waitUntil;

const QString kWork = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0001");
const QString kBackup = QStringLiteral("1b0e7a52-0d1c-4c55-9c55-7e0f1e0a0002");
const QString kProject = QStringLiteral("P-Noce");

ProjectPanel::Parts partsOf(AppModel& m) {
  return {m.settingsModel(), m.cardsModel(),   m.projectsModel(), m.disksModel(),
          m.libraryModel(),  m.backupsModel(), m.archivesModel()};
}

struct Row {
  QString name, path, mark;
  bool greenBadge = false;
};

// What one row shows, read from its labels; the colours from what they are drawn with.
Row shown(const ProjectPanel& panel, int number) {
  QWidget* row = panel.eventRow(number);
  const QString green = Theme::css(Theme::green());
  const auto* mark = row->findChild<QLabel*>(QStringLiteral("mark"));
  Row r{
      row->findChild<QLabel*>(QStringLiteral("diskName"))->text(),
      row->findChild<QLabel*>(QStringLiteral("diskPath"))->text(), mark->text(),
      row->findChild<QLabel*>(QStringLiteral("badge"))->styleSheet().contains(QStringLiteral("background: ") + green)};
  // A tick is only ever green and a dash only ever secondary.
  EXPECT_TRUE(mark->styleSheet().contains(r.mark == QStringLiteral("✓") ? green : Theme::css(Theme::secondary())))
      << mark->styleSheet().toStdString();
  return r;
}

class ProjectPanelEventTest : public ModelTest {};

TEST_F(ProjectPanelEventTest, EachRowNamesItsDiskAndTicksItOnlyWhenTheCopyHasAPlace) {
  const QString unplaced = QStringLiteral("Débranché ou pas choisi");
  struct Case {
    const char* name;
    bool mirrorInEvent, mirrorMounted, chooseProject, workUnplaced;
    // Paths under the mount root, "" for the unplaced text; the mirror keeps the work disk's projects folder.
    Row work, backup;
  };
  const Case cases[] = {
      {"both disks mounted, project chosen",
       true,
       true,
       true,
       false,
       {"TRAVAIL", "/TRAVAIL/PROJETS/P-Noce", "✓", true},
       {"SECOURS", "/SECOURS/PROJETS/P-Noce", "✓", true}},
      {"no project chosen: the roots",
       true,
       true,
       false,
       false,
       {"TRAVAIL", "/TRAVAIL/PROJETS", "✓", true},
       {"SECOURS", "/SECOURS/PROJETS", "✓", true}},
      {"backup disk pulled",
       true,
       false,
       true,
       false,
       {"TRAVAIL", "/TRAVAIL/PROJETS/P-Noce", "✓", true},
       {"Sauvegarde", "", "–", false}},
      {"event without a backup",
       false,
       true,
       true,
       false,
       {"TRAVAIL", "/TRAVAIL/PROJETS/P-Noce", "✓", true},
       {"Sauvegarde", "", "–", false}},
      // A disk whose projects folder leads off it: known, but nothing can be copied there.
      {"work disk without a place",
       true,
       true,
       false,
       true,
       {"TRAVAIL", "", "–", true},
       {"SECOURS", "/SECOURS/PROJETS", "✓", true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    model_.reset();
    settle();
    AppModel& model = startWith([&](AppSettings& s) {
      s.workDisks = {DiskRole{kWork, QStringLiteral("PROJETS")}};
      s.backupDisks = {DiskRole{kBackup, QString()}};
      if (c.workUnplaced) {
        s.archiveStation = true;
        s.stationDisk = kWork;
        s.stationFolder = QStringLiteral("../ailleurs");
      }
    });
    const QString work = mountRoot_ + QStringLiteral("/TRAVAIL"), backup = mountRoot_ + QStringLiteral("/SECOURS");
    if (!QFileInfo::exists(work)) {
      disk(QStringLiteral("TRAVAIL"), kWork, {{QStringLiteral("PROJETS/P-Noce/2-RUSHS/.keep"), "x"}});
      disk(QStringLiteral("SECOURS"), kBackup, {{QStringLiteral("PROJETS/P-Noce/2-RUSHS/.keep"), "x"}});
    }
    if (!c.mirrorMounted) fake_.unmount(backup);
    settle();
    AppImportServices services(model);
    ProjectPanel panel(partsOf(model), services);
    panel.resize(340, 760);
    panel.show();
    if (c.chooseProject) {
      ProjectField* field = panel.field();
      ASSERT_TRUE(waitUntil([&] { return field->rows().size() == 1 && field->rows()[0]->isVisible(); }, 20000));
      QTest::mouseClick(field->rows()[0], Qt::LeftButton);
      ASSERT_EQ(model.cardsModel().selectedProject(), kProject);
    }
    EXPECT_FALSE(panel.eventRow(1)->isVisible());  // no event yet: the tiles
    EXPECT_TRUE(panel.workChoice()->isVisible());

    EventRecord event;
    event.project = kProject;
    event.workUUID = kWork;
    if (c.mirrorInEvent) event.mirrorUUID = kBackup;
    event.startedAt = QDateTime::currentDateTimeUtc();
    model.libraryModel().setEvent(event);  // the event engine starts events; here the record is given
    ASSERT_TRUE(waitUntil([&] { return panel.eventRow(1)->isVisible() && panel.eventRow(2)->isVisible(); }));
    EXPECT_FALSE(panel.workChoice()->isVisible());
    EXPECT_FALSE(panel.backupChoice()->isVisible());
    for (const auto& [number, want] : {std::pair{1, c.work}, {2, c.backup}}) {
      SCOPED_TRACE(number);
      const Row got = shown(panel, number);
      EXPECT_EQ(panel.eventRow(number)->findChild<QLabel*>(QStringLiteral("badge"))->text(), QString::number(number));
      EXPECT_EQ(got.name, want.name);
      EXPECT_EQ(got.path.toStdString(), (want.path.isEmpty() ? unplaced : mountRoot_ + want.path).toStdString());
      EXPECT_EQ(got.mark, want.mark);
      EXPECT_EQ(got.greenBadge, want.greenBadge);
    }

    // The event ends: the tiles come back.
    model.libraryModel().setEvent(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !panel.eventRow(1)->isVisible() && panel.workChoice()->isVisible(); }));
    if (!c.mirrorMounted) mount(backup, kBackup, 4'000'000'000'000);
  }
}

}  // namespace
