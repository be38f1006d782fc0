#include "app/root/process_sinks.h"

#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "platform/file_io.h"
#include "platform/file_manager.h"
#include "platform/keychain.h"
#include "platform/notifier.h"

namespace ProcessSinks {

void routeLogs(std::function<void(const QString&)> tellUser) {
  FileIO::setProblemLog([](const QString& text) { ErrorLog::append(text); });
  Keychain::setLog(&ErrorLog::append, std::move(tellUser));
}

void routeToTray(std::function<void(const QString&, const QString&)> tray) {
  Notifier::shared().setFallback(std::move(tray));
}

void clearTray() { Notifier::shared().setFallback({}); }

void routeToWindow(WindowModel& window) {
  FileManager::setFailureReporter([&window](const QString& message) { window.setLastError(message); });
}

void clearWindow() { FileManager::setFailureReporter({}); }

}  // namespace ProcessSinks
