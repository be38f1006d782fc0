// The main window tied to a started model: sidebar, screens, alerts, the backup-disk question and the quit guard.
#include "app/screens/archives/archive_sheet.h"
#include "app/screens/archives/archive_station_view.h"
#include "app/screens/backups/backups_view.h"
#include "app/screens/diskmap/disk_map_view.h"
#include "app/screens/diskmap/sidebar_disk_list.h"
#include "app/state/settings_writer.h"
#include "app/screens/event/studio_view.h"
#include "app/entry/tests/app_shown_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/event/event_controller.h"
#include "app/screens/import/import_view.h"
#include "app/cards/user_notices.h"
#include "app/screens/library/library_view.h"
#include "app/root/app_model.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/welcome_tour.h"
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/entry/shell_windows.h"
#include "app/screens/shell/tests/text_fit.h"
#include "app/screens/settings/settings_window.h"
#include "app/screens/shell/tray_notices.h"
#include "core/copy/copy_coordinator.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/events/archive_queue.h"
#include "platform/app_paths.h"
#include "core/library/library.h"
#include "platform/fake_volume_source.h"
#include "tests/support/library_open.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTest>
#include <QThreadPool>

#include <atomic>
#include <future>
#include <thread>

namespace {

// No notification service answers in these tests: the session bus they would use does not exist.
const bool noSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantel-test-bus");

class VantelAppTest : public AppShownTest {
 protected:
  void mountDisk(const QString& name, const QString& uuid) { mount(volumeFolder(name, false), uuid); }

  AppModel& model() { return app_->model(); }
  RootView& root() { return *app_->window().rootView(); }
  Sidebar& sidebar() { return *root().sidebar(); }
  QStringList itemTitles() {
    QStringList titles;
    for (const Sidebar::Item& item : sidebar().shownItems()) titles << item.title;
    return titles;
  }
  QAbstractButton* item(const QString& title) {
    for (QAbstractButton* b : sidebar().itemButtons())
      if (b->text() == title) return b;
    return nullptr;
  }
};

QAbstractButton* item(MainWindow& window, const QString& title) {
  for (QAbstractButton* b : window.rootView()->sidebar()->itemButtons())
    if (b->text() == title) return b;
  return nullptr;
}

QAbstractButton* button(QMessageBox* box, const QString& text) {
  for (QAbstractButton* b : box->buttons())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

TEST_F(VantelAppTest, SidebarAndScreenFollowTheModel) {
  // Only the screens that have a view are offered; the first start shows the Import screen.
  EXPECT_EQ(itemTitles(),
            (QStringList{QStringLiteral("Importer"), QStringLiteral("Rechercher"), QStringLiteral("Mes disques"),
                         QStringLiteral("Sauvegardes"), QStringLiteral("Tournage")}));
  EXPECT_EQ(root().currentViewKind(), RootView::View::importView);
  EXPECT_NE(qobject_cast<ImportView*>(root().currentView()), nullptr);

  // The screen the model holds is the one shown; the sidebar's entry brings the Import screen back.
  model().windowModel().setScreen(Screen::library);
  EXPECT_NE(qobject_cast<LibraryView*>(root().currentView()), nullptr);
  model().windowModel().setScreen(Screen::backups);
  EXPECT_NE(qobject_cast<BackupsView*>(root().currentView()), nullptr);
  // The central computer's sync has its screen.
  model().windowModel().setScreen(Screen::studio);
  EXPECT_NE(qobject_cast<StudioView*>(root().currentView()), nullptr);
  ASSERT_NE(item(QStringLiteral("Importer")), nullptr);
  item(QStringLiteral("Importer"))->click();
  EXPECT_EQ(model().windowModel().screen(), Screen::importer);
  EXPECT_NE(qobject_cast<ImportView*>(root().currentView()), nullptr);

  // An archive station shows its own screen whatever the screen chosen, with its one sidebar entry.
  model().changeSettings([](AppSettings& s) { s.archiveStation = true; });
  EXPECT_EQ(root().currentViewKind(), RootView::View::archiveStationView);
  EXPECT_NE(qobject_cast<ArchiveStationView*>(root().currentView()), nullptr);
  EXPECT_EQ(itemTitles(), QStringList{QStringLiteral("Station d'archive")});
  model().changeSettings([](AppSettings& s) { s.archiveStation = false; });
  EXPECT_EQ(root().currentViewKind(), RootView::View::importView);

  // During a shoot: the event's header, its import entry and its shot list.
  EventRecord event;
  event.project = QStringLiteral("P-Festival");
  event.workUUID = QStringLiteral("W1");
  model().libraryModel().setEvent(event);
  EXPECT_EQ(itemTitles(), (QStringList{QStringLiteral("Suivi"), QStringLiteral("Importer une carte"),
                                       QStringLiteral("Plans"), QStringLiteral("Journal")}));
  QStringList header;
  for (QLabel* l : sidebar().findChildren<QLabel*>())
    if (l->isVisibleTo(&sidebar())) header << l->text();
  EXPECT_TRUE(header.contains(QStringLiteral("TOURNAGE · CET ORDINATEUR SEUL")));
  EXPECT_TRUE(header.contains(QStringLiteral("P-Festival")));
  model().libraryModel().setEvent(std::nullopt);
  EXPECT_EQ(itemTitles(),
            (QStringList{QStringLiteral("Importer"), QStringLiteral("Rechercher"), QStringLiteral("Mes disques"),
                         QStringLiteral("Sauvegardes"), QStringLiteral("Tournage")}));

  // "Mes disques" opens the disk map; the sidebar lists the disks under "Disques".
  item(QStringLiteral("Mes disques"))->click();
  EXPECT_EQ(model().windowModel().screen(), Screen::mapping);
  EXPECT_NE(qobject_cast<DiskMapView*>(root().currentView()), nullptr);
  EXPECT_NE(sidebar().findChild<SidebarDiskList*>(), nullptr);
}

TEST_F(ModelTest, TheWindowIsBuiltAndShownWhileTheLibraryOpensAndReadsItOnceOpen) {
  // A library that knows the work disk by its name, the disk unplugged.
  {
    QDir().mkpath(AppPaths::appSupport());
    const auto db = Library::open(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));
    db->upsertVolume({QStringLiteral("W-1"), QStringLiteral("Rushs Mariage"), true, QStringLiteral("/nulle/part")},
                     std::nullopt);
  }
  AppSettings s;
  s.workDisks = {{QStringLiteral("W-1"), QString()}};
  s.roleSoloMigrated = s.teamShareMigrated = true;
  s.save();

  // The open is held back, as on a slow disk, and says on which thread it ran.
  vantel::test::HeldLibraryOpen held;
  auto app = std::make_unique<VantelApp>();
  app->window().show();
  ASSERT_TRUE(held.waitUntilHeld());
  QTest::qWait(50);
  AppModel& m = app->model();
  auto* disks = app->window().rootView()->sidebar()->findChild<SidebarDiskList*>();
  ASSERT_NE(disks, nullptr);
  auto workDiskName = [&]() -> QString {
    for (const SidebarDisks::Group& g : disks->shown().groups)
      for (const SidebarDisks::Row& r : g.rows)
        if (r.uuid == QStringLiteral("W-1")) return r.name;
    return {};
  };
  // The window answers while the library is not open yet: the screens are there and show what they can.
  EXPECT_TRUE(app->window().isVisible());
  EXPECT_TRUE(m.libraryModel().opening());
  EXPECT_FALSE(m.db());
  EXPECT_FALSE(m.windowModel().lastError().has_value());
  ASSERT_NE(item(app->window(), QStringLiteral("Mes disques")), nullptr);
  EXPECT_NE(workDiskName(), QStringLiteral("Rushs Mariage"));

  held.release();
  ASSERT_TRUE(vantel::test::waitForLibrary(m.libraryModel()));
  EXPECT_NE(held.openThread(), nullptr);
  EXPECT_NE(held.openThread(), QThread::currentThread());
  ASSERT_TRUE(m.db());
  // What reads the library reads it again once it is open, and what needed it at start-up has run.
  EXPECT_TRUE(vantel::test::waitUntil([&] { return workDiskName() == QStringLiteral("Rushs Mariage"); }));
  EXPECT_TRUE(m.heartbeat().isStarted());
  EXPECT_TRUE(m.disksModel().watcher());
  EXPECT_FALSE(m.windowModel().lastError().has_value());
  app.reset();
}

TEST_F(ModelTest, ALibraryThatCannotBeOpenedIsToldInTheShownWindow) {
  QDir().mkpath(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));  // a folder: no library
  auto app = std::make_unique<VantelApp>();
  app->window().show();
  ASSERT_TRUE(vantel::test::waitForLibrary(app->model().libraryModel()));
  settle();
  EXPECT_FALSE(app->model().db());
  ASSERT_NE(app->window().messageAlert(), nullptr);
  EXPECT_TRUE(app->window().messageAlert()->isVisible());
  EXPECT_TRUE(app->window().messageAlert()->text().startsWith(QStringLiteral("Mémoire de l'app inaccessible : ")));
  // The rest of the start-up still ran.
  EXPECT_TRUE(app->model().heartbeat().isStarted());
  EXPECT_TRUE(app->model().disksModel().watcher());
  app.reset();
}

// The library's disk not plugged in: the shown window says which disk to plug in, and from the start to the quit
// nothing of the application is written in the disk's empty folder, where the disk would be mounted again.
TEST_F(ModelTest, ALibraryOnADiskNotPluggedInIsToldAndItsEmptyFolderKeptEmpty) {
  const QString disk = mountRoot_ + QStringLiteral("/LIB");
  ASSERT_TRUE(QDir().mkpath(disk));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(AppPaths::appSupport()).absolutePath()));
  ASSERT_TRUE(QFile::link(disk, AppPaths::appSupport()));
  const std::shared_ptr<void> unlink(nullptr, [](void*) { QFile::remove(AppPaths::appSupport()); });
  auto app = std::make_unique<VantelApp>();
  app->window().show();
  ASSERT_TRUE(vantel::test::waitForLibrary(app->model().libraryModel()));
  settle();
  QMessageBox* alert = app->window().messageAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_TRUE(alert->isVisible());
  EXPECT_TRUE(alert->text().startsWith(QStringLiteral(
      "Mémoire de l'app inaccessible : le disque « LIB » où elle se trouve n'est pas branché, branche-le")))
      << alert->text().toStdString();
  ASSERT_FALSE(alert->buttons().isEmpty());
  QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
  ASSERT_NE(item(app->window(), QStringLiteral("Mes disques")), nullptr);
  QTest::mouseClick(item(app->window(), QStringLiteral("Mes disques")), Qt::LeftButton);
  settle();
  app.reset();
  settle();
  EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

// A restore an older build staged in the empty folder of the library's disk, not plugged in at this start: it is not
// put in place there (no library is made in the disk's place on this computer), it stays as it was, and the start says
// which disk to plug in.
TEST_F(ModelTest, ARestoreStagedInTheEmptyFolderOfADiskNotPluggedInIsLeftAsItIs) {
  const QString disk = mountRoot_ + QStringLiteral("/LIB");
  const QString stage = disk + QStringLiteral("/restauration-en-attente");
  ASSERT_TRUE(QDir().mkpath(stage));
  Library::open(stage + QStringLiteral("/vantel.sqlite")).reset();
  const QByteArray staged = vantel::test::readFile(stage + QStringLiteral("/vantel.sqlite"));
  ASSERT_FALSE(staged.isEmpty());
  const QStringList before = QDir(stage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
  ASSERT_TRUE(QDir().mkpath(QFileInfo(AppPaths::appSupport()).absolutePath()));
  ASSERT_TRUE(QFile::link(disk, AppPaths::appSupport()));
  const std::shared_ptr<void> unlink(nullptr, [](void*) { QFile::remove(AppPaths::appSupport()); });
  AppModel& m = start();
  ASSERT_TRUE(vantel::test::waitForLibrary(m.libraryModel()));
  settle();
  EXPECT_EQ(m.libraryModel().db(), nullptr);
  ASSERT_EQ(m.libraryModel().openProblems().size(), 1) << m.libraryModel().openProblems().join(u'\n').toStdString();
  EXPECT_TRUE(m.libraryModel().openProblems().first().startsWith(
      QStringLiteral("Mémoire de l'app inaccessible : le disque « LIB » où elle se trouve n'est pas branché")));
  EXPECT_EQ(QDir(disk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("restauration-en-attente")});
  EXPECT_EQ(QDir(stage).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
  EXPECT_TRUE(vantel::test::readFile(stage + QStringLiteral("/vantel.sqlite")) == staged);
}

TEST_F(VantelAppTest, ResolveRowsCountDistinctClipsAndMarks) {
  ResolvePrepRequest twoBins;
  twoBins.projectName = QStringLiteral("P-Forel");
  twoBins.bins = {{QStringLiteral("A"), {QStringLiteral("/c/p1"), QStringLiteral("/c/p2"), QStringLiteral("/c/p2")}},
                  {QStringLiteral("B"), {QStringLiteral("/c/p2")}}};
  twoBins.marks = QMap<QString, QString>{{QStringLiteral("/c/p1"), QStringLiteral("keep")}};
  ResolvePrepRequest marksOnly;
  marksOnly.projectName = QStringLiteral("P-Aube");
  marksOnly.marks = QMap<QString, QString>{};
  model().settingsModel().setResolvePending(
      {{QStringLiteral("P-Forel"), twoBins}, {QStringLiteral("P-Aube"), marksOnly}});
  const QList<Sidebar::ResolvePending> rows =
      VantelApp::sidebarState(model().settingsModel(), model().libraryModel()).resolvePending;
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0], (Sidebar::ResolvePending{QStringLiteral("P-Aube"), 0, 0}));
  EXPECT_EQ(rows[1], (Sidebar::ResolvePending{QStringLiteral("P-Forel"), 2, 1}));
  EXPECT_EQ(Sidebar::resolveParts(rows[1]), QStringLiteral("2 rush(es) et 1 couleur(s)"));
}

TEST_F(VantelAppTest, AlertsAndTheBackupDiskQuestionFollowTheModel) {
  MainWindow& w = app_->window();

  model().report(QStringLiteral("Le disque de travail est plein."));
  ASSERT_NE(w.messageAlert(), nullptr);
  EXPECT_EQ(w.messageAlert()->text(), QStringLiteral("Le disque de travail est plein."));
  w.messageAlert()->buttons().first()->click();
  EXPECT_EQ(model().windowModel().lastError(), std::nullopt);
  // A new message straight after opens the alert again.
  model().report(QStringLiteral("La carte est illisible."));
  ASSERT_NE(w.messageAlert(), nullptr);
  EXPECT_TRUE(w.messageAlert()->isVisible());
  EXPECT_EQ(w.messageAlert()->text(), QStringLiteral("La carte est illisible."));
  model().windowModel().setLastError(std::nullopt);

  const QString found = mountRoot_ + QStringLiteral("/PARTAGE/Vantel-Partage");
  model().windowModel().setSharedFolderFound(found);
  ASSERT_NE(w.sharedFolderAlert(), nullptr);
  button(w.sharedFolderAlert(), QStringLiteral("Plus tard"))->click();
  EXPECT_EQ(model().windowModel().sharedFolderFound(), std::nullopt);
  EXPECT_TRUE(model().windowModel().sharedFolderDeclined().contains(found));
  EXPECT_TRUE(model().settings().sharedIndexFolder.isEmpty());
  model().windowModel().setSharedFolderFound(found);
  button(w.sharedFolderAlert(), QStringLiteral("Utiliser ce dossier"))->click();
  EXPECT_EQ(model().windowModel().sharedFolderFound(), std::nullopt);
  EXPECT_EQ(model().settings().sharedIndexFolder, found);

  // The question offers the disks that may become the backup disk, never the work disk.
  mountDisk(QStringLiteral("TRAVAIL"), QStringLiteral("W1"));
  model().changeSettings([](AppSettings& s) { s.workDisks = {{QStringLiteral("W1"), QString()}}; });
  mountDisk(QStringLiteral("NEUF"), QStringLiteral("N1"));
  model().windowModel().setAskBackupDiskFor(QStringLiteral("P-Forel"));
  settle();
  ASSERT_NE(w.backupDiskQuestion(), nullptr);
  EXPECT_TRUE(w.backupDiskQuestion()->isVisible());
  EXPECT_EQ(w.backupDiskQuestion()->findChild<QPushButton*>(QStringLiteral("disk:W1")), nullptr);
  auto* neuf = w.backupDiskQuestion()->findChild<QPushButton*>(QStringLiteral("disk:N1"));
  ASSERT_NE(neuf, nullptr);
  EXPECT_EQ(neuf->text(), QStringLiteral("NEUF · 32 Go libres"));
  neuf->click();
  settle();
  EXPECT_EQ(model().windowModel().askBackupDiskFor(), std::nullopt);
  EXPECT_EQ(w.backupDiskQuestion(), nullptr);
  EXPECT_EQ(model().settings().backupDisks, (QList<DiskRole>{{QStringLiteral("N1"), QString()}}));

  // "Annuler" clears the question and gives no role.
  model().windowModel().setAskBackupDiskFor(QStringLiteral("P-Aube"));
  settle();
  ASSERT_NE(w.backupDiskQuestion(), nullptr);
  w.backupDiskQuestion()->reject();
  settle();
  EXPECT_EQ(model().windowModel().askBackupDiskFor(), std::nullopt);
  EXPECT_EQ(model().settings().backupDisks.size(), 1);
}

// A copy to a backup disk waits behind a card copy on the same disk when the user quits: it is given up, never
// started as the card copy ends while the application closes.
TEST_F(VantelAppTest, ACopyWaitingForItsDiskAtTheQuitNeverStarts) {
  CopyCoordinator& copies = model().importsModel().copies();
  const QSet<CopyCoordinator::Target> disk{{QStringLiteral("B1"), QStringLiteral("P-Forel")}};
  std::promise<void> cardStarted, waitingEnded;
  std::shared_future<void> ended = waitingEnded.get_future().share();
  std::thread card([&] {
    copies.run(QStringLiteral("carte"), CopyCoordinator::Kind::card, QStringLiteral("Carte"), disk, [&] {
      cardStarted.set_value();
      // The card copy ends during the close, once the other is out of the queue (or after a while without it).
      return ended.wait_for(std::chrono::seconds(3)) == std::future_status::ready;
    });
  });
  cardStarted.get_future().wait();
  std::atomic<bool> started{false};
  std::exception_ptr error;
  std::thread backup([&] {
    try {
      copies.run(QStringLiteral("sauvegarde"), CopyCoordinator::Kind::backup, QStringLiteral("Sauvegarde"), disk,
                 [&] { return started = true; });
    } catch (...) {
      error = std::current_exception();
    }
    waitingEnded.set_value();
  });
  EXPECT_TRUE(vantel::test::waitUntil([&] { return copies.snapshot().size() == 2; }, 5000));

  app_.reset();
  backup.join();
  card.join();
  EXPECT_FALSE(started);
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), CancellationError);
}

// A copy to a backup disk that runs on the pool when the user quits: the application waits for its end before its
// coordinator goes.
TEST_F(VantelAppTest, ACopyRunningAtTheQuitEndsBeforeItsCoordinatorGoes) {
  CopyCoordinator& copies = model().importsModel().copies();
  std::atomic<bool> started{false}, ended{false};
  std::thread backup([&] {
    copies.run(QStringLiteral("sauvegarde"), CopyCoordinator::Kind::backup, QStringLiteral("Sauvegarde"),
               {{QStringLiteral("B1"), QStringLiteral("P-Forel")}}, [&] {
                 started = true;
                 std::this_thread::sleep_for(std::chrono::milliseconds(500));
                 return ended = true;
               });
  });
  EXPECT_TRUE(vantel::test::waitUntil([&] { return started.load(); }, 5000));

  app_.reset();
  EXPECT_TRUE(ended);
  backup.join();
}

// A run that died on a fatal signal left its report: the next start tells it once, with the report's path and where
// the reports are sent from; the start after says nothing more.
TEST_F(VantelAppTest, TheStartAfterACrashTellsItOnceWithItsReport) {
  app_->checkLastCrash();
  settle();
  EXPECT_EQ(app_->window().messageAlert(), nullptr);  // no report, nothing to tell

  const QString report = AppPaths::crashReports() + QStringLiteral("/Vantel Studio-2026-12-28-101500-4242.crash");
  vantel::test::writeFile(report, "Signal : SIGSEGV\n");
  for (int start = 0; start < 2; ++start) {
    app_.reset();
    settle();
    app_ = std::make_unique<VantelApp>();
    app_->window().show();
    settle();
    app_->checkLastCrash();
    settle();
    QMessageBox* alert = app_->window().messageAlert();
    if (start == 1) {
      EXPECT_EQ(alert, nullptr);
      break;
    }
    ASSERT_TRUE(alert && vantel::test::waitUntil([&] { return alert->isVisible(); }));
    EXPECT_TRUE(alert->text().startsWith(QStringLiteral("Vantel Studio s'est arrêté anormalement")))
        << alert->text().toStdString();
    EXPECT_TRUE(alert->text().contains(report));
    EXPECT_TRUE(alert->text().contains(QStringLiteral("Réglages › Général › « Rapports de plantage »")));
    // The path can be selected and copied.
    EXPECT_TRUE(alert->textInteractionFlags() & Qt::TextSelectableByMouse);
    alert->buttons().first()->click();
    settle();
  }
}

// A report written while the application folder's disk was not plugged in waited in the cache folder: the next start
// with the disk back tells it, from beside the other reports.
TEST_F(VantelAppTest, AReportWrittenWhileTheDiskWasAwayIsToldOnceItIsBack) {
  const QString name = QStringLiteral("Vantel Studio-2026-12-29-091500-4343.crash");
  ASSERT_TRUE(vantel::test::writeFile(AppPaths::crashReportsWhileAway() + u'/' + name, "Signal : SIGSEGV\n"));
  app_->checkLastCrash();
  settle();
  QMessageBox* alert = app_->window().messageAlert();
  ASSERT_TRUE(alert && vantel::test::waitUntil([&] { return alert->isVisible(); }));
  const QString report = AppPaths::crashReports() + u'/' + name;
  EXPECT_TRUE(alert->text().contains(report)) << alert->text().toStdString();
  EXPECT_TRUE(QFileInfo::exists(report));
  EXPECT_FALSE(QFileInfo::exists(AppPaths::crashReportsWhileAway() + u'/' + name));
  alert->buttons().first()->click();
  settle();
}

// At the very first start after a crash, the welcome comes first and the crash notice once it is closed, by either
// of its ways out: neither hides the other's buttons.
TEST_F(VantelAppTest, TheCrashNoticeWaitsForTheWelcomeAndItsTour) {
  struct Way {
    const char* what;
    QStringList clicks;  // the welcome's buttons, in turn
    bool tour;
  };
  const QList<Way> table = {
      {"later", {QStringLiteral("Plus tard")}, false},
      {"the tour", {QStringLiteral("Suivant"), QStringLiteral("Commencer la visite")}, true},
  };
  const QString report = AppPaths::crashReports() + QStringLiteral("/Vantel Studio-2026-12-30-101500-4444.crash");
  for (const Way& way : table) {
    SCOPED_TRACE(way.what);
    ASSERT_TRUE(vantel::test::writeFile(report, "Signal : SIGSEGV\n"));
    app_.reset();
    settle();
    SettingsWriter::remove(QStringLiteral("lastCrashTold"));
    SettingsWriter::remove(QStringLiteral("tourSeen"));
    app_ = std::make_unique<VantelApp>();
    app_->window().show();
    settle();
    // What a first start opens (a build without its number opens nothing, so it is opened here).
    app_->showReleaseNotes({});
    app_->checkLastCrash();
    ReleaseNotesSheet* welcome = app_->releaseNotesSheet();
    ASSERT_TRUE(welcome && vantel::test::waitUntil([&] { return welcome->isVisible(); }));
    // The report read off the main thread, and its answer delivered.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    EXPECT_EQ(app_->window().messageAlert(), nullptr);

    for (const QString& text : way.clicks) {
      QPushButton* b = nullptr;
      for (QPushButton* candidate : welcome->findChildren<QPushButton*>())
        if (candidate->isVisible() && candidate->text() == text) b = candidate;
      ASSERT_NE(b, nullptr) << text.toStdString();
      QTest::mouseClick(b, Qt::LeftButton);
      settle();
    }
    if (way.tour) {
      WelcomeTour* tour = app_->shell().tour();
      ASSERT_TRUE(tour && vantel::test::waitUntil([&] { return tour->isVisible(); }));
      settle();
      EXPECT_EQ(app_->window().messageAlert(), nullptr);
      QTest::mouseClick(tour->skipButton(), Qt::LeftButton);
      settle();
    }
    ASSERT_TRUE(vantel::test::waitUntil([&] {
      QMessageBox* alert = app_->window().messageAlert();
      return alert && alert->isVisible();
    }));
    QMessageBox* alert = app_->window().messageAlert();
    EXPECT_TRUE(alert->text().contains(report)) << alert->text().toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), alert);
    QTest::mouseClick(alert->button(QMessageBox::Ok), Qt::LeftButton);
    settle();
  }
}

// Every screen the sidebar offers and every settings page, walked as a screen reader would: each control the
// keyboard reaches has a name, and no combo box is named only by the value it shows.
TEST_F(VantelAppTest, EveryScreenAndSettingsPageNamesEachControl) {
  mountDisk(QStringLiteral("TRAVAIL"), QStringLiteral("W1"));
  model().changeSettings([](AppSettings& s) { s.workDisks = {{QStringLiteral("W1"), QString()}}; });
  mountDisk(QStringLiteral("NEUF"), QStringLiteral("N1"));
  // At the window's smallest size; with VANTEL_SHOTS set, each screen is saved there to be looked at.
  app_->window().resize(app_->window().minimumSize());
  settle();
  const QString shots = qEnvironmentVariable("VANTEL_SHOTS");
  QStringList unnamed;
  QStringList sideways;
  const auto walk = [&](QWidget* top, const QString& where) {
    // A page that scrolls sideways at this size cuts what it shows.
    QList<QScrollArea*> areas = top->findChildren<QScrollArea*>();
    if (auto* self = qobject_cast<QScrollArea*>(top)) areas << self;
    for (QScrollArea* area : areas)
      if (area->isVisible() && area->widgetResizable() && area->horizontalScrollBar()->maximum() > 0)
        sideways << where + QStringLiteral(" · ") + area->objectName();
    for (QWidget* w : top->findChildren<QWidget*>()) {
      if (!w->isVisible() || !w->isEnabled() || !(w->focusPolicy() & Qt::TabFocus)) continue;
      if (w->window() != top->window()) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      if (!a) continue;
      const QString name = a->text(QAccessible::Name).trimmed();
      const QString what = where + QStringLiteral(" · ") + QString::fromLatin1(w->metaObject()->className()) +
                           QStringLiteral(" ") + w->objectName();
      if (name.isEmpty()) unnamed << what;
      if (auto* combo = qobject_cast<QComboBox*>(w); combo && name == combo->currentText())
        unnamed << what + QStringLiteral(" (named by its value « ") + name + QStringLiteral(" »)");
    }
  };
  walk(root().sidebar(), QStringLiteral("barre latérale"));
  const QList<QAbstractButton*> items = sidebar().itemButtons();
  for (int i = 0; i < items.size(); ++i) {
    QAbstractButton* b = sidebar().itemButtons().value(i);
    if (!b || !b->isVisible()) continue;
    const QString title = b->text();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
    ASSERT_NE(root().currentView(), nullptr) << title.toStdString();
    walk(root().currentView(), title);
    if (!shots.isEmpty()) app_->window().grab().save(shots + QStringLiteral("/min-") + QString::number(i) + ".png");
  }
  app_->openSettings();
  SettingsWindow* settings = app_->settingsWindow();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return settings->isVisible(); }, 5000));
  for (int row = 0; row < settings->sidebar()->count(); ++row) {
    settings->sidebar()->setCurrentRow(row);
    settle();
    walk(settings, QStringLiteral("Réglages › ") + settings->sidebar()->item(row)->text());
    if (!shots.isEmpty())
      settings->grab().save(shots + QStringLiteral("/min-settings-") + QString::number(row) + ".png");
  }
  EXPECT_TRUE(sideways.isEmpty()) << "scrolls sideways at the smallest size: " << sideways.join(u'|').toStdString();
  EXPECT_TRUE(unnamed.isEmpty()) << unnamed.size() << " controls without a name:\n"
                                 << unnamed.join(u'\n').toStdString();
}

// With a work disk and a camera card in, every screen the sidebar offers shows its texts whole at the window's
// smallest, middle and large sizes: no label, placeholder or button is shortened or cut by what holds it.
TEST_F(VantelAppTest, EveryScreenShowsItsTextsWholeAtThreeWindowSizes) {
  mountDisk(QStringLiteral("TRAVAIL"), QStringLiteral("W1"));
  model().changeSettings([](AppSettings& s) { s.workDisks = {{QStringLiteral("W1"), QString()}}; });
  const QString card = volumeFolder(QStringLiteral("EOS_DIGITAL"), true);
  for (int i = 1; i <= 4; ++i)
    vantel::test::writeFile(card + QStringLiteral("/DCIM/100CANON/MVI_000%1.MP4").arg(i), QByteArray(4096, 'v'));
  mount(card, QStringLiteral("CARD-1"), 32'000'000'000);
  ASSERT_TRUE(
      vantel::test::waitUntil([&] { return model().cardsModel().card() && !model().cardsModel().card()->probing; },
                              30000));
  const QString shots = qEnvironmentVariable("VANTEL_SHOTS");
  QStringList cut;
  for (const QSize size : {QSize(1080, 620), QSize(1200, 700), QSize(1600, 900)}) {
    app_->window().resize(size);
    settle();
    const QString at = QString::number(size.width()) + u'x' + QString::number(size.height());
    const QList<QAbstractButton*> items = sidebar().itemButtons();
    for (int i = 0; i < items.size(); ++i) {
      QAbstractButton* b = sidebar().itemButtons().value(i);
      if (!b || !b->isVisible()) continue;
      const QString title = b->text();
      QTest::mouseClick(b, Qt::LeftButton);
      settle();
      for (const QString& c : cutTexts(&app_->window()))
        cut << at + QStringLiteral(" · ") + title + QStringLiteral(" · ") + c;
      if (!shots.isEmpty())
        app_->window().grab().save(shots + QStringLiteral("/whole-") + at + u'-' + QString::number(i) + ".png");
    }
  }
  // The settings window at its own smallest size and larger, each page.
  app_->openSettings();
  SettingsWindow* settings = app_->settingsWindow();
  ASSERT_NE(settings, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return settings->isVisible(); }, 5000));
  for (const QSize size : {settings->minimumSize(), QSize(1200, 800), QSize(1600, 900)}) {
    settings->resize(size.expandedTo(settings->minimumSize()));
    settle();
    const QString at =
        QStringLiteral("Réglages ") + QString::number(settings->width()) + u'x' + QString::number(settings->height());
    for (int row = 0; row < settings->sidebar()->count(); ++row) {
      settings->sidebar()->setCurrentRow(row);
      settle();
      for (const QString& c : cutTexts(settings))
        cut << at + QStringLiteral(" · ") + settings->sidebar()->item(row)->text() + QStringLiteral(" · ") + c;
      if (!shots.isEmpty())
        settings->grab().save(shots + QStringLiteral("/whole-settings-") + QString::number(settings->width()) + u'-' +
                              QString::number(row) + ".png");
    }
  }
  EXPECT_TRUE(cut.isEmpty()) << cut.size() << " texts not whole:\n" << cut.join(u'\n').toStdString();
}

TEST_F(VantelAppTest, QuittingAsksWhileAJobIsUnfinished) {
  QuitGuard& guard = *app_->window().quitGuard();
  QStringList asked;
  guard.setAsk([&](const QuitGuard::Question& q) {
    asked << q.message;
    return false;  // "Continuer la copie"
  });
  ImportJob job;
  job.id = QUuid::createUuid();
  job.title = QStringLiteral("EOS_R5");
  for (ImportJob::Step step : {ImportJob::Step::waiting, ImportJob::Step::copying, ImportJob::Step::verifying}) {
    job.step = step;
    model().importsModel().setJobs({job});
    EXPECT_FALSE(guard.shouldTerminate());
  }
  EXPECT_EQ(asked, QStringList(3, QStringLiteral("Une carte est en cours de copie")));
  job.step = ImportJob::Step::failed;
  ImportJob done = job;
  done.id = QUuid::createUuid();
  done.step = ImportJob::Step::done;
  model().importsModel().setJobs({job, done});
  EXPECT_TRUE(guard.shouldTerminate());
  EXPECT_EQ(asked.size(), 3);
}

// During an event the copy to its Sauvegarde is a copy too: quitting asks while it runs.
TEST_F(VantelAppTest, QuittingAsksWhileTheEventsBackupCopies) {
  QuitGuard& guard = *app_->window().quitGuard();
  QStringList asked;
  guard.setAsk([&](const QuitGuard::Question& q) {
    asked << q.message;
    return false;
  });
  const QString work = volumeFolder(QStringLiteral("ROUGE"), false);
  const QString backup = volumeFolder(QStringLiteral("BLEU"), false);
  QDir().mkpath(work + QStringLiteral("/P-Quitter"));
  QDir().mkpath(backup + QStringLiteral("/P-Quitter"));
  mount(work, QStringLiteral("Q-WORK"), 4'000'000'000'000);
  mount(backup, QStringLiteral("Q-BACK"), 4'000'000'000'000);
  model().events().activate(QStringLiteral("P-Quitter"), QStringLiteral("Q-WORK"), QStringLiteral("Q-BACK"),
                            std::nullopt);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().event().has_value(); }));
  settle();
  ASSERT_FALSE(model().events().mirrorBusy());
  model().events().syncMirror();
  ASSERT_TRUE(model().events().mirrorBusy());
  EXPECT_FALSE(guard.shouldTerminate());
  EXPECT_EQ(asked, QStringList{QStringLiteral("La Sauvegarde est en cours de copie")});
  settle();
}

// Without a notification service the import pipeline's notices reach the user through the tray icon's message,
// and clicking it brings the window back.
TEST_F(VantelAppTest, WithoutANotificationServiceTheTrayIconTells) {
  ASSERT_TRUE(noSessionBus);
  QStringList shown;
  QObject::connect(&app_->tray(), &TrayNotices::shown, &app_->tray(),
                   [&](const QString& title, const QString& body) { shown << title + QStringLiteral(" | ") + body; });
  UserNotice notice;
  notice.title = QStringLiteral("Import terminé");
  notice.body = QStringLiteral("Tout est vérifié sur les 2 disques : tu peux formater la carte.");
  notice.sound = QStringLiteral("Glass");
  UserNotices::post(notice);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !shown.isEmpty(); }));
  EXPECT_EQ(shown, QStringList{QStringLiteral(
                       "Import terminé | Tout est vérifié sur les 2 disques : tu peux formater la carte.")});
  EXPECT_TRUE(app_->tray().icon()->isVisible());

  app_->window().hide();
  emit app_->tray().icon()->messageClicked();
  EXPECT_TRUE(app_->window().isVisible());
}

// The sidebar's "open now" button runs the waiting preparation at once; without Resolve the user is told so and
// the preparation keeps waiting.
TEST_F(VantelAppTest, TheSidebarsResolveButtonRunsThePreparationNow) {
  ResolvePrepRequest request;
  request.projectName = QStringLiteral("P-Forel");
  request.bins = {{QStringLiteral("A"), {QStringLiteral("/c/p1")}}};
  request.onlyIfOpen = true;
  model().settingsModel().setResolvePending({{QStringLiteral("P-Forel"), request}});
  settle();
  auto* open = sidebar().findChild<QPushButton*>(QStringLiteral("openInResolve"));
  ASSERT_NE(open, nullptr);
  EXPECT_TRUE(open->isVisibleTo(&sidebar()));
  open->click();
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().windowModel().lastError().has_value(); }));
  EXPECT_EQ(model().windowModel().lastError(), QStringLiteral("Resolve : DaVinci Resolve n'est pas installé."));
  EXPECT_EQ(model().settingsModel().resolvePending().keys(), QStringList{QStringLiteral("P-Forel")});
}

TEST_F(VantelAppTest, AWaitingEndOfProjectRequestOpensTheArchiveSheetAndEscapeCancelsIt) {
  // A request another computer left in the queue folder, picked up by the minute's job.
  const ArchiveQueue::Job request(QStringLiteral("P-Noces"), std::nullopt, std::nullopt, QStringLiteral("poste-2"),
                                  QDateTime::currentDateTimeUtc());
  vantel::test::writeFile(ArchiveQueue::folder() + QLatin1Char('/') + request.id + QStringLiteral(".json"),
                          ArchiveQueue::encode(request));
  model().windowModel().setScreen(Screen::library);
  model().archivesModel().pickEndOfProjectRequest();
  EXPECT_TRUE(vantel::test::waitUntil([&] { return model().windowModel().screen() == Screen::importer; }));
  ArchiveSheet* sheet = nullptr;
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    sheet = app_->window().findChild<ArchiveSheet*>();
    return sheet && sheet->isVisible();
  }));
  QTest::keyClick(sheet, Qt::Key_Escape);
  ASSERT_TRUE(vantel::test::waitUntil([&] { return !model().archivesModel().endOfProject(); }));
  const QStringList cancelled{request.id + QStringLiteral(".annulé.json")};
  EXPECT_TRUE(
      vantel::test::waitUntil([&] { return QDir(ArchiveQueue::folder()).entryList(QDir::Files) == cancelled; }));
}

// A disk read once opens, from the sidebar, in the library at its root folder; the request is then done.
TEST_F(VantelAppTest, ASidebarDiskReadOnceOpensAtItsRootInTheLibrary) {
  ASSERT_TRUE(vantel::test::waitUntil([&] { return model().db() != nullptr; }));
  const QString disk = volumeFolder(QStringLiteral("RUSH-A"), false);
  const QString uuid = QStringLiteral("R1");
  model().db()->upsertVolume({uuid, QStringLiteral("RUSH-A"), true, disk}, std::nullopt);
  model().db()->queue().write([&](DatabaseConnection& c) {
    c.prepare("UPDATE volume SET lastScan = ? WHERE uuid = ?").bind(QDateTime::currentDateTimeUtc(), uuid).run();
  });
  model().changeSettings([&](AppSettings& s) { s.workDisks = {{uuid, QString()}}; });
  mountDisk(QStringLiteral("RUSH-A"), uuid);
  model().libraryModel().bumpIndexVersion();

  item(QStringLiteral("Mes disques"))->click();
  auto* list = sidebar().findChild<SidebarDiskList*>();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(vantel::test::waitUntil([&] {
    settle();
    return !list->shown().groups.isEmpty() && !list->shown().groups.first().rows.isEmpty() &&
           list->shown().groups.first().rows.first().record.has_value() && !list->rowButtons().isEmpty();
  }));
  ASSERT_EQ(list->shown().groups.first().rows.first().uuid, uuid);
  QTest::mouseClick(list->rowButtons().first(), Qt::LeftButton);
  settle();

  EXPECT_EQ(model().windowModel().screen(), Screen::library);
  ASSERT_NE(qobject_cast<LibraryView*>(root().currentView()), nullptr);
  const LibraryState& s = model().libraryBrowser().state();
  EXPECT_EQ(s.filters.volumeUUIDs, QSet<QString>{uuid});
  EXPECT_EQ(s.filters.folder, QString());
  EXPECT_TRUE(s.showFolders);
  EXPECT_EQ(model().libraryBrowser().libraryVolume(), std::nullopt);
}
