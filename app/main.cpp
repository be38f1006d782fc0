#include "app/shell/main_window.h"
#include "core/database/app_database.h"
#include "core/database/edition.h"
#include "platform/app_paths.h"
#include "platform/unix_signals.h"

#include <QApplication>
#include <QDebug>

#include <memory>

int main(int argc, char** argv) {
  // No display: run on the offscreen platform rather than refusing to start.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  QApplication::setApplicationName(Edition::name);
  QApplication::setOrganizationName(Edition::name);
  QApplication::setApplicationDisplayName(Edition::name);

  // The library lives for the whole run; without it the application runs on and says so.
  std::shared_ptr<AppDatabase> library;
  try {
    library = AppDatabase::open(AppPaths::appSupport() + QStringLiteral("/vantel.sqlite"));
  } catch (const std::exception& error) {
    qWarning().noquote() << QStringLiteral("Mémoire de l'app inaccessible : ") + QString::fromUtf8(error.what()) +
                                QStringLiteral(". Quitte et relance Vantel ; si ça continue, restaure une copie "
                                               "(Mes disques › Copie de la mémoire de l'app).");
  }

  UnixSignals signals_;
  QObject::connect(&signals_, &UnixSignals::terminationRequested, &app, [] { QApplication::quit(); });

  MainWindow window;
  window.show();
  return app.exec();
}
