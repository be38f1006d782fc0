/*
 * Drives the event setup form as a user would, with clicks, menus and keys, and checks what
 * reaches the settings, the window model and the event record. A case starts a model on fake
 * mounted disks, shows an EventSetup built from that model's parts, makes its choices and then
 * waits for the result, since starting an event and reading projects finish later. The fixture
 * holds one screen at a time, past the wizard and on the full form. A screen must be gone before
 * its model, and a reference to it ends with the next show().
 */
#include "app/screens/event/event_setup.h"
#include "app/screens/event/tournage_wizard.h"

#include "app/event/event_controller.h"
#include "app/root/tests/model_fixture.h"
#include "app/screens/projects/disk_choice.h"
#include "app/screens/projects/new_project_sheet.h"
#include "app/screens/shell/settings_group.h"
#include "app/screens/shell/settings_row.h"
#include "app/screens/shell/theme.h"
#include "app/settings/folder_chooser.h"
#include "platform/file_io.h"
#include "platform/fs_name.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// googletest finds PrintTo by argument-dependent lookup, which for QString searches the global
// namespace. Moved into the unnamed namespace below, these would be missed and failures would
// print strings as lists of characters.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << l.join(QStringLiteral(" | ")).toStdString(); }

namespace {

using vantel::test::waitUntil;

// The same identifiers go into the role settings and into the mounted disks; that match is what
// gives a disk its role.
const QString kWork = QStringLiteral("AAAA-WORK");
const QString kWork2 = QStringLiteral("BBBB-WORK");
const QString kBackup = QStringLiteral("CCCC-BACKUP");
const QString kArchive = QStringLiteral("DDDD-ARCHIVE");

// The folder panel: answers with the folder the test set, and keeps what it was asked.
class PanelStandIn : public FolderChooser {
 public:
  // Empty until a case sets it, and then the screen is told that no folder was chosen.
  std::optional<QString> answer;
  QString message, startIn;
  // Keeps the question before answering, so a case can check afterwards where the panel was asked
  // to open.
  std::optional<QString> chooseFolder(const QString& m, const QString& start, bool) override {
    message = m;
    startIn = start;
    return answer;
  }
  std::optional<QString> saveFile(const QString&) override { return std::nullopt; }
};

QStringList entries(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

class EventSetupTest : public ModelTest {
 protected:
  void SetUp() override {
    Theme::applyToApplication();
    ModelTest::SetUp();
  }
  void TearDown() override {
    // The screen is built from the model's parts, so it goes before the base fixture takes down
    // the rest.
    screen_.reset();
    ModelTest::TearDown();
  }

  // Two work disks (one project each), a backup disk and an archive disk, all known by their roles.
  AppModel& startWithDisks(const std::function<void(AppSettings&)>& more = {}) {
    // `more` runs after the default roles are filled in, so a case can add to them or replace
    // them.
    AppModel& m = startWith([&](AppSettings& s) {
      s.workDisks = {DiskRole{kWork, QString()}, DiskRole{kWork2, QString()}};
      s.backupDisks = {DiskRole{kBackup, QString()}};
      s.archiveDisks = {DiskRole{kArchive, QString()}};
      if (more) more(s);
    });
    // The .keep file brings the folders above it into being: P-Noce with its 2-RUSHS on TRAVAIL,
    // and P-Concert the same way on TRAVAIL2. These are the two projects waited for below.
    disk(QStringLiteral("TRAVAIL"), kWork, {{QStringLiteral("P-Noce/2-RUSHS/.keep"), "x"}});
    disk(QStringLiteral("TRAVAIL2"), kWork2, {{QStringLiteral("P-Concert/2-RUSHS/.keep"), "x"}});
    disk(QStringLiteral("SECOURS"), kBackup);
    disk(QStringLiteral("COFFRE"), kArchive);
    m.projectsModel().refresh(false);
    // The projects are read in the background, and a screen shown too soon could have none to
    // offer. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(waitUntil([&] { return m.projectsModel().projects().size() == 2; }));
    return m;
  }

  // Replaces the screen held by the fixture, so a reference from an earlier show() must not be
  // used afterwards. The new screen is built before the old one is destroyed, unless the case has
  // reset screen_ itself.
  EventSetup& show(AppModel& m) {
    screen_ = std::make_unique<EventSetup>(EventParts{m.events(),
                                                      m.settingsModel(),
                                                      m.libraryModel(),
                                                      m.cardsModel(),
                                                      m.projectsModel(),
                                                      m.disksModel(),
                                                      m.importsModel(),
                                                      m.windowModel(),
                                                      m.share(),
                                                      m.studio(),
                                                      m.resolveServer(),
                                                      {}});
    // The panel is shared with the fixture, so a case can set its answer after the screen is up
    // and read back what was asked.
    screen_->setFolderChooser(panel_);
    screen_->resize(700, 1400);
    screen_->show();
    settle();
    // These cases are about the full form: the user asks for it from the wizard.
    if (screen_->showsWizard()) click(screen_->wizard()->allSettingsButton());
    EXPECT_FALSE(screen_->showsWizard());
    return *screen_;
  }

  // Finds a tile by its visible text, so a changed label makes the look-up fail here with the
  // title in the message.
  SetupRoleTile* tile(const QString& title) {
    for (SetupRoleTile* t : screen_->roleTiles())
      if (t->text() == title) return t;
    ADD_FAILURE() << "no tile " << title.toStdString();
    return nullptr;
  }

  // Opens the picker and clicks the entry, as the user does.
  static void choose(QComboBox* box, const QString& text) {
    // A failed ASSERT in this helper leaves the helper and not the test, which goes on to its next
    // line.
    const int index = box->findText(text);
    ASSERT_GE(index, 0) << text.toStdString() << " not in " << entries(box).join(u'|').toStdString();
    box->showPopup();
    QAbstractItemView* view = box->view();
    ASSERT_TRUE(waitUntil([&] { return view->isVisible(); }, 5000));
    // The list has one row per entry, so the entry's index is its row. visualRect() answers in
    // viewport coordinates, hence the click on the viewport and not on the view.
    const QRect r = view->visualRect(view->model()->index(index, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(waitUntil([&] { return !view->isVisible(); }, 5000));
    ASSERT_EQ(box->currentText(), text);
  }

  // Opens the button's menu (a modal loop) and clicks the first item that begins with `item`.
  static void pickInMenu(QToolButton* button, const QString& item) {
    bool picked = false;
    // The click further down does not return while the menu's modal loop runs, so the choice is
    // queued beforehand and carried out inside that loop. Queued after the click, it would come
    // too late and the test would hang. Capturing by reference works because the lambda runs
    // before this function ends.
    QTimer::singleShot(0, button, [&] {
      QMenu* menu = button->menu();
      ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 5000));
      for (QAction* a : menu->actions())
        if (!picked && a->text().startsWith(item)) {
          QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
          picked = true;
        }
      // Without a matching item nothing else would close the menu, and its modal loop would keep
      // the test waiting. Closing it lets the ASSERT below report the missing item.
      if (!picked) menu->close();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(picked) << item.toStdString();
  }

  static void click(QWidget* w) {
    QTest::mouseClick(w, Qt::LeftButton);
    QApplication::processEvents();
  }

  std::shared_ptr<PanelStandIn> panel_ = std::make_shared<PanelStandIn>();
  std::unique_ptr<EventSetup> screen_;
};

TEST_F(EventSetupTest, StartsTheEventWithTheRoleProjectAndDisksChosenByClicks) {
  AppModel& m = startWithDisks([](AppSettings& s) { s.eventRole = StationRole::central; });
  // Enters the archive disk in the library's volume records as connected at its mount path, before
  // the screen is built and its pickers are filled.
  m.db()->upsertVolume({kArchive, QStringLiteral("COFFRE"), true, mountRoot_ + QStringLiteral("/COFFRE")}, 1);
  EventSetup& setup = show(m);

  // The settings start on the central role, so finding `seul` stored proves that the click wrote
  // it.
  click(tile(QStringLiteral("Cet ordinateur seul")));
  EXPECT_EQ(m.settings().eventRole, StationRole::seul);
  EXPECT_TRUE(tile(QStringLiteral("Cet ordinateur seul"))->selected());
  EXPECT_FALSE(tile(QStringLiteral("Ordinateur central"))->selected());

  EXPECT_FALSE(setup.startButton()->isEnabled());
  EXPECT_TRUE(setup.missingLine()->isVisible());
  EXPECT_TRUE(setup.missingLine()->text().contains(QStringLiteral("le projet")))
      << setup.missingLine()->text().toStdString();

  choose(setup.projectPicker(), QStringLiteral("P-Concert"));
  EXPECT_EQ(setup.workPicker()->currentData().toString(), kWork2) << "the project's own disk";
  // Overrules the disk the project brought along: P-Concert lies on TRAVAIL2, yet the event must
  // record kWork, the disk picked last.
  choose(setup.workPicker(), QStringLiteral("TRAVAIL"));
  EXPECT_FALSE(setup.startButton()->isEnabled()) << "no backup disk yet";
  // The whole sentence is compared here: with project and work disk chosen, the backup must be the
  // one thing still named. The archive is not asked for, although it is also unset.
  EXPECT_EQ(setup.missingLine()->text(), QStringLiteral("Pour commencer, choisis la Sauvegarde."));
  choose(setup.mirrorPicker(), QStringLiteral("SECOURS"));
  choose(setup.archivePicker(), QStringLiteral("COFFRE"));
  ASSERT_TRUE(setup.startButton()->isEnabled());
  EXPECT_FALSE(setup.missingLine()->isVisible());

  click(setup.startButton());
  ASSERT_TRUE(waitUntil([&] { return m.libraryModel().event().has_value(); }, 20000));
  // A copy of the record, so the four checks read one and the same state.
  const EventRecord event = *m.libraryModel().event();
  EXPECT_EQ(event.project, QStringLiteral("P-Concert"));
  EXPECT_EQ(event.workUUID, kWork);
  EXPECT_EQ(event.mirrorUUID, kBackup);
  EXPECT_EQ(event.archiveUUID, kArchive);
}

TEST_F(EventSetupTest, TheEditingStationJoinsWithItsOwnDiskAndNoArchive) {
  AppModel& m = startWithDisks();
  m.db()->upsertVolume({kArchive, QStringLiteral("COFFRE"), true, mountRoot_ + QStringLiteral("/COFFRE")}, 1);
  EventSetup& setup = show(m);
  choose(setup.projectPicker(), QStringLiteral("P-Noce"));
  choose(setup.archivePicker(), QStringLiteral("COFFRE"));  // chosen on the default form, then left behind

  // Changing role keeps the project and the work disk but turns the form into the station's: other
  // labels, no archive row, no team fields, and a backup that may be left out.
  click(tile(QStringLiteral("Poste de montage")));
  EXPECT_EQ(m.settings().eventRole, StationRole::monteur);
  ASSERT_TRUE(setup.stationForm());
  EXPECT_EQ(setup.workRow()->label()->text(), QStringLiteral("Mon disque"));
  EXPECT_EQ(setup.mirrorRow()->label()->text(), QStringLiteral("Sauvegarde"));
  EXPECT_EQ(entries(setup.mirrorPicker()).first(), QStringLiteral("Aucune"));
  EXPECT_FALSE(setup.archiveRow()->isVisible());
  EXPECT_FALSE(setup.teamFields()->isVisible());
  EXPECT_FALSE(setup.projectGroup()->footer()->isVisible());
  EXPECT_EQ(setup.startButton()->text(), QStringLiteral("Rejoindre l'événement"));
  ASSERT_TRUE(setup.startButton()->isEnabled()) << "a project and a disk are enough";

  click(setup.startButton());
  ASSERT_TRUE(waitUntil([&] { return m.libraryModel().event().has_value(); }, 20000));
  // P-Noce brought TRAVAIL with it, which is why kWork is recorded though no work disk was picked
  // by hand.
  EXPECT_EQ(m.libraryModel().event()->workUUID, kWork);
  EXPECT_EQ(m.libraryModel().event()->mirrorUUID, std::nullopt);
  // COFFRE was picked before the role changed; a hidden row's choice must not slip into the event.
  EXPECT_EQ(m.libraryModel().event()->archiveUUID, std::nullopt);

  // Back on the default form the labels and rows return.
  m.libraryModel().setEvent(std::nullopt);
  click(tile(QStringLiteral("Cet ordinateur seul")));
  EXPECT_EQ(setup.workRow()->label()->text(), QStringLiteral("Travail"));
  EXPECT_EQ(setup.startButton()->text(), QStringLiteral("Démarrer le tournage"));
  EXPECT_TRUE(setup.archiveRow()->isVisible());
}

TEST_F(EventSetupTest, PickersOfferOnlyTheDisksEachRoleMayTake) {
  AppModel& m = startWithDisks();
  // A network disk (its identity is its source) and the library's records: one declared and never connected.
  mount(volumeFolder(QStringLiteral("PARTAGE"), false), std::nullopt, 1'000'000'000'000, QStringLiteral("nas"));
  // A network disk has no UUID, so it is named by source and volume name: source "nas" and volume
  // PARTAGE give "net:nas/PARTAGE". The role entry must use exactly that form to match the mount.
  m.changeSettings([](AppSettings& s) { s.workDisks.append(DiskRole{QStringLiteral("net:nas/PARTAGE"), QString()}); });
  // The first three records belong to disks that are mounted. PROMIS has a record and no mount, so
  // it must stay out of the archive choices.
  for (const auto& [uuid, name] : {std::pair{kArchive, QStringLiteral("COFFRE")},
                                   {kWork, QStringLiteral("TRAVAIL")},
                                   {kBackup, QStringLiteral("SECOURS")},
                                   {QStringLiteral("a-brancher-1"), QStringLiteral("PROMIS")}})
    m.db()->upsertVolume({uuid, name, false, std::nullopt}, 1);
  EventSetup& setup = show(m);
  // The picker starts with "Aucune" alone; more than one entry means the library's disks have
  // arrived.
  ASSERT_TRUE(waitUntil([&] { return setup.archivePicker()->count() > 1; }));

  choose(setup.workPicker(), QStringLiteral("TRAVAIL"));
  // The backup and archive disks have roles of their own and are not offered for work. The list is
  // compared in full, so the order counts too.
  EXPECT_EQ(entries(setup.workPicker()), (QStringList{QStringLiteral("Choisir…"), QStringLiteral("TRAVAIL"),
                                                      QStringLiteral("TRAVAIL2"), QStringLiteral("PARTAGE (réseau)")}));
  const QStringList backups = entries(setup.mirrorPicker());
  EXPECT_EQ(backups.first(), QStringLiteral("Choisir…"));
  // TRAVAIL has just been taken as the work disk and so leaves the backup choices; one disk cannot
  // hold both copies.
  EXPECT_FALSE(backups.contains(QStringLiteral("TRAVAIL"))) << backups.join(u'|').toStdString();
  EXPECT_TRUE(backups.contains(QStringLiteral("SECOURS")));
  EXPECT_TRUE(backups.contains(QStringLiteral("PARTAGE (réseau)")));
  choose(setup.mirrorPicker(), QStringLiteral("SECOURS"));
  EXPECT_EQ(entries(setup.archivePicker()), (QStringList{QStringLiteral("Aucune"), QStringLiteral("COFFRE")}))
      << "neither the work disk, nor the backup disk, nor a disk never connected";

  // Without any work disk the work picker says so and nothing can start.
  screen_.reset();
  model_.reset();
  for (const char* name : {"TRAVAIL", "TRAVAIL2", "SECOURS", "COFFRE", "PARTAGE"})
    fake_.unmount(mountRoot_ + QLatin1Char('/') + QLatin1String(name));
  settle();
  AppModel& bare = startWith([](AppSettings&) {});
  EventSetup& empty = show(bare);
  // The notice takes the place of "Choisir…" and is the sole entry.
  EXPECT_EQ(entries(empty.workPicker()), QStringList{QStringLiteral("Aucun disque branché")});
  EXPECT_FALSE(empty.startButton()->isEnabled());
}

TEST_F(EventSetupTest, TheProjectBringsItsDiskAndTheFirstDisplayFillsTheChoices) {
  // The first display: the last project and its disk.
  AppModel& m = startWithDisks([](AppSettings& s) { s.lastProject = QStringLiteral("P-Concert"); });
  EventSetup& setup = show(m);
  EXPECT_EQ(setup.projectPicker()->currentText(), QStringLiteral("P-Concert"));
  EXPECT_EQ(setup.workPicker()->currentData().toString(), kWork2);

  choose(setup.projectPicker(), QStringLiteral("P-Noce"));
  EXPECT_EQ(setup.workPicker()->currentData().toString(), kWork);
  // "Choisir…" has no disk: the work disk stays.
  choose(setup.workPicker(), QStringLiteral("TRAVAIL2"));
  choose(setup.projectPicker(), QStringLiteral("Choisir…"));
  EXPECT_EQ(setup.workPicker()->currentData().toString(), kWork2);
  EXPECT_FALSE(setup.startButton()->isEnabled());

  // The model's selected project comes before the last one.
  screen_.reset();
  // Set while no screen exists, so the next one meets the selected project on its first display.
  m.cardsModel().setSelectedProject(QStringLiteral("P-Noce"));
  EventSetup& again = show(m);
  EXPECT_EQ(again.projectPicker()->currentText(), QStringLiteral("P-Noce"));
  EXPECT_EQ(again.workPicker()->currentData().toString(), kWork);
}

TEST_F(EventSetupTest, TheArchiveStationLeavesTheScreenAndNoRoleChangesWhileAnEventRuns) {
  AppModel& m = startWithDisks([](AppSettings& s) { s.eventRole = StationRole::stationArchive; });
  EventSetup& setup = show(m);
  // Comparing the two booleans checks each tile both ways: the default one is selected and the
  // others are not. The stored archive role has no form here, so the screen falls back to the
  // default.
  for (SetupRoleTile* t : setup.roleTiles())
    EXPECT_EQ(t->selected(), t->text() == QStringLiteral("Cet ordinateur seul")) << t->text().toStdString();

  click(tile(QStringLiteral("Station d'archive")));
  EXPECT_EQ(m.windowModel().screen(), Screen::archiveStation);
  EXPECT_EQ(m.settings().eventRole, StationRole::stationArchive) << "no role stored";
  EXPECT_FALSE(tile(QStringLiteral("Station d'archive"))->selected());

  // Back to the event screen, since the click above moved the window away. Otherwise the last
  // check could not tell an ignored click from one that worked.
  m.windowModel().setScreen(Screen::event);
  EventRecord running;
  running.project = QStringLiteral("P-Noce");
  running.workUUID = kWork;
  running.startedAt = QDateTime::currentDateTimeUtc();
  // The record is put straight into the library model; a project, a work disk and a start time are
  // enough to count as a running event here.
  m.libraryModel().setEvent(running);
  click(tile(QStringLiteral("Poste de montage")));
  // With an event running, neither kind of tile may act: the first would store a role, the second
  // would change the screen.
  click(tile(QStringLiteral("Station d'archive")));
  EXPECT_EQ(m.settings().eventRole, StationRole::stationArchive);
  EXPECT_EQ(m.windowModel().screen(), Screen::event);
}

TEST_F(EventSetupTest, TheWholeFormIsReachedAndDrivenFromTheKeyboard) {
  AppModel& m = startWithDisks([](AppSettings& s) { s.eventRole = StationRole::central; });
  EventSetup& setup = show(m);
  setup.roleTiles().first()->setFocus();
  // Keys go to whichever widget has the focus, as from a real keyboard, so a break in the tab
  // order shows up as a wrong role or a wrong widget.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(m.settings().eventRole, StationRole::seul);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), tile(QStringLiteral("Poste de montage")));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  EXPECT_EQ(m.settings().eventRole, StationRole::monteur);
  // One step back from the editing tile is the central one. Space and Return must both choose a
  // tile, and the case uses each of them.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  EXPECT_EQ(m.settings().eventRole, StationRole::central);

  // Down the form: the project, its menu, the disks.
  for (int i = 0; i < 3; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), setup.projectPicker());
  // One step down from "Choisir…". The project also brings its disk, which is why the work picker
  // is passed below without a key and the form can still start.
  QTest::keyClick(setup.projectPicker(), Qt::Key_Down);  // P-Concert
  EXPECT_EQ(setup.project(), QStringLiteral("P-Concert"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), setup.projectMenu());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), setup.workPicker());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), setup.mirrorPicker());
  QTest::keyClicks(setup.mirrorPicker(), QStringLiteral("S"));  // type-ahead: SECOURS
  EXPECT_EQ(setup.mirror(), kBackup);
  ASSERT_TRUE(setup.startButton()->isEnabled());
  // Focus is placed directly on the button; the stops between the backup picker and here are not
  // part of this check.
  setup.startButton()->setFocus();
  QTest::keyClick(setup.startButton(), Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return m.libraryModel().event().has_value(); }, 20000));
  EXPECT_EQ(m.libraryModel().event()->project, QStringLiteral("P-Concert"));
  EXPECT_EQ(m.libraryModel().event()->mirrorUUID, kBackup);
  EXPECT_EQ(m.libraryModel().event()->archiveUUID, std::nullopt) << "\"Aucune\" passes no archive disk";
}

TEST_F(EventSetupTest, AnExistingFolderIsTakenOnlyAtTheRootOfADisk) {
  AppModel& m = startWithDisks();
  const QString work = mountRoot_ + QStringLiteral("/TRAVAIL"), other = mountRoot_ + QStringLiteral("/TRAVAIL2");
  // Each folder stands for one row of the table below: a visible file, a hidden one, another disk,
  // a level too deep, and spaces around the name.
  vantel::test::writeFile(work + QStringLiteral("/P-Plein/notes.txt"), "x");
  vantel::test::writeFile(work + QStringLiteral("/P-Cache/.DS_Store"), "x");
  vantel::test::writeFile(other + QStringLiteral("/P-Ailleurs/notes.txt"), "x");
  vantel::test::writeFile(work + QStringLiteral("/P-Noce/Sous/notes.txt"), "x");
  QDir().mkpath(work + QStringLiteral("/Mariage  "));
  vantel::test::writeFile(work + QStringLiteral("/ P-Gala/notes.txt"), "x");
  FileIO::makeFolders(work + QStringLiteral("/P-Latin"));
  // The lone byte E9 is "é" in Latin-1 and is not valid UTF-8, so the name goes through FsName.
  // The literal is cut in two because "\xe9e" would be read as one longer hexadecimal escape.
  FileHandle::create(work + QStringLiteral("/P-Latin/") +
                     FsName::decode("Mari\xe9"
                                    "e.MOV"))
      .close();
  const QString atTheRoot = QStringLiteral("Choisis un dossier posé à la racine d'un disque (le dossier du projet).");
  // Puts the name between the quotes with its spaces kept, since they are the reason for the
  // refusal.
  const auto spaced = [](const QString& name) {
    return QStringLiteral("« ") + name +
           QStringLiteral(
               " » ne peut pas être le dossier du projet : son nom commence ou finit par une espace. "
               "Renomme le dossier, puis recommence.");
  };

  struct Case {
    const char* name;
    QString folder;
    QString project;  // empty: refused, nothing changes
    // Disk expected in the work picker afterwards. For a refusal it is kWork, the disk chosen
    // before the panel opened.
    QString work;
    bool structure;   // the project's folders laid out in it
    QString refusal;  // when refused
  };
  const Case cases[] = {
      {"a visible entry: taken as it is", work + QStringLiteral("/P-Plein"), QStringLiteral("P-Plein"), kWork, false,
       QString()},
      {"only hidden entries: the structure is added", work + QStringLiteral("/P-Cache"), QStringLiteral("P-Cache"),
       kWork, true, QString()},
      {"only a clip named in Latin-1: taken as it is, nothing written into it", work + QStringLiteral("/P-Latin"),
       QStringLiteral("P-Latin"), kWork, false, QString()},
      {"at the root of another disk: that disk becomes the work disk", other + QStringLiteral("/P-Ailleurs"),
       QStringLiteral("P-Ailleurs"), kWork2, false, QString()},
      {"one level below the root", work + QStringLiteral("/P-Noce/Sous"), QString(), kWork, false, atTheRoot},
      {"a disk's root itself", other, QString(), kWork, false, atTheRoot},
      {"an empty folder with spaces after its name", work + QStringLiteral("/Mariage  "), QString(), kWork, false,
       spaced(QStringLiteral("Mariage  "))},
      {"a folder with a space before its name", work + QStringLiteral("/ P-Gala"), QString(), kWork, false,
       spaced(QStringLiteral(" P-Gala"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row starts on a fresh form with no error left over; an old error would satisfy the
    // wait for a refusal before the folder had been looked at.
    screen_.reset();
    m.windowModel().setLastError(std::nullopt);
    EventSetup& setup = show(m);
    // A known starting point, TRAVAIL with P-Noce, so a refusal can be seen to leave both as they
    // were.
    choose(setup.workPicker(), QStringLiteral("TRAVAIL"));
    choose(setup.projectPicker(), QStringLiteral("P-Noce"));
    panel_->answer = c.folder;
    // Listed before the folder is picked and compared at the end of the row, to catch a project
    // folder created next to the chosen one.
    const QStringList before = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    pickInMenu(setup.projectMenu(), QStringLiteral("Choisir un dossier existant…"));
    if (c.project.isEmpty()) {
      ASSERT_TRUE(waitUntil([&] { return m.windowModel().lastError().has_value(); }, 20000));
      EXPECT_EQ(*m.windowModel().lastError(), c.refusal);
      EXPECT_EQ(setup.project(), QStringLiteral("P-Noce"));
    } else {
      ASSERT_TRUE(waitUntil([&] { return setup.project() == c.project; }, 20000));
      EXPECT_EQ(setup.projectPicker()->currentText(), c.project) << "listed even before the projects are read again";
      EXPECT_FALSE(m.windowModel().lastError());
    }
    EXPECT_EQ(setup.work(), c.work);
    EXPECT_EQ(panel_->startIn, work) << "the panel opens on the work disk's projects";
    // 2-RUSHS stands for the whole structure: it must appear in P-Cache, which held nothing
    // visible, and in no other row, whether taken or refused. For P-Latin this proves that the
    // oddly named clip was noticed and the folder not treated as empty.
    EXPECT_EQ(QFileInfo::exists(c.folder + QStringLiteral("/2-RUSHS")), c.structure);
    EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before) << "nothing made beside it";
  }
}

TEST_F(EventSetupTest, ANewProjectMadeFromTheFormBecomesItsProject) {
  AppModel& m = startWithDisks();
  EventSetup& setup = show(m);
  choose(setup.projectPicker(), QStringLiteral("P-Noce"));
  pickInMenu(setup.projectMenu(), QStringLiteral("Nouveau projet…"));
  auto* sheet = setup.findChild<NewProjectSheet*>();
  ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }, 5000));
  // The sheet's disk is changed to TRAVAIL2 while the form is on TRAVAIL, so the folder found
  // there proves that the sheet's own choice is followed.
  pickInMenu(sheet->workChoice(), QStringLiteral("TRAVAIL2"));
  QTest::keyClicks(sheet->nameField(), QStringLiteral("Mariage"));
  // The folder name is read from the sheet, as everything after the first " : ", instead of being
  // assumed equal to the typed "Mariage".
  const QString folder = sheet->folderLine()->text().section(QStringLiteral(" : "), 1);
  ASSERT_FALSE(folder.isEmpty());
  click(sheet->createButton());
  ASSERT_TRUE(waitUntil([&] { return setup.project() == folder; }, 20000)) << setup.project().toStdString();
  EXPECT_EQ(setup.projectPicker()->currentText(), folder);
  EXPECT_TRUE(QFileInfo(mountRoot_ + QStringLiteral("/TRAVAIL2/") + folder).isDir());

  // A sheet closed without a new project brings back the model's selected project.
  choose(setup.projectPicker(), QStringLiteral("P-Noce"));
  pickInMenu(setup.projectMenu(), QStringLiteral("Nouveau projet…"));
  sheet = setup.findChild<NewProjectSheet*>();
  ASSERT_TRUE(sheet && waitUntil([&] { return sheet->isVisible(); }, 5000));
  click(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")));
  settle();
  EXPECT_EQ(setup.project(), folder);
}

TEST_F(EventSetupTest, TheOptionsWriteTheirSettings) {
  AppModel& m = startWithDisks([](AppSettings& s) { s.resolveAutoAdd = false; });
  {
    EventSetup& plain = show(m);
    EXPECT_FALSE(plain.resolveSwitch()->isVisibleTo(&plain)) << "without Resolve ready the row stays hidden";
  }
  // Replaced once the first screen has been checked, so the same settings give a hidden row before
  // and a shown one after. The next show() ends `plain`, whose scope is already closed.
  m.events().services().resolveReady = [] { return true; };
  EventSetup& setup = show(m);
  ASSERT_TRUE(waitUntil([&] { return setup.resolveSwitch()->isVisibleTo(&setup); }, 5000));
  // resolveAutoAdd was started as false, so a true value can come from this click.
  click(setup.resolveSwitch());
  EXPECT_TRUE(m.settings().resolveAutoAdd);
  choose(setup.copyPicker(), QStringLiteral("Mon disque d'abord"));
  EXPECT_TRUE(m.settings().oneDiskFirst);
  // Switched back after being true, which proves that false is written as well and not just left
  // at its default.
  choose(setup.copyPicker(), QStringLiteral("Deux disques en même temps"));
  EXPECT_FALSE(m.settings().oneDiskFirst);

  setup.nameField()->setFocus();
  QTest::keyClicks(setup.nameField(), QStringLiteral("Lea"));
  QTest::keyClick(setup.nameField(), Qt::Key_Tab);  // leaving the field stores it
  ASSERT_TRUE(waitUntil([&] { return m.settings().editorName == QStringLiteral("Lea"); }, 5000));
  EXPECT_TRUE(setup.teamFields()->isVisibleTo(&setup));
}

// Two disks bought together and both named « SAUVEGARDE », plugged in for the shoot: the work and backup pickers say
// which is which by the beginning of their UUID, so the mirror goes to the disk the user means.
TEST_F(EventSetupTest, TwoPluggedDisksOfOneNameAreToldApartInTheDiskPickers) {
  AppModel& m = startWith([](AppSettings&) {});
  // Two mount folders are needed because one path cannot hold both disks; the label, which is the
  // name shown, is the same for both.
  for (const auto& [folder, uuid] : {std::pair(QStringLiteral("SAUVEGARDE"), QStringLiteral("3f2a91c0-1111")),
                                     std::pair(QStringLiteral("SAUVEGARDE1"), QStringLiteral("77d0e5b2-2222"))}) {
    mountLabelled(volumeFolder(folder, false), uuid, QStringLiteral("SAUVEGARDE"),
                  QStringLiteral("/dev/") + folder.toLower());
  }
  // A station's share of that name reads apart already, as a network disk: no mark of its own.
  mount(volumeFolder(QStringLiteral("Sauvegarde"), false), std::nullopt, 1'000'000'000'000, QStringLiteral("poste"));
  // The share's name differs from the twins' in case alone. Giving it the work role puts it in the
  // work picker, where "(réseau)" must be its one distinguishing mark.
  m.changeSettings([](AppSettings& s) {
    s.workDisks.append(DiskRole{QStringLiteral("net:poste/Sauvegarde"), QString()});
  });
  settle();
  EventSetup& setup = show(m);
  // The mark is the first four characters of the UUID: 3f2a91c0-1111 gives "3f2a" and
  // 77d0e5b2-2222 gives "77d0".
  const QStringList twins{QStringLiteral("SAUVEGARDE · 3f2a"), QStringLiteral("SAUVEGARDE · 77d0")};
  // The twins have no role in the settings and none is chosen yet, so both pickers must offer both
  // of them.
  for (QComboBox* picker : {setup.workPicker(), setup.mirrorPicker()}) {
    const QStringList shown = entries(picker);
    for (const QString& twin : twins) EXPECT_TRUE(shown.contains(twin)) << shown.join(u'|').toStdString();
  }
  // The share is the work disk the settings name, and so no choice for the mirror.
  EXPECT_TRUE(entries(setup.workPicker()).contains(QStringLiteral("Sauvegarde (réseau)")))
      << entries(setup.workPicker()).join(u'|').toStdString();
}

}  // namespace
