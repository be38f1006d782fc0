// The archive screens on temporary disks registered as volumes, driven by clicks and keys: the station's set-up
// started and stopped, an archive validated in the archive sheet, and a shoot return launched from the import
// screen's offer. Screenshots of each state go to <build>/archives-shots (VANTEL_SHOTS_DIR).
#include "app/archives/archive_texts.h"
#include "tests/support/test_support.h"
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/archives/archive_station_setup.h"
#include "app/screens/archives/archive_station_view.h"
#include "app/screens/archives/shoot_return_sheet.h"
#include "app/screens/import/import_view.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/shell/accessible_names.h"
#include "app/screens/shell/tab_order.h"
#include "app/screens/shell/theme.h"
#include "app/root/app_import_services.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/archives/tests/shoot_return_fixture.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/tests/held_target.h"
#include "core/events/archive_queue.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

#include <atomic>
#include <thread>
#include <utility>

namespace {

using vantel::test::waitUntil;
using vantel::test::writeFile;

QString shots() {
  QString dir = vantel::test::screenshotsFolder(QStringLiteral("archives-shots"));
  QDir().mkpath(dir);
  return dir;
}

void shoot(QWidget* w, const QString& name) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  EXPECT_TRUE(w->grab().save(shots() + QLatin1Char('/') + name + QStringLiteral(".png")));
}

template <class T>
T* find(QObject* root, const char* name) {
  T* found = root->findChild<T*>(QLatin1String(name));
  EXPECT_TRUE(found) << name;
  return found;
}

void click(QPushButton* b) {
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
  QTest::mouseClick(b, Qt::LeftButton);
}

// The import screen's « retour de tournage » offer, clicked once it shows: the sheet it opens.
void openShootReturn(ImportView& view, ShootReturnSheet** sheet) {
  auto* open = view.findChild<QPushButton*>(QStringLiteral("openShootReturn"));
  ASSERT_TRUE(open);
  ASSERT_TRUE(waitUntil([&] { return open->isVisible(); }));
  click(open);
  ASSERT_TRUE(waitUntil([&] { return (*sheet = view.findChild<ShootReturnSheet*>()) && (*sheet)->isVisible(); }));
}

class ArchiveScreensTest : public ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    ProjectSync::settle = std::chrono::milliseconds(1);
    Theme::applyToApplication();
  }

  static ImportParts parts(AppModel& m) {
    return {m.settingsModel(), m.cardsModel(),   m.projectsModel(), m.libraryModel(),
            m.disksModel(),    m.importsModel(), m.intake()};
  }

  // The station's screen shown and active with the keyboard on its disk choice, where a keyboard user begins; false
  // when the window never became active.
  static bool shownForKeys(ArchiveStationView& view) {
    view.resize(1000, 900);
    view.show();
    QApplication::setActiveWindow(&view);
    if (!QTest::qWaitForWindowActive(&view)) return false;
    find<QComboBox>(&view, "stationDiskPicker")->setFocus(Qt::TabFocusReason);
    return true;
  }
};

ImportJob job(ImportJob::Step step, qint64 bytes, std::optional<QString> message = std::nullopt) {
  ImportJob j;
  j.id = QUuid::createUuid();
  j.title = QStringLiteral("A004");
  j.step = step;
  j.bytes = bytes;
  j.message = std::move(message);
  if (step == ImportJob::Step::copying) {
    CopyProgress p;
    p.bytesDone = 42;
    p.bytesTotal = 100;
    p.finishAt = QDateTime::currentDateTime().addSecs(600);
    j.progress = p;
  }
  return j;
}

}  // namespace

TEST_F(ArchiveScreensTest, TheStationIsSetUpStartedAndStoppedByHand) {
  AppModel& m = startWith([](AppSettings&) {});
  const QString root = disk("Archive Station", "S1", {{"Cartes/P-Noces/.keep", ""}, {"Cartes/P_Ancien/.keep", ""}});
  ArchiveStationView view(parts(m), *new AppImportServices(m, &m));
  view.resize(1000, 900);
  view.show();
  auto* setup = view.findChild<ArchiveStationSetup*>();
  ASSERT_TRUE(setup && setup->isVisible());
  auto* start = find<QPushButton>(&view, "startStation");
  EXPECT_FALSE(start->isEnabled());

  // The disk, by key, then a folder that leaves the disk: refused with a line, the button stays off.
  auto* picker = find<QComboBox>(&view, "stationDiskPicker");
  picker->setFocus();
  QTest::keyClick(picker, Qt::Key_Down);
  EXPECT_EQ(picker->currentText(), QStringLiteral("Archive Station"));
  auto* folder = find<QLineEdit>(&view, "stationFolder");
  QTest::keyClicks(folder, "../Cartes");
  EXPECT_EQ(m.settings().stationFolder, QStringLiteral("../Cartes"));
  auto* error = find<QLabel>(&view, "stationFolderError");
  EXPECT_TRUE(error->isVisible());
  EXPECT_TRUE(error->text().contains(QStringLiteral("sort du disque")));
  EXPECT_FALSE(start->isEnabled());
  shoot(&view, "station-setup-refused-folder");

  folder->clear();
  QTest::keyClicks(folder, "Cartes");
  EXPECT_FALSE(error->isVisible());
  auto* projects = find<QComboBox>(&view, "stationProjectPicker");
  // The folder is read in the background.
  EXPECT_TRUE(vantel::test::waitUntil(
      [&] { return projects->count() == 3; }));  // "Nouveau projet…", P-Noces, P_Ancien in character order
  EXPECT_EQ(projects->itemText(1), QStringLiteral("P-Noces"));
  projects->setFocus();
  QTest::keyClick(projects, Qt::Key_Down);
  EXPECT_TRUE(vantel::test::waitUntil([&] { return start->isEnabled(); }));
  shoot(&view, "station-setup");
  click(start);
  EXPECT_TRUE(m.settings().archiveStation);
  EXPECT_EQ(m.settings().stationDisk, QStringLiteral("S1"));
  EXPECT_EQ(m.settings().stationProject, QStringLiteral("P-Noces"));
  EXPECT_FALSE(setup->isVisible());
  EXPECT_EQ(view.shownBox().title, QStringLiteral("INSÈRE UNE CARTE"));
  // Cards go where the station points: its disk's folder.
  const std::optional<Destination> d = m.disksModel().destination(m.volumes().first());
  ASSERT_TRUE(d);
  EXPECT_EQ(d->rootPath, root + "/Cartes");

  // Stopping is refused while a card is copied.
  m.importsModel().setJobs({job(ImportJob::Step::copying, 0)});
  EXPECT_FALSE(find<QPushButton>(&view, "stopStation")->isEnabled());
  m.importsModel().setJobs({job(ImportJob::Step::done, 10)});
  click(find<QPushButton>(&view, "stopStation"));
  EXPECT_FALSE(m.settings().archiveStation);
  EXPECT_EQ(m.settings().stationProject, QStringLiteral("P-Noces"));  // the choices stay
  EXPECT_TRUE(setup->isVisible());
}

// By keys alone and by ear: Tab walks the station's set-up, and each stop is heard by what it is for (its name, or
// for a list box the label it is related to), never by its choice or its example; the project list's choice is its
// value.
TEST_F(ArchiveScreensTest, EachControlOfTheStationsSetUpIsHeardByWhatItIsFor) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings&) {});
  disk("Archive Station", "S1", {{"P-Noces/.keep", ""}});
  ArchiveStationView view(parts(m), *new AppImportServices(m, &m));
  ASSERT_TRUE(shownForKeys(view));
  auto* disks = find<QComboBox>(&view, "stationDiskPicker");

  const auto purpose = [](QWidget* w) {
    QAccessibleInterface* heard = QAccessible::queryAccessibleInterface(w);
    const auto labels = heard->relations(QAccessible::Label);
    return labels.isEmpty() ? heard->text(QAccessible::Name) : labels[0].first->text(QAccessible::Name);
  };
  QStringList stops;
  for (int i = 0; i < 10 && (stops.isEmpty() || QApplication::focusWidget() != disks); ++i) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_TRUE(at);
    stops << at->objectName() + QStringLiteral(" = ") + purpose(at);
    QTest::keyClick(at, Qt::Key_Tab);
  }
  const QStringList expected{"stationDiskPicker = Disque d'archive",
                             "stationFolder = Dossier des projets sur ce disque", "stationProjectPicker = Projet",
                             "stationNewProject = Nom du nouveau projet",
                             "spaceAlert = Prévenir quand il reste moins de"};
  EXPECT_EQ(stops.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(find<QComboBox>(&view, "stationProjectPicker"))->text(QAccessible::Value),
      QStringLiteral("Nouveau projet…"));
}

// Started by keys, the station does not leave the keyboard on « Arrêter la station »: one more Space would stop
// what was just started. The keyboard lands on the box, heard as what the station says now; stopping stays a Tab
// away.
TEST_F(ArchiveScreensTest, AStationStartedByKeysIsNotStoppedByTheNextKey) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings&) {});
  disk("Archive Station", "S1", {{"P-Noces/.keep", ""}});
  ArchiveStationView view(parts(m), *new AppImportServices(m, &m));
  ASSERT_TRUE(shownForKeys(view));
  auto* disks = find<QComboBox>(&view, "stationDiskPicker");
  QTest::keyClick(disks, Qt::Key_Down);
  auto* projects = find<QComboBox>(&view, "stationProjectPicker");
  ASSERT_TRUE(waitUntil([&] { return projects->count() == 2; }));
  projects->setFocus(Qt::TabFocusReason);
  QTest::keyClick(projects, Qt::Key_Down);
  auto* start = find<QPushButton>(&view, "startStation");
  ASSERT_TRUE(waitUntil([&] { return start->isEnabled(); }));
  for (int i = 0; i < 10 && QApplication::focusWidget() != start; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), start);
  auto* stop = find<QPushButton>(&view, "stopStation");
  QTest::keyClick(start, Qt::Key_Space);
  ASSERT_TRUE(m.settings().archiveStation);
  waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != stop; });

  QWidget* at = QApplication::focusWidget();
  ASSERT_TRUE(at);
  EXPECT_NE(at, stop);
  EXPECT_TRUE(at->isVisible());
  EXPECT_TRUE(view.isAncestorOf(at));
  EXPECT_TRUE(QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name).contains(view.shownBox().title))
      << QAccessible::queryAccessibleInterface(at)->text(QAccessible::Name).toStdString();
  for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(at, key);
  EXPECT_TRUE(m.settings().archiveStation);

  // The screen shown by keys with the station already on (the next start of the application): the same.
  {
    ArchiveStationView again(parts(m), *new AppImportServices(m, &m));
    again.resize(1000, 900);
    again.show();
    QApplication::setActiveWindow(&again);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    if (QApplication::focusWidget()) QApplication::focusWidget()->clearFocus();
    TabOrder::focusFirst(&again);  // as the window does with a screen shown by keys
    auto* againStop = find<QPushButton>(&again, "stopStation");
    waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != againStop; });
    EXPECT_TRUE(QApplication::focusWidget() && again.isAncestorOf(QApplication::focusWidget()));
    EXPECT_NE(QApplication::focusWidget(), againStop);
  }
  QApplication::setActiveWindow(&view);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  at->setFocus(Qt::TabFocusReason);

  // Stopping by keys: Tab reaches the button, Space stops.
  for (int i = 0; i < 20 && QApplication::focusWidget() != stop; ++i)
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), stop);
  QTest::keyClick(stop, Qt::Key_Space);
  EXPECT_FALSE(m.settings().archiveStation);
}

TEST_F(ArchiveScreensTest, TheSixStatesOfTheStationBox) {
  AppModel& m = startWith([](AppSettings& s) {
    s.archiveStation = true;
    s.stationDisk = "S1";
    s.stationProject = "P-Noces";
    s.volumeKinds.insert("S1", VolumeKind::disk);
  });
  disk("Archive Station", "S1");
  ArchiveStationView view(parts(m), *new AppImportServices(m, &m));
  view.resize(1000, 820);
  view.show();
  const std::optional<VolumeIdentity> station = m.externalDisks().value(0);
  ASSERT_TRUE(station);
  using S = ImportJob::Step;
  const struct {
    const char* shot;
    bool mounted;
    QList<ImportJob> jobs;
    QStringList reading;
    int order;
  } states[] = {
      {"station-1-disk-unplugged", false, {job(S::done, 40'000'000'000)}, {}, 1},
      {"station-2-archiving", true, {job(S::copying, 0), job(S::done, 40'000'000'000)}, {}, 2},
      {"station-3-reading", true, {job(S::done, 40'000'000'000)}, {"A005"}, 3},
      {"station-4-insert-a-card", true, {}, {}, 4},
      {"station-5-archived", true, {job(S::done, 30'000'000'000, "212 fichiers copiés et vérifiés.")}, {}, 5},
      {"station-6-not-archived", true, {job(S::failed, 0, "Carte retirée pendant la copie.")}, {}, 6},
  };
  for (const auto& st : states) {
    SCOPED_TRACE(st.shot);
    ArchiveStationView::Shown shown;
    shown.jobs = st.jobs;
    shown.reading = st.reading;
    if (st.mounted) {
      shown.disk = station;
      shown.free = 1'250'000'000'000;
    }
    IngestRecord done;
    done.id = 1;
    done.date = QDateTime::currentDateTime();
    done.camera = QStringLiteral("FX6");
    done.cardLabel = QStringLiteral("A004");
    done.project = QStringLiteral("P-Noces");
    done.status = IngestRecord::Status::complete;
    IngestRecord failed = done;
    failed.id = 2;
    failed.cardLabel.reset();
    failed.status = IngestRecord::Status::failed;
    shown.ingests = {failed, done};
    view.showState(shown);
    EXPECT_EQ(view.shownBox().order, st.order);
    shoot(&view, st.shot);
  }
}

TEST_F(ArchiveScreensTest, AnArchiveIsValidatedAndFollowedInTheSheet) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Travail", "W1", {{"P-Noces/2-RUSHS/A001.MOV", "rush one"}, {"P-Noces/3-SON/son.wav", "sound"}});
  const QString archive = disk("Archive", "X1");
  settle();
  // A request another computer left in the queue, picked up by the minute's job.
  const ArchiveQueue::Job request("P-Noces", std::nullopt, std::nullopt, "poste-2", QDateTime::currentDateTimeUtc());
  writeFile(ArchiveQueue::folder() + "/" + request.id + ".json", ArchiveQueue::encode(request));
  m.archivesModel().pickEndOfProjectRequest();
  ASSERT_TRUE(waitUntil([&] { return m.archivesModel().endOfProject().has_value(); }));

  ArchiveSheet sheet(m.settingsModel(), m.projectsModel(), m.disksModel(), m.archivesModel(),
                     *m.archivesModel().endOfProject());
  sheet.show();
  EXPECT_EQ(sheet.disk(), QStringLiteral("X1"));  // the only disk that is not a work disk
  ASSERT_TRUE(waitUntil([&] { return sheet.toCopy().has_value(); }));
  EXPECT_TRUE(find<QLabel>(&sheet, "archiveSize")->text().endsWith(QStringLiteral(" · 2 fichier(s)")));
  auto* year = find<QSpinBox>(&sheet, "archiveYear");
  year->setFocus();
  year->selectAll();
  QTest::keyClicks(year, "2024");
  EXPECT_EQ(sheet.year(), 2024);
  auto* continuous = find<QCheckBox>(&sheet, "archiveContinuous");
  QTest::mouseClick(continuous, Qt::LeftButton, {}, QPoint(8, continuous->height() / 2));
  EXPECT_TRUE(continuous->isChecked());
  shoot(&sheet, "archive-sheet-form");

  // The archive disk is busy with another job: the sheet shows the archive waiting its turn.
  CopyCoordinator& copies = m.importsModel().copies();
  vantel::test::HeldTarget holder(copies, CopyCoordinator::Target{"X1", "P-Noces"}, QStringLiteral("tenu"));
  ASSERT_TRUE(holder.holds());
  click(find<QPushButton>(&sheet, "archiveValidate"));
  ASSERT_TRUE(waitUntil([&] { return m.archivesModel().archiveJob().has_value(); }));
  EXPECT_TRUE(waitUntil(
      [&] { return QDir(ArchiveQueue::folder()).entryList(QDir::Files) == QStringList{request.id + ".validé.json"}; }));
  auto* background = find<QPushButton>(&sheet, "archiveBackground");
  EXPECT_TRUE(background->isVisible());
  // The keyboard left on « Valider… », now hidden, goes to the step's own button, and later to « Fermer ».
  EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == background; }));
  EXPECT_EQ(find<QLabel>(&sheet, "archivePhase")->text(), QStringLiteral("Préparation…"));
  EXPECT_TRUE(find<QLabel>(&sheet, "archiveRoleNote")->isVisible());  // the disk becomes an archive disk
  shoot(&sheet, "archive-sheet-progress");
  holder.letGo();

  ASSERT_TRUE(waitUntil([&] { return m.archivesModel().archiveJob()->finished; }));
  EXPECT_TRUE(m.archivesModel().archiveJob()->ok);
  EXPECT_TRUE(QFileInfo(archive + "/2024/P-Noces/2-RUSHS/A001.MOV").isFile());
  EXPECT_EQ(m.settings().continuousArchive.value("P-Noces"), (ContinuousArchive{"X1", 2024}));
  EXPECT_EQ(m.settings().archiveDisks, (QList<DiskRole>{{"X1", ""}}));
  EXPECT_EQ(find<QLabel>(&sheet, "archiveMessage")->text(), ArchiveTexts::complete(2, "Archive", 2024, "P-Noces"));
  EXPECT_TRUE(find<QPushButton>(&sheet, "archiveClear")->isVisible());
  EXPECT_FALSE(find<QPushButton>(&sheet, "archiveRetry")->isVisible());
  shoot(&sheet, "archive-sheet-done");
  EXPECT_EQ(QApplication::focusWidget(), find<QPushButton>(&sheet, "archiveClose"));
  click(find<QPushButton>(&sheet, "archiveClose"));
  EXPECT_FALSE(m.archivesModel().endOfProject());
  EXPECT_TRUE(sheet.closedByButton());
}

// Each way an archive ends leaves its buttons whole in the sheet: « Afficher dans le gestionnaire de fichiers »
// beside « Relancer l'archivage » and « Fermer » once was cut to « ficher dans le gestionnaire de fichie ».
TEST_F(ArchiveScreensTest, TheButtonsOfAFinishedArchiveAreShownWhole) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Travail", "W1", {{"P-Noces/2-RUSHS/A001.MOV", "rush one"}});
  const QString archive = disk("Archive", "X1");
  settle();
  const struct {
    const char* what;
    bool ok;
    bool target;
  } cases[] = {
      {"complete", true, true},
      {"incomplete", false, true},
      {"stopped", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveJob job;
    job.project = QStringLiteral("P-Noces");
    job.diskName = QStringLiteral("Archive");
    job.year = 2026;
    job.finished = true;
    job.ok = c.ok;
    job.message = c.ok ? ArchiveTexts::complete(1, "Archive", 2026, "P-Noces") : ArchiveTexts::incomplete(1, 0);
    if (c.target) job.target = archive + QStringLiteral("/2026/P-Noces");
    m.archivesModel().setArchiveJob(job);
    ArchiveSheet sheet(m.settingsModel(), m.projectsModel(), m.disksModel(), m.archivesModel(),
                       ArchiveQueue::Job("P-Noces", std::nullopt, std::nullopt, "", QDateTime::currentDateTimeUtc()));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    shoot(&sheet, QStringLiteral("archive-sheet-buttons-") + QLatin1String(c.what));
    int shown = 0;
    for (QPushButton* b : sheet.findChildren<QPushButton*>()) {
      if (!b->isVisible()) continue;
      ++shown;
      EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
      EXPECT_TRUE(sheet.rect().contains(QRect(b->mapTo(&sheet, QPoint(0, 0)), b->size()))) << b->text().toStdString();
    }
    EXPECT_EQ(shown, c.target ? 3 : 2);
  }
}

TEST_F(ArchiveScreensTest, AShootReturnIsLaunchedFromTheImportScreensOffer) {
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  const QString home = disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  ImportView& view = *screen.view;
  disk("SSD Tournage", "S1",
       {{"P-Film/A.MOV", "film a"},
        {"P-Film/B.MOV", "film b"},
        {"Jour 1/P_Clip/C.MOV", "clip"},
        {"Jour 1/Notes/n.txt", "n"}});
  ShootReturnSheet* sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(openShootReturn(view, &sheet));
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return rows &&
           std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.toCopy || !r.homeUUID; });
  }));
  sheet->resize(600, 520);
  shoot(sheet, "shoot-return-sheet");

  // P_Clip has no home yet: the user picks one in its disk menu, then launches.
  auto* home2 = sheet->findChild<DiskChoice*>(QStringLiteral("shootHome"));
  ASSERT_TRUE(home2);
  home2->pick(0);
  click(find<QPushButton>(sheet, "shootStart"));
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return rows && std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.verdict.has_value(); });
  }));
  QApplication::processEvents();
  QStringList verdicts;
  for (QLabel* l : sheet->findChildren<QLabel*>(QStringLiteral("shootVerdict"))) verdicts << l->text();
  verdicts.sort();
  EXPECT_EQ(verdicts, (QStringList{"Le SSD de tournage peut être vidé · 2 copies vérifiées (1 fichiers).",
                                   "Le SSD de tournage peut être vidé · 2 copies vérifiées (2 fichiers)."}));
  EXPECT_TRUE(QFileInfo(home + "/P_Clip/C.MOV").isFile());
  EXPECT_FALSE(find<QPushButton>(sheet, "shootStart")->isEnabled());  // every row has its verdict
  shoot(sheet, "shoot-return-verdicts");
  click(find<QPushButton>(sheet, "shootClose"));
  EXPECT_FALSE(m.archivesModel().shootReturn());
}

// By keys alone: each project's home disk tile is heard with its project, Tab never stops on the list's scroll area
// (heard with no name), and a home picked in a tile's menu by keys leaves the keyboard on that tile, redrawn, not on
// the list around it.
TEST_F(ArchiveScreensTest, EachHomeTileIsHeardWithItsProjectAndKeepsTheKeyboardOnceAHomeIsPicked) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  ImportView& view = *screen.view;
  disk("SSD Tournage", "S1", {{"P-Film/A.MOV", "film a"}, {"Jour 1/P_Clip/C.MOV", "clip"}, {"P_Deux/D.MOV", "deux"}});
  ShootReturnSheet* sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(openShootReturn(view, &sheet));
  ASSERT_TRUE(waitUntil([&] { return !m.archivesModel().shootReading(); }));
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));

  const auto heard = [](QWidget* w) { return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name); };
  const auto tile = [&](const QString& project) -> DiskChoice* {
    for (DiskChoice* c : sheet->findChildren<DiskChoice*>(QStringLiteral("shootHome")))
      if (c->isVisible() && heard(c).startsWith(project + QStringLiteral(" · "))) return c;
    return nullptr;
  };
  const struct {
    const char* project;
    const char* heard;
  } tiles[] = {{"P_Clip", "P_Clip · Disque de la maison : Choisir un disque…"},
               {"P_Deux", "P_Deux · Disque de la maison : Choisir un disque…"}};
  for (const auto& t : tiles) {
    DiskChoice* c = nullptr;
    EXPECT_TRUE(waitUntil([&] { return (c = tile(QString::fromUtf8(t.project))); }));
    ASSERT_TRUE(c) << t.project;
    EXPECT_EQ(heard(c), QString::fromUtf8(t.heard));
  }

  // Tab goes round the sheet's controls, each heard by a name, and never stops on the scroll area.
  QWidget* first = find<QPushButton>(sheet, "shootClose");
  first->setFocus(Qt::TabFocusReason);
  QStringList stops;
  for (int i = 0; i < 10; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* at = QApplication::focusWidget();
    ASSERT_TRUE(at);
    EXPECT_EQ(qobject_cast<QScrollArea*>(at), nullptr) << "Tab stops on a scroll area after " << stops.size();
    EXPECT_FALSE(heard(at).isEmpty()) << at->metaObject()->className();
    if (at == first) break;
    stops << heard(at);
  }
  // The two home tiles, P-Film's tile (found at home, no control of its own) and « Lancer le retour ».
  EXPECT_EQ(stops.size(), 4) << stops.join(QStringLiteral(" | ")).toStdString();

  // P_Deux's home, chosen in its menu by keys: the keyboard stays on P_Deux's tile, which now names the disk.
  DiskChoice* deux = tile(QStringLiteral("P_Deux"));
  while (QApplication::focusWidget() != deux) {
    ASSERT_LT(stops.size(), 20);
    stops << QString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  QTest::keyClick(deux, Qt::Key_Space);
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return rows && std::any_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) {
             return r.name == QStringLiteral("P_Deux") && r.homeUUID && r.toCopy;
           });
  }));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QApplication::setActiveWindow(sheet);  // as the window manager does once the menu is gone
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  QWidget* at = QApplication::focusWidget();
  ASSERT_TRUE(at);
  EXPECT_EQ(at, tile(QStringLiteral("P_Deux"))) << heard(at).toStdString();
  EXPECT_TRUE(heard(at).startsWith(QStringLiteral("P_Deux · Disque de la maison : Maison"))) << heard(at).toStdString();
}

// By keys alone: the sheet opens before the disk's projects are read; once they show, the keyboard is on the first
// project's home tile, and Tab walks the sheet as it reads, the projects, « Fermer », then « Lancer le retour ».
TEST_F(ArchiveScreensTest, TheShootReturnSheetStartsAtItsProjectsAndTabsAsItReads) {
  AccessibleNames::install();  // as the application does
  AppModel& m = startWith([](AppSettings& s) { s.workDisks = {{"W1", ""}}; });
  disk("Maison", "W1", {{"P-Film/A.MOV", "film a"}});
  ShootReturnImport screen(m);
  ImportView& view = *screen.view;
  disk(
      "SSD Tournage", "S1",
      {{"P-Film/A.MOV", "film a"}, {"P-Film/B.MOV", "film b"}, {"Jour 1/P_Clip/C.MOV", "clip"}, {"P_Deux/D.MOV", "d"}});
  ShootReturnSheet* sheet = nullptr;
  ASSERT_NO_FATAL_FAILURE(openShootReturn(view, &sheet));
  QApplication::setActiveWindow(sheet);
  ASSERT_TRUE(QTest::qWaitForWindowActive(sheet));
  ASSERT_TRUE(waitUntil([&] {
    const auto& rows = m.archivesModel().shootReturn();
    return !m.archivesModel().shootReading() && rows &&
           std::all_of(rows->cbegin(), rows->cend(), [](const ShootItem& r) { return r.toCopy || !r.homeUUID; });
  }));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  ASSERT_TRUE(find<QPushButton>(sheet, "shootStart")->isEnabled());  // P-Film is at home: it can start

  const auto heard = [](QWidget* w) {
    return w ? QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name) : QStringLiteral("<rien>");
  };
  const QStringList tiles{"P_Clip · Disque de la maison : Choisir un disque…",
                          "P_Deux · Disque de la maison : Choisir un disque…", "P-Film · Prêt"};
  const struct {
    Qt::Key key;
    QStringList stops;  // from where the sheet left the keyboard, the first stop that one
  } walks[] = {
      {Qt::Key_Tab, {tiles[0], tiles[1], tiles[2], "Fermer", "Lancer le retour", tiles[0]}},
      {Qt::Key_Backtab, {tiles[0], "Lancer le retour", "Fermer", tiles[2], tiles[1], tiles[0]}},
  };
  QWidget* start = QApplication::focusWidget();
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.key == Qt::Key_Tab ? "Tab" : "Shift+Tab");
    if (start) start->setFocus(Qt::OtherFocusReason);
    QStringList stops{heard(QApplication::focusWidget())};
    while (stops.size() < walk.stops.size()) {
      QTest::keyClick(QApplication::focusWidget(), walk.key);
      stops << heard(QApplication::focusWidget());
    }
    EXPECT_EQ(stops.join(QStringLiteral(" | ")).toStdString(), walk.stops.join(QStringLiteral(" | ")).toStdString());
  }
}
