#include "app/shell/main_window.h"
#include "core/database/edition.h"
#include "platform/unix_signals.h"

#include <QApplication>

int main(int argc, char** argv) {
  // No display: run on the offscreen platform rather than refusing to start.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");

  QApplication app(argc, argv);
  QApplication::setApplicationName(Edition::name);
  QApplication::setOrganizationName(Edition::name);
  QApplication::setApplicationDisplayName(Edition::name);

  UnixSignals signals_;
  QObject::connect(&signals_, &UnixSignals::terminationRequested, &app, [] { QApplication::quit(); });

  MainWindow window;
  window.show();
  return app.exec();
}
