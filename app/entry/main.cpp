#include "app/diagnostics/diagnostics_texts.h"
#include "app/diagnostics/startup_reset.h"
#include "app/diagnostics/tester_journal_writer.h"
#include "app/entry/vantel_app.h"
#include "app/root/app_model.h"
#include "app/player/media_support.h"
#include "app/screens/shell/main_window.h"
#include "app/screens/shell/quit_guard.h"
#include "app/screens/shell/single_instance.h"
#include "app/screens/shell/theme.h"
#include "app/state/error_log.h"
#include "app/state/settings_writer.h"
#include "common/edition.h"
#include "core/database/app_database.h"
#include "platform/app_paths.h"
#include "platform/child_process.h"
#include "platform/crash_handler.h"
#include "platform/end_deadline.h"
#include "platform/heap_tuning.h"
#include "platform/keychain.h"
#include "platform/qt_translations.h"
#include "platform/shared_pool.h"
#include "platform/unix_signals.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv) {
  HeapTuning::keepLargeBlocks();
  // First of all: a termination request that comes while the application starts is kept for the event loop,
  // never left to the default action that would kill the process half-way.
  UnixSignals::install();
  // The end a termination signal begins has the quit guard's limit as its deadline, the windows', the model's and
  // the keyring's closing included: made before the application, it outlives everything that could hold the end.
  // A helper still running then is killed with it: one that ignored the quit's request to end would outlive the run.
  EndDeadline endDeadline([] {
    ChildProcess::killAll();
    EndDeadline::leaveNow();
  });
  // A fatal signal leaves a report of our own in the crash folder; its texts are made now, not in the handler. With
  // the application folder on a disk that is not plugged in, the report goes to the cache folder: one left in the
  // disk's empty folder would keep the disk from being mounted there again.
  CrashHandler::install(AppPaths::mayWriteIn(AppPaths::appSupport()) ? AppPaths::crashReports()
                                                                     : AppPaths::crashReportsWhileAway(),
                        Edition::name,
                        (QStringLiteral("Application : ") + DiagnosticsTexts::appDescription() +
                         QStringLiteral("\nSystème : ") + DiagnosticsTexts::systemDescription() + u'\n')
                            .toUtf8());

  // No display: run on the offscreen platform rather than refusing to start.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  MediaSupport::chooseBackend();  // before any thread reads the environment

  QApplication app(argc, argv);
  SharedPool::size();
  QApplication::setApplicationName(Edition::name);
  QApplication::setOrganizationName(Edition::name);
  QApplication::setApplicationDisplayName(Edition::name);
  // The desktop entry installed with the program: the desktop groups the windows under its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("studio.vantel.VantelStudio"));
  Q_INIT_RESOURCE(desktop);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/desktop/icon.svg")));

  // A second start gives its arguments to the running application and leaves; one started at the same moment as
  // another waits for that one rather than open the same library beside it.
  SingleInstance instance;
  QString instanceFailure;  // told in the window once it shows
  const QStringList arguments = QApplication::arguments().mid(1);
  switch (instance.start(arguments)) {
    case SingleInstance::Start::handedOver: return 0;
    case SingleInstance::Start::otherSilent:
      QMessageBox::warning(nullptr, QString(Edition::name),
                           QStringLiteral("Vantel Studio est déjà ouvert sur cette mémoire mais ne répond pas. "
                                          "Ferme-le (ou attends qu'il ait fini de démarrer), puis relance-le."));
      return 1;
    case SingleInstance::Start::listening: break;
    case SingleInstance::Start::alone:
      // Never a shared place instead: another user could make the name first and be handed the arguments.
      if (SingleInstance::serverName().isEmpty()) {
        instanceFailure = QStringLiteral(
            "Vantel Studio ne peut pas vérifier qu'il n'est ouvert qu'une fois : aucun dossier réservé à cet "
            "utilisateur n'a un chemin assez court (dossiers de cache et temporaire trop longs). Ne l'ouvre pas "
            "deux fois sur la même mémoire.");
        std::fprintf(stderr, "%s\n", instanceFailure.toLocal8Bit().constData());
      }
      break;
  }

  QtTranslations::installFrench();
  // A reset asked in the last run, before anything reads the settings or opens the library.
  QString resetFailure;
  StartupReset::run(AppDatabase::appSupport(), QDateTime::currentDateTime(), &resetFailure);

  Theme::applyToApplication();
  // The guard, the model (its creation is the start-up sequence), then the window's screens.
  auto vantel = std::make_unique<VantelApp>();
  QObject::connect(&instance, &SingleInstance::argumentsReceived, vantel.get(), &VantelApp::openArguments);

  // A termination signal is a quit request from outside: it goes through the guard like the quit command.
  UnixSignals signals_;
  QuitGuard* guard = vantel->window().quitGuard();
  QObject::connect(&signals_, &UnixSignals::terminationRequested, guard, &QuitGuard::quit);
  QObject::connect(guard, &QuitGuard::mustEndBy, &app, [&](auto at) { endDeadline.arm(at); });
  QObject::connect(guard, &QuitGuard::endCalledOff, &app, [&] { endDeadline.disarm(); });

  vantel->window().show();
  if (!resetFailure.isEmpty()) vantel->model().report(resetFailure);
  if (!instanceFailure.isEmpty()) {
    if (resetFailure.isEmpty())
      vantel->model().report(instanceFailure);
    else
      ErrorLog::append(instanceFailure);
  }
  // A team link given to the first start (the desktop opens vantel: links with the application).
  if (!arguments.isEmpty()) vantel->openArguments(arguments);
  vantel->checkReleaseNotes();
  vantel->checkLastCrash();
  vantel->model().updateCenter().autoCheck();
  const int code = app.exec();
  vantel.reset();  // the windows, the model and the library close; what they write last is asked now
  // The settings the closing windows stored reach the file; a stalled disk is left by the quit's own deadline.
  SettingsWriter::waitForWrites();
  // The secrets written last reach the keyring, within a limit: a keyring that prompts never holds the quit.
  const bool secretsKept = Keychain::waitUntilIdle(QuitGuard::secretsLimitMs);
  TesterJournalWriter::waitUntilIdle();  // and the journal's last lines their file
  if (!secretsKept) {
    // The keychain's thread is still inside a call to the keyring: the process's own teardown (the bus
    // connection among it) would pull things from under it. The model and the library are closed by now.
    ErrorLog::append(QStringLiteral("Trousseau : fin du programme sans attendre le trousseau, qui ne répond pas"));
    ChildProcess::killAll();
    std::fflush(nullptr);
    std::_Exit(code);
  }
  return code;
}
