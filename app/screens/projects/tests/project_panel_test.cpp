// The project panel on a real work disk (root only: a loop-mounted image): choosing a listed project, making one
// from the field, the single-copy warning and the question it asks without a backup disk, and the sheet's rules.
// Screenshots go to <build>/shots (VANTEL_SHOTS_DIR).
#include "app/root/app_import_services.h"
#include "app/root/app_model.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/projects/project_field.h"
#include "app/screens/projects/project_panel.h"
#include "app/screens/projects/quick_team_picker.h"
#include "app/screens/projects/sub_project_picker.h"
#include "app/screens/shell/accessible_names.h"
#include "platform/app_paths.h"
#include "platform/tests/loop_image.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QLayout>
#include <QComboBox>
#include <QInputDialog>
#include <QTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>

namespace {

using namespace vantel::test;

QString shots() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("shots"));
  QDir().mkpath(dir);
  return dir;
}

void shoot(QWidget* w, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shots() + QStringLiteral("/projects-") + name + QStringLiteral(".png")));
}

ProjectPanel::Parts partsOf(AppModel& m) {
  return {m.settingsModel(), m.cardsModel(),   m.projectsModel(), m.disksModel(),
          m.libraryModel(),  m.backupsModel(), m.archivesModel()};
}

// The panel shown over a model of its own, with the application's services, as the import screen holds it.
struct ShownPanel {
  ShownPanel(int width, int height) {
    panel.resize(width, height);
    panel.show();
  }
  AppModel model;
  AppImportServices services{model};
  ProjectPanel panel{partsOf(model), services};
};

struct MountRoots {
  explicit MountRoots(const QString& root) { qputenv("VANTEL_MOUNT_ROOTS", root.toUtf8()); }
  ~MountRoots() { qunsetenv("VANTEL_MOUNT_ROOTS"); }
};

// A work disk TRAVAIL and a backup disk SAUVE, loop-mounted under a mount root of the test's own, with no settings
// yet: roles() names them in the settings once the test has put its files on them.
struct WorkAndBackup {
  WorkAndBackup() {
    QSettings().clear();
    QDir(AppPaths::appSupport()).removeRecursively();
  }
  bool ok() const { return work.ok() && backup.ok(); }
  void roles() const {
    QJsonObject s;
    s[QStringLiteral("workDisks")] = QJsonArray{QJsonObject{{"uuid", workUUID}, {"folder", ""}}};
    s[QStringLiteral("backupDisks")] = QJsonArray{QJsonObject{{"uuid", backupUUID}, {"folder", ""}}};
    QSettings().setValue(QStringLiteral("settings"), QJsonDocument(s).toJson(QJsonDocument::Compact));
  }

  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  const MountRoots mountRoots{mountRoot};
  const QString workUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const QString backupUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  LoopImage work{mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 24};
  LoopImage backup{mountRoot + QStringLiteral("/SAUVE"), QStringLiteral("SAUVE"), backupUUID, 24};
};

TEST(ProjectPanel, ChooseCreateAndTheSingleCopyQuestionOnARealWorkDisk) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRoots roots(mountRoot);
  const QString workUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  LoopImage work(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 24);
  ASSERT_TRUE(work.ok());
  // Two projects and two things that are not: a file named like one and a lower-case folder.
  QDir(work.mountPoint()).mkpath(QStringLiteral("P-Forel"));
  QDir(work.mountPoint()).mkpath(QStringLiteral("p-minuscule"));
  QFile file(work.mountPoint() + QStringLiteral("/P-Fichier"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // An earlier run gave the disk its work role; no backup disk is registered.
  QJsonObject s;
  s[QStringLiteral("workDisks")] = QJsonArray{QJsonObject{{"uuid", workUUID}, {"folder", ""}}};
  s[QStringLiteral("backupProjects")] = QJsonArray{QStringLiteral("P-Forel")};
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(s).toJson(QJsonDocument::Compact));

  ShownPanel shown(320, 520);
  AppModel& model = shown.model;
  ProjectPanel& panel = shown.panel;
  ASSERT_TRUE(waitUntil([&] { return model.projectsModel().projects().contains(QStringLiteral("P-Forel")); }, 60000));
  EXPECT_EQ(model.projectsModel().projects(), QStringList{QStringLiteral("P-Forel")});
  ASSERT_TRUE(waitUntil([&] { return panel.newProjectButton()->isEnabled(); }));
  ProjectField* field = panel.field();
  ASSERT_TRUE(waitUntil([&] { return field->rows().size() == 1; }));
  EXPECT_EQ(field->rows()[0]->findChild<QLabel*>(QStringLiteral("projectDisk"))->text(), QStringLiteral("TRAVAIL"));
  EXPECT_EQ(panel.backupChoice()->nameText(), QStringLiteral("Choisir un disque…"));  // two copies asked, none here
  shoot(&panel, QStringLiteral("panel-none"));

  // A click on the listed project chooses it.
  QTest::mouseClick(field->rows()[0], Qt::LeftButton);
  EXPECT_EQ(model.cardsModel().selectedProject(), QStringLiteral("P-Forel"));
  ASSERT_TRUE(waitUntil([&] { return !field->searching(); }));
  EXPECT_EQ(field->findChild<QLabel*>(QStringLiteral("chosenDisk"))->text(), QStringLiteral("TRAVAIL"));
  shoot(&panel, QStringLiteral("panel-chosen"));

  // A project on one disk only, ticked for the project backup: the warning, and its button asks for a backup disk.
  // The mark is given again until it holds: the choice reads the disks once more, and that listing, finding no
  // import in the library, clears the marks it did not compute.
  auto* again = panel.findChild<QPushButton*>(QStringLiteral("copyAgainButton"));
  ASSERT_TRUE(waitUntil([&] {
    model.projectsModel().setSingleDiskProjects({QStringLiteral("P-Forel")});
    return again->isVisible();
  }));
  shoot(&panel, QStringLiteral("panel-single-copy"));
  QTest::mouseClick(again, Qt::LeftButton);
  EXPECT_EQ(model.windowModel().askBackupDiskFor(), QStringLiteral("P-Forel"));
  model.windowModel().setAskBackupDiskFor(std::nullopt);

  // "Changer", then a typed name that matches nothing: the create button makes it on the work disk.
  QTest::mouseClick(field->changeButton(), Qt::LeftButton);
  ASSERT_TRUE(field->searching());
  QTest::keyClicks(field->searchField(), QStringLiteral("forel"));
  EXPECT_FALSE(field->createButton()->isVisible());  // the project exists already
  field->searchField()->clear();
  QTest::keyClicks(field->searchField(), QStringLiteral("aube ete"));
  ASSERT_TRUE(field->createButton()->isVisible());
  EXPECT_EQ(field->createButton()->text(), QStringLiteral("Créer le projet « P-AubeEte » sur TRAVAIL"));
  const int done = model.projectsModel().creationsDone();
  QTest::mouseClick(field->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return model.projectsModel().creationsDone() == done + 1; }, 60000));
  EXPECT_EQ(model.cardsModel().selectedProject(), QStringLiteral("P-AubeEte"));
  for (const char* f : {"1-PROJET/TIMELINES", "2-RUSHS", "6-DOCUMENTS/LOGS INGEST", "7-PHOTOS/RENDUES"})
    EXPECT_TRUE(QFileInfo(work.mountPoint() + QStringLiteral("/P-AubeEte/") + QLatin1String(f)).isDir()) << f;
  EXPECT_EQ(model.windowModel().lastError(), std::nullopt);

  // The sheet: nothing usable typed keeps "Créer" off and the folder line blank; Return then does nothing.
  QTest::mouseClick(panel.newProjectButton(), Qt::LeftButton);
  NewProjectSheet* sheet = panel.sheet();
  ASSERT_NE(sheet, nullptr);
  QTest::keyClicks(sheet->nameField(), QStringLiteral("  ?! "));
  EXPECT_FALSE(sheet->createButton()->isEnabled());
  EXPECT_EQ(sheet->folderLine()->text(), QStringLiteral(" "));
  EXPECT_EQ(sheet->workChoice()->nameText(), QStringLiteral("TRAVAIL"));
  EXPECT_EQ(sheet->backupChoice()->nameText(), QStringLiteral("Une seule copie"));
  EXPECT_EQ(sheet->backupChoice()->entries(),
            (QStringList{QString(), QStringLiteral("Pas de sauvegarde pour l'instant")}));
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  EXPECT_TRUE(sheet->isVisible());
  sheet->nameField()->clear();
  QTest::keyClicks(sheet->nameField(), QStringLiteral("Festival 2026"));
  EXPECT_EQ(sheet->folderLine()->text(), QStringLiteral("Dossier : P-Festival2026"));
  shoot(sheet, QStringLiteral("new-project-sheet"));
  QTest::keyClick(sheet->nameField(), Qt::Key_Return);
  ASSERT_TRUE(
      waitUntil([&] { return model.cardsModel().selectedProject() == QStringLiteral("P-Festival2026"); }, 60000));
  EXPECT_FALSE(model.cardsModel().twoDisks());  // made with no backup disk: one copy from now on
  EXPECT_TRUE(QFileInfo(work.mountPoint() + QStringLiteral("/P-Festival2026/2-RUSHS")).isDir());
}

// By keyboard alone: Down and Up walk the field, the rows and the create button, Return picks a row; a search typed
// and confirmed by Tab and Space picks the listed project, never a new one named after the search.
TEST(ProjectField, TheRowsArePickedByKeyboardAndASearchNeverCreatesAProject) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRoots roots(mountRoot);
  const QString workUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  LoopImage work(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 24);
  ASSERT_TRUE(work.ok());
  for (const char* name : {"P-Forel", "P-Fortin"}) QDir(work.mountPoint()).mkpath(QLatin1String(name));
  QJsonObject s;
  s[QStringLiteral("workDisks")] = QJsonArray{QJsonObject{{"uuid", workUUID}, {"folder", ""}}};
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(s).toJson(QJsonDocument::Compact));

  ShownPanel shown(320, 520);
  AppModel& model = shown.model;
  ProjectPanel& panel = shown.panel;
  ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
  ProjectField* field = panel.field();
  ASSERT_TRUE(waitUntil([&] { return field->rows().size() == 2 && panel.newProjectButton()->isEnabled(); }, 60000));
  const int created = model.projectsModel().creationsDone();

  // Tab from the search goes to the first row, not to the scroll area around the rows (a stop with no name).
  field->searchField()->setFocus();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), field->rows().value(0));
  field->searchField()->setFocus();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("for"));
  QApplication::processEvents();  // the rows made for the text show
  ASSERT_EQ(field->rows().size(), 2);
  ASSERT_TRUE(field->createButton()->isVisible());  // "P-For" is not listed: it could be made
  const auto focused = [] { return QApplication::focusWidget(); };
  // Each step is the key the user presses, and where the focus is after it.
  const struct {
    Qt::Key key;
    int row;  // -1: the search field, 2: the create button
  } steps[] = {{Qt::Key_Down, 0}, {Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2},
               {Qt::Key_Up, 1},   {Qt::Key_Up, 0},   {Qt::Key_Up, -1},  {Qt::Key_Down, 0}};
  for (const auto& step : steps) {
    QTest::keyClick(focused(), step.key);
    QWidget* want = step.row < 0   ? static_cast<QWidget*>(field->searchField())
                    : step.row < 2 ? static_cast<QWidget*>(field->rows().value(step.row))
                                   : static_cast<QWidget*>(field->createButton());
    ASSERT_EQ(focused(), want) << "after key " << step.key << " the focus is not on stop " << step.row;
  }
  QTest::keyClick(focused(), Qt::Key_Down);
  const QString second = field->rows()[1]->findChild<QLabel*>(QStringLiteral("projectName"))->text();
  QTest::keyClick(focused(), Qt::Key_Return);
  EXPECT_EQ(model.cardsModel().selectedProject(), second);
  ASSERT_TRUE(waitUntil([&] { return !field->searching(); }));
  EXPECT_EQ(focused(), field->changeButton());

  // "Changer" by Space, a search, Tab and Space: the listed project is picked.
  QTest::keyClick(focused(), Qt::Key_Space);
  QApplication::processEvents();
  ASSERT_TRUE(field->searching());
  EXPECT_EQ(focused(), field->searchField());
  QTest::keyClicks(focused(), QStringLiteral("fore"));
  QApplication::processEvents();
  ASSERT_TRUE(field->createButton()->isVisible());
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_EQ(focused(), field->rows().value(0));
  QTest::keyClick(focused(), Qt::Key_Space);
  EXPECT_EQ(model.cardsModel().selectedProject(), QStringLiteral("P-Forel"));
  QTest::qWait(200);
  EXPECT_EQ(model.projectsModel().creationsDone(), created) << "a project was made that the user never named";
  EXPECT_FALSE(QFileInfo::exists(work.mountPoint() + QStringLiteral("/P-Fore")));
  EXPECT_EQ(model.windowModel().lastError(), std::nullopt);
}

TEST(ProjectPanel, TheTwoCopiesOfTheChosenProjectAreCompared) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the disks";
  WorkAndBackup disks;
  ASSERT_TRUE(disks.ok());
  LoopImage& work = disks.work;
  LoopImage& backup = disks.backup;
  for (const QString& root : {work.mountPoint(), backup.mountPoint()})
    ASSERT_TRUE(writeFile(root + QStringLiteral("/P-Forel/2-RUSHS/J1/A001.MP4"), QByteArray(1000, 'x')));
  disks.roles();

  ShownPanel shown(340, 560);
  AppModel& model = shown.model;
  ProjectPanel& panel = shown.panel;
  ASSERT_TRUE(waitUntil([&] { return model.disksModel().work() && model.disksModel().backup(); }, 60000));
  EXPECT_FALSE(panel.compareButton()->isVisible());  // no project chosen
  ProjectField* field = panel.field();
  ASSERT_TRUE(waitUntil([&] { return field->rows().size() == 1; }, 60000));
  QTest::mouseClick(field->rows()[0], Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return panel.compareButton()->isVisible(); }));
  EXPECT_EQ(panel.compareButton()->text(), QStringLiteral("Comparer P-Forel sur TRAVAIL et SAUVE"));
  {
    // As narrow as the import screen holds it: the whole link is still read, on two lines if need be.
    // The import screen holds the panel at a fixed width; a long project or disk name needs more than a line.
    panel.setFixedWidth(160);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QPushButton* link = panel.compareButton();
    const QRect need =
        link->fontMetrics().boundingRect(QRect(0, 0, link->width(), 100000), Qt::TextWordWrap, link->text());
    EXPECT_LE(QRect(link->mapTo(&panel, QPoint(0, 0)), link->size()).right(), panel.rect().right());
    EXPECT_GE(link->height(), need.height()) << "the link is cut";
    EXPECT_GE(link->width(), need.width()) << "the link is cut";
    panel.setMinimumWidth(0);
    panel.setMaximumWidth(QWIDGETSIZE_MAX);
    panel.resize(340, 560);
  }
  QTest::mouseClick(panel.compareButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return panel.compareText()->isVisible(); }));
  EXPECT_EQ(panel.compareText()->text(), QStringLiteral("Complet : mêmes fichiers et photos sur les deux disques."));

  // A clip that did not reach the backup, and one whose backup copy is short.
  ASSERT_TRUE(writeFile(work.mountPoint() + QStringLiteral("/P-Forel/7-PHOTOS/BRUTES/IMG_1.CR3"), "raw"));
  ASSERT_TRUE(writeFile(backup.mountPoint() + QStringLiteral("/P-Forel/2-RUSHS/J1/A001.MP4"), QByteArray(999, 'x')));
  QTest::mouseClick(panel.compareButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return panel.compareText()->text().startsWith(QLatin1String("2 fichier")); }));
  EXPECT_EQ(panel.compareText()->text(),
            QStringLiteral("2 fichier(s) manquant(s) sur Sauvegarde, 1 sur Travail.\n· 2-RUSHS/J1/A001.MP4\n"
                           "· 7-PHOTOS/BRUTES/IMG_1.CR3\n· 2-RUSHS/J1/A001.MP4"));
  shoot(&panel, QStringLiteral("panel-compare"));
}

// The verdict of a comparison belongs to the project it was made on: choosing another project, whose backup lacks a
// clip, must not leave « Complet » under that project's own button.
TEST(ProjectPanel, AComparisonVerdictIsShownOnlyBesideTheProjectItWasMadeOn) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the disks";
  WorkAndBackup disks;
  ASSERT_TRUE(disks.ok());
  LoopImage& work = disks.work;
  LoopImage& backup = disks.backup;
  for (const QString& root : {work.mountPoint(), backup.mountPoint()}) {
    ASSERT_TRUE(writeFile(root + QStringLiteral("/P-Forel/2-RUSHS/J1/A001.MP4"), QByteArray(1000, 'x')));
    ASSERT_TRUE(writeFile(root + QStringLiteral("/P-Noces/2-RUSHS/J1/B001.MP4"), QByteArray(1000, 'x')));
  }
  ASSERT_TRUE(writeFile(work.mountPoint() + QStringLiteral("/P-Noces/2-RUSHS/J1/B002.MP4"), QByteArray(10, 'x')));
  disks.roles();

  ShownPanel shown(340, 560);
  AppModel& model = shown.model;
  ProjectPanel& panel = shown.panel;
  ASSERT_TRUE(waitUntil([&] { return model.disksModel().work() && model.disksModel().backup(); }, 60000));
  ProjectField* field = panel.field();
  ASSERT_TRUE(waitUntil([&] { return field->rows().size() == 2; }, 60000));
  const auto choose = [&](const QString& project) {
    if (QPushButton* change = field->findChild<QPushButton*>(QStringLiteral("changeProject")); change->isVisible())
      QTest::mouseClick(change, Qt::LeftButton);
    QPushButton* row = nullptr;
    EXPECT_TRUE(waitUntil([&] {
      for (QPushButton* r : field->rows())
        if (r->isVisible() && r->accessibleName().startsWith(project + QLatin1Char(','))) row = r;
      return row != nullptr;
    }));
    if (!row) return;
    QTest::mouseClick(row, Qt::LeftButton);
    EXPECT_TRUE(
        waitUntil([&] { return panel.compareButton()->text().startsWith(QStringLiteral("Comparer ") + project); }));
  };
  const auto verdict = [&] {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return panel.compareText()->isVisible() ? panel.compareText()->text().toStdString() : std::string();
  };

  choose(QStringLiteral("P-Forel"));
  QTest::mouseClick(panel.compareButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !verdict().empty(); }));
  EXPECT_EQ(verdict(), "Complet : mêmes fichiers et photos sur les deux disques.");

  choose(QStringLiteral("P-Noces"));
  QTest::qWait(200);
  EXPECT_EQ(verdict(), "") << "P-Noces was never compared";
  QTest::mouseClick(panel.compareButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return !verdict().empty(); }));
  EXPECT_EQ(verdict(), "1 fichier(s) manquant(s) sur Sauvegarde, 0 sur Travail.\n· 2-RUSHS/J1/B002.MP4");

  // Back on the first project, the verdict just read is the other project's.
  choose(QStringLiteral("P-Forel"));
  QTest::qWait(200);
  EXPECT_EQ(verdict(), "");
}

TEST(SubProjectPicker, ANewSubProjectIsLaidOutOnTheWorkDiskChosenAndTicked) {
  if (!isRoot()) GTEST_SKIP() << "needs root to loop-mount the work disk";
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  const QString mountRoot = makeTempDir(QStringLiteral("media"));
  MountRoots roots(mountRoot);
  const QString workUUID = QUuid::createUuid().toString(QUuid::WithoutBraces);
  LoopImage work(mountRoot + QStringLiteral("/TRAVAIL"), QStringLiteral("TRAVAIL"), workUUID, 24);
  ASSERT_TRUE(work.ok());
  // A sub-project made by hand on the disk: a top folder that holds a marker folder.
  QDir(work.mountPoint()).mkpath(QStringLiteral("P-Noce/Veille/2-RUSHS"));
  QJsonObject s;
  s[QStringLiteral("workDisks")] = QJsonArray{QJsonObject{{"uuid", workUUID}, {"folder", ""}}};
  QSettings().setValue(QStringLiteral("settings"), QJsonDocument(s).toJson(QJsonDocument::Compact));
  AppModel model;
  ASSERT_TRUE(waitUntil([&] { return model.disksModel().work().has_value(); }, 60000));
  model.cardsModel().setCardSubProject(QStringLiteral("Ancien"));  // left from an earlier event
  EventRecord event;
  event.project = QStringLiteral("P-Noce");
  event.workUUID = workUUID;
  model.libraryModel().setEvent(event);  // the event engine starts events; here the record is given
  SubProjectPicker picker(model.projectsModel(), model.cardsModel(), model.libraryModel());
  picker.show();
  SubProjectChecklist checklist(model.projectsModel(), model.settingsModel(), model.libraryModel());
  checklist.show();
  // The checklist's boxes in their order, once shown.
  const auto shownBoxes = [&] {
    QApplication::processEvents();
    QList<QCheckBox*> out;
    for (int i = 0; i < checklist.layout()->count(); ++i)
      if (auto* b = qobject_cast<QCheckBox*>(checklist.layout()->itemAt(i)->widget()); b && b->isVisible()) out << b;
    return out;
  };
  const auto boxes = [&] {
    QStringList out;
    for (QCheckBox* b : shownBoxes()) out << b->text() + (b->isChecked() ? "+" : "-") + (b->isEnabled() ? "" : "!");
    return out;
  };
  const auto tick = [&](const QString& name) {
    for (QCheckBox* b : shownBoxes())
      if (b->text() == name) QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));  // on its box
  };

  EXPECT_EQ(model.cardsModel().cardSubProject(), QStringLiteral("Général"));
  ASSERT_TRUE(waitUntil([&] { return picker.menu()->count() == 2; }, 60000));
  EXPECT_EQ(picker.menu()->itemText(1), QStringLiteral("Veille"));

  // "+ Sous-projet", a name with blanks and a slash, "Créer".
  QTimer::singleShot(0, [] {
    auto* ask = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(ask, nullptr);
    QTest::keyClicks(ask->findChild<QLineEdit*>(), QStringLiteral("  Jour 1/Soir "));
    ask->accept();
  });
  QTest::mouseClick(picker.addButton(), Qt::LeftButton);
  EXPECT_EQ(model.cardsModel().cardSubProject(), QStringLiteral("Jour 1-Soir"));
  EXPECT_EQ(picker.menu()->currentText(), QStringLiteral("Jour 1-Soir"));
  EXPECT_TRUE(
      model.projectsModel().checkedSubProjects(QStringLiteral("P-Noce")).contains(QStringLiteral("Jour 1-Soir")));
  ASSERT_TRUE(
      waitUntil([&] { return QFileInfo(work.mountPoint() + QStringLiteral("/P-Noce/Jour 1-Soir/2-RUSHS")).isDir(); },
                60000));
  // The checklist ticks the new one; unticking one keeps the others, and "Général" cannot be unticked.
  // The recorded sub-projects first, then the one found only on the disk.
  const QStringList expected{QStringLiteral("Général (toujours copié)+!"), QStringLiteral("Jour 1-Soir+"),
                             QStringLiteral("Veille-")};
  ASSERT_TRUE(waitUntil([&] { return boxes() == expected; })) << boxes().join(u',').toStdString();
  tick(QStringLiteral("Veille"));
  ASSERT_TRUE(waitUntil([&] { return boxes().contains(QStringLiteral("Veille+")); }));
  tick(QStringLiteral("Jour 1-Soir"));
  ASSERT_TRUE(waitUntil([&] { return boxes().contains(QStringLiteral("Jour 1-Soir-")); }));
  EXPECT_EQ(model.projectsModel().checkedSubProjects(QStringLiteral("P-Noce")),
            (QSet<QString>{QStringLiteral("Général"), QStringLiteral("Veille")}));
  // Refused names create nothing.
  for (const char* refused : {"general", "GENERAL", "2-SONS", ".cache", "   "})
    EXPECT_EQ(model.projectsModel().addSubProject(QString::fromUtf8(refused)), std::nullopt) << refused;
  // Picking in the menu chooses the sub-project for the next cards.
  picker.menu()->setCurrentText(QStringLiteral("Veille"));
  EXPECT_EQ(model.cardsModel().cardSubProject(), QStringLiteral("Veille"));
}

TEST(ProjectPanel, TheFinishIsGivenInWholeMinutesAtLeastOne) {
  const QDateTime now(QDate(2026, 7, 10), QTime(12, 0));
  EXPECT_EQ(ProjectPanel::finishText(std::nullopt, now), QString());
  for (const auto& [seconds, text] : std::initializer_list<std::pair<int, const char*>>{{20, " · environ 1 min"},
                                                                                        {-30, " · environ 1 min"},
                                                                                        {89, " · environ 1 min"},
                                                                                        {91, " · environ 2 min"},
                                                                                        {1200, " · environ 20 min"}})
    EXPECT_EQ(ProjectPanel::finishText(now.addSecs(seconds), now), QString::fromUtf8(text)) << seconds;
}

TEST(SubProjectChecklist, WithoutAnEventOnlyGeneralAlwaysTicked) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  AppModel model;
  SubProjectChecklist checklist(model.projectsModel(), model.settingsModel(), model.libraryModel());
  SubProjectPicker picker(model.projectsModel(), model.cardsModel(), model.libraryModel());
  const QList<QCheckBox*> boxes = checklist.findChildren<QCheckBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0]->text(), QStringLiteral("Général (toujours copié)"));
  EXPECT_TRUE(boxes[0]->isChecked());
  EXPECT_FALSE(boxes[0]->isEnabled());
  EXPECT_EQ(picker.menu()->count(), 1);
  picker.create(QStringLiteral("Aftermovie"));  // no event: nothing is made
  EXPECT_EQ(picker.menu()->count(), 1);
}

TEST(ResolveLayoutPicker, TheChoiceIsStoredAndShownAfterARestart) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  {
    AppModel model;
    ResolveLayoutPicker picker(model.settingsModel());
    picker.show();
    EXPECT_EQ(picker.menu()->currentText(), QStringLiteral("Un seul projet partagé (un chutier par sous-projet)"));
    picker.menu()->setFocus();
    QTest::keyClick(picker.menu(), Qt::Key_Down);
    EXPECT_EQ(model.settings().resolveLayout, ResolveLayout::perSubProject);
  }
  AppModel again;
  ResolveLayoutPicker picker(again.settingsModel());
  EXPECT_EQ(picker.menu()->currentText(), QStringLiteral("Un projet par sous-projet"));
}

// A screen reader hears each list by what it chooses, the choice as its value, not the choice as its name.
TEST(SubProjectPicker, TheListsAreHeardByWhatTheyChooseWithTheChoiceAsValue) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  AccessibleNames::install();  // as the application does
  AppModel model;
  SubProjectPicker subProject(model.projectsModel(), model.cardsModel(), model.libraryModel());
  ResolveLayoutPicker layout(model.settingsModel());
  struct Case {
    QComboBox* box;
    QString name, value;
  };
  for (const Case& c : {Case{subProject.menu(), QStringLiteral("Sous-projet"), QStringLiteral("Général")},
                        Case{layout.menu(), QStringLiteral("DaVinci"),
                             QStringLiteral("Un seul projet partagé (un chutier par sous-projet)")}}) {
    SCOPED_TRACE(c.name.toStdString());
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(c.box);
    ASSERT_NE(heard, nullptr);
    EXPECT_EQ(heard->role(), QAccessible::ComboBox);
    EXPECT_EQ(heard->text(QAccessible::Name), c.name);
    EXPECT_EQ(heard->text(QAccessible::Value), c.value);
  }
}

TEST(QuickTeamPicker, ChipsChooseTheCameraWithItsUsualOperator) {
  QSettings().clear();
  QDir(AppPaths::appSupport()).removeRecursively();
  AppModel model;
  model.changeSettings([](AppSettings& s) {
    s.eventCameras = QStringLiteral("R5C, a7v");
    s.eventOperators = QStringLiteral("Alex, Sam");
    s.cameraOperators.insert(QStringLiteral("R5C"), QStringLiteral("Sam"));
  });
  model.cardsModel().setCardOperator(QStringLiteral("Alex"));
  QuickTeamPicker picker(model.settingsModel(), model.cardsModel());
  picker.show();
  auto chips = [&](const char* row) {
    QApplication::processEvents();
    return picker.findChild<QWidget*>(QLatin1String(row))->findChildren<QPushButton*>(QStringLiteral("chip"));
  };
  ASSERT_EQ(chips("cameraRow").size(), 2);
  QTest::mouseClick(chips("cameraRow")[1], Qt::LeftButton);  // a7v: no usual operator
  EXPECT_EQ(model.cardsModel().cameraName(), QStringLiteral("a7v"));
  EXPECT_EQ(model.cardsModel().cardOperator(), QStringLiteral("Alex"));
  QTest::mouseClick(chips("cameraRow")[0], Qt::LeftButton);  // R5C brings Sam
  EXPECT_EQ(model.cardsModel().cameraName(), QStringLiteral("R5C"));
  EXPECT_EQ(model.cardsModel().cardOperator(), QStringLiteral("Sam"));
  ASSERT_TRUE(waitUntil([&] { return chips("cameraRow")[0]->isChecked() && chips("operatorRow")[1]->isChecked(); }));
  QTest::mouseClick(chips("operatorRow")[0], Qt::LeftButton);
  EXPECT_EQ(model.cardsModel().cardOperator(), QStringLiteral("Alex"));
  EXPECT_EQ(picker.findChild<QLabel*>(QStringLiteral("teamHint")), nullptr);
}

TEST(QuickTeamPicker, CamerasTypedThenTheCardsGuessOnce) {
  EXPECT_EQ(QuickTeamPicker::cameras(QStringLiteral("R5C, A7V"), QStringLiteral("a7v")),
            (QStringList{QStringLiteral("R5C"), QStringLiteral("A7V")}));
  EXPECT_EQ(QuickTeamPicker::cameras(QString(), QStringLiteral("A7V")), QStringList{QStringLiteral("A7V")});
  EXPECT_TRUE(QuickTeamPicker::same(QStringLiteral("Épaule"), QStringLiteral("EPAULE")));
  EXPECT_FALSE(QuickTeamPicker::same(QStringLiteral("Épaule"), QStringLiteral("Epaules")));
}

}  // namespace

// The "Où copier" pickers show where the keyboard is: the picker drawn with the focus differs from without.
TEST(DiskChoice, TheKeyboardsPlaceShowsOnThePicker) {
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* other = new QPushButton(QStringLiteral("Autre"));
  auto* choice = new DiskChoice(QStringLiteral("Disque de travail"), std::nullopt);
  column->addWidget(other);
  column->addWidget(choice);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  other->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  const QImage without = choice->grab().toImage();
  QTest::keyClick(other, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), choice);
  QApplication::processEvents();
  EXPECT_NE(choice->grab().toImage(), without);
}
