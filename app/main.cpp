#include "app/model/app_model.h"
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

  // The one model of the run: its creation is the start-up sequence (settings, library, volumes, services).
  AppModel model;

  MainWindow window;
  window.setLastError(model.lastError());
  QObject::connect(&model, &AppModel::lastErrorChanged, &window, [&] { window.setLastError(model.lastError()); });
  QObject::connect(&window, &MainWindow::lastErrorDismissed, &model, [&] { model.setLastError(std::nullopt); });
  window.show();
  return app.exec();
}
