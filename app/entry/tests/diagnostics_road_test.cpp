// The diagnostics on the road of the whole application: the welcome sheet the first time a build starts, and a
// reset asked with the typed word, the quit through the guard, and the next start of the built program that moves
// the data aside before it opens a new library.
#include "app/diagnostics/diagnostics_texts.h"
#include "app/screens/diagnostics/diagnostics_access.h"
#include "app/screens/diagnostics/release_notes_sheet.h"
#include "app/screens/diagnostics/reset_section.h"
#include "app/entry/tests/app_shown_fixture.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/screens/shell/main_window.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/database/index_backup.h"
#include "core/library/library.h"
#include "tests/support/absent_disk.h"
#include "tests/support/library_open.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <SQLiteCpp/Database.h>

#include <csignal>

namespace {

const bool noSessionBus = qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantel-test-bus");

class DiagnosticsRoad : public AppShownTest {};

QStringList tablesOf(const QString& library) {
  SQLite::Database db(library.toStdString(), SQLite::OPEN_READONLY);
  SQLite::Statement q(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
  QStringList names;
  while (q.executeStep()) names << QString::fromStdString(q.getColumn(0).getString());
  return names;
}

}  // namespace

TEST_F(DiagnosticsRoad, TheFirstStartOfABuildWelcomesOnceAndStoresTheBuild) {
  const qint64 build = DiagnosticsTexts::currentBuild();
  if (build < 1) GTEST_SKIP() << "a build outside a git checkout has no number";
  app_->checkReleaseNotes();
  ReleaseNotesSheet* sheet = app_->releaseNotesSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->isVisible());
  EXPECT_FALSE(sheet->notesMode());
  EXPECT_EQ(sheet->parentWidget(), &app_->window());
  EXPECT_EQ(app_->model().settings().lastNotesBuild, build);
  EXPECT_EQ(AppSettings::load().lastNotesBuild, build) << "saved at once";
  // A tile writes the profile into the model's settings.
  QTest::mouseClick(sheet->rightButton(), Qt::LeftButton);
  QTest::mouseClick(sheet->profileTiles()[0], Qt::LeftButton);
  EXPECT_EQ(app_->model().settings().usageProfile, UsageProfile::solo);
  QTest::mouseClick(sheet->leftButton(), Qt::LeftButton);
  QTest::mouseClick(sheet->leftButton(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(app_->releaseNotesSheet());
  app_->checkReleaseNotes();
  EXPECT_FALSE(app_->releaseNotesSheet()) << "a given build opens the sheet by itself once";
}

TEST_F(DiagnosticsRoad, AResetIsAskedQuitsThroughTheGuardAndIsDoneAtTheNextStartBeforeTheLibraryOpens) {
  AppModel& model = app_->model();
  ASSERT_TRUE(model.db());
  const QString folder = AppPaths::appSupport();
  const QString library = folder + QStringLiteral("/vantel.sqlite");
  {
    SQLite::Database db(library.toStdString(), SQLite::OPEN_READWRITE);
    db.exec("CREATE TABLE marqueurAvantReset (x INTEGER)");
  }
  model.changeSettings([](AppSettings& s) { s.parallelImports = 3; });

  QuitGuard* guard = app_->window().quitGuard();
  ResetSection section(DiagnosticsAccess::of(model.settingsModel(), model.windowModel(), *guard));
  section.show();
  // A card copies: the guard asks, and the first answer keeps the application open.
  guard->setSituation([] {
    QuitGuard::Situation s;
    s.cardBusy = true;
    return s;
  });
  int asked = 0;
  bool quitAnyway = false;
  guard->setAsk([&](const QuitGuard::Question&) {
    ++asked;
    if (!quitAnyway) QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
    return quitAnyway;
  });
  QTimer::singleShot(0, [&] {
    QTest::mouseClick(section.resetButton(), Qt::LeftButton);
    QTest::keyClicks(section.typedField(), QStringLiteral("Recommencer"));
    QTest::mouseClick(section.confirmButton(), Qt::LeftButton);
  });
  QTimer never;
  never.setSingleShot(true);
  never.callOnTimeout([] { QCoreApplication::exit(4); });
  never.start(60000);
  EXPECT_EQ(QCoreApplication::exec(), 3) << "the user kept the copy going";
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/recommencer-a-zero.json"))) << "the request stays";
  EXPECT_TRUE(QFile::exists(library)) << "nothing moved while the application runs";

  quitAnyway = true;
  QTimer::singleShot(0, [guard] { guard->quit(); });
  never.start(60000);
  EXPECT_EQ(QCoreApplication::exec(), 0);
  never.stop();
  app_.reset();
  settle();

  // The next start: the built program, under the same home.
  QProcess next;
  next.setProcessChannelMode(QProcess::ForwardedChannels);
  next.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
  ASSERT_TRUE(next.waitForStarted(60000));
  QString aside;
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        const QStringList found =
            QDir(folder).entryList({QStringLiteral("Anciennes données *")}, QDir::Dirs | QDir::NoDotAndDotDot);
        if (!found.isEmpty()) aside = folder + u'/' + found[0];
        return next.state() != QProcess::Running ||
               (!aside.isEmpty() && QFile::exists(library) && vantel::test::catchesSignal(next.processId(), SIGTERM));
      },
      120000));
  ASSERT_EQ(next.state(), QProcess::Running);
  // Let the start-up finish before the request to quit.
  QTest::qWait(1500);
  ::kill(static_cast<pid_t>(next.processId()), SIGTERM);
  ASSERT_TRUE(next.waitForFinished(60000));
  EXPECT_EQ(next.exitCode(), 0);

  EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/recommencer-a-zero.json")));
  // The old library went aside whole; the one at the top was made afterwards, from nothing.
  EXPECT_TRUE(tablesOf(aside + QStringLiteral("/vantel.sqlite")).contains(QStringLiteral("marqueurAvantReset")));
  EXPECT_FALSE(tablesOf(library).contains(QStringLiteral("marqueurAvantReset")));
  const QJsonObject before =
      QJsonDocument::fromJson(vantel::test::readFile(aside + QStringLiteral("/reglages-avant.json"))).object();
  EXPECT_EQ(before.value(QStringLiteral("parallelImports")).toInt(), 3);
  AppSettings::waitForSaves();
  QSettings store;
  store.sync();
  EXPECT_EQ(AppSettings::load().parallelImports, 2) << "the settings start from their defaults";
}

namespace {

// Starts the built program and ends it by a fatal signal, once it has set up its own handling of it.
void crashTheProgram() {
  QProcess app;
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
  ASSERT_TRUE(app.waitForStarted(60000));
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] { return app.state() != QProcess::Running || vantel::test::catchesSignal(app.processId(), SIGSEGV); },
      120000));
  ASSERT_EQ(app.state(), QProcess::Running);
  ::kill(static_cast<pid_t>(app.processId()), SIGSEGV);
  ASSERT_TRUE(app.waitForFinished(60000));
  EXPECT_EQ(app.exitStatus(), QProcess::CrashExit);
}

}  // namespace

// The built program writes its own report when a fatal signal ends it, where the crash section looks.
TEST(DiagnosticsProgram, AFatalSignalLeavesAReportInTheCrashFolder) {
  const QString folder = AppPaths::crashReports();
  QDir(folder).removeRecursively();
  ASSERT_NO_FATAL_FAILURE(crashTheProgram());
  const QStringList reports = QDir(folder).entryList({QStringLiteral("Vantel Studio-*.crash")}, QDir::Files);
  ASSERT_EQ(reports.size(), 1);
  const QString text = QString::fromUtf8(vantel::test::readFile(folder + u'/' + reports[0]));
  EXPECT_TRUE(text.contains(QStringLiteral("Signal : SIGSEGV (11)"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Application : ") + DiagnosticsTexts::appDescription()))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("vantel-studio"))) << text.toStdString();
}

// The application folder on a disk that is not plugged in: the report of a fatal signal goes to the cache folder,
// and nothing is left in the disk's empty folder, which would keep the disk from being mounted there again.
TEST(DiagnosticsProgram, AFatalSignalWithTheLibrarysDiskUnpluggedLeavesItsReportOutsideTheDisksFolder) {
  AbsentDisk disk;
  ASSERT_TRUE(disk.ok());
  const QString folder = AppPaths::caches() + QStringLiteral("/DiagnosticReports");
  QDir(folder).removeRecursively();
  ASSERT_NO_FATAL_FAILURE(crashTheProgram());
  EXPECT_EQ(disk.written(), QStringList());
  EXPECT_EQ(QDir(folder).entryList({QStringLiteral("Vantel Studio-*.crash")}, QDir::Files).size(), 1);
}

// A library that opens with a damaged page: the window's message says so at start and names the latest copy of
// the memory to restore, where it lies.
// The built program asked for a reset that cannot be done (its request cannot be taken away): the window says so at
// the start, with what blocks it, instead of starting as if nothing had been asked.
TEST(DiagnosticsProgram, AResetThatCannotBeDoneAtStartIsSaidInTheWindow) {
  const QString folder = AppPaths::appSupport();
  QDir(folder).removeRecursively();
  ASSERT_TRUE(vantel::test::writeFile(folder + QStringLiteral("/recommencer-a-zero.json/x"), "x"));
  QProcess app;
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(vantel::test::binDir() + QStringLiteral("/vantel-studio"), {});
  ASSERT_TRUE(app.waitForStarted(60000));
  const QString told = QStringLiteral("Affiché : Recommencer à zéro n'a pas pu se faire dans « ") + folder +
                       QStringLiteral(" » : la demande « recommencer-a-zero.json » ne peut pas être retirée.");
  const bool said = vantel::test::waitUntil(
      [&] {
        return app.state() != QProcess::Running ||
               (QString::fromUtf8(vantel::test::readFile(ErrorLog::path())).contains(told) &&
                vantel::test::catchesSignal(app.processId(), SIGTERM));
      },
      120000);
  if (app.state() == QProcess::Running) ::kill(static_cast<pid_t>(app.processId()), SIGTERM);
  ASSERT_TRUE(app.waitForFinished(60000));
  EXPECT_TRUE(said) << vantel::test::readFile(ErrorLog::path()).toStdString();
  EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/recommencer-a-zero.json")).isDir()) << "the request stays";
  QDir(folder).removeRecursively();  // the next start of the program in this process asks for nothing
}

TEST_F(DiagnosticsRoad, ALibraryWithADamagedPageIsSaidAtStartWithTheCopyToRestore) {
  app_.reset();
  settle();
  const QString library = AppPaths::appSupport() + QStringLiteral("/vantel.sqlite");
  QFile::remove(library + QStringLiteral("-wal"));
  QFile::remove(library + QStringLiteral("-shm"));
  QFile::remove(library);
  const QString copies = vantel::test::makeTempDir(QStringLiteral("copies")) + QStringLiteral("/Copies");
  QString copy;
  {
    auto opened = Library::open(library);
    opened->queue().write([](DatabaseConnection& c) { vantel::test::writeManyFiles(c); });
    copy = IndexBackup::backup(*opened, QString(), copies, 7, {});
    opened->queue().writeWithoutTransaction(
        [](DatabaseConnection& c) { c.execute("PRAGMA wal_checkpoint(TRUNCATE)"); });
  }
  ASSERT_TRUE(vantel::test::damageFileRowsPage(library));  // a page of file rows near the end turned to noise
  AppSettings s = AppSettings::load();
  s.indexBackupFolders = {copies};
  s.lastIndexBackup = QDateTime::currentDateTime();
  s.save();

  app_ = std::make_unique<VantelApp>();
  app_->window().show();
  MainWindow& w = app_->window();
  // A library this big is checked 30 s after the start has had the disk; the check itself then reads it all.
  ASSERT_TRUE(vantel::test::waitUntil(
      [&] {
        settle();
        return w.messageAlert() && w.messageAlert()->isVisible();
      },
      120'000));
  const QString text = w.messageAlert()->text();
  EXPECT_TRUE(text.startsWith(QStringLiteral("La mémoire de l'app est abîmée (« "))) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("Restaure la dernière copie, « ") + QFileInfo(copy).fileName() +
                            QStringLiteral(" » dans « ") + copies +
                            QStringLiteral(" » : Mes disques › Copie de la mémoire de l'app › Restaurer…, puis choisis "
                                           "ce dossier.")))
      << text.toStdString();
  EXPECT_TRUE(app_->model().db()) << "the damaged library stays open";
}
