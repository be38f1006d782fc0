/*
 * Hands the lower layers callbacks that lead to the error log, the user, the notifier or the
 * window.
 */
#include "app/root/process_sinks.h"

#include "app/cards/user_notices.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "platform/file_io.h"
#include "platform/file_manager.h"
#include "platform/keychain.h"

namespace ProcessSinks {

void routeLogs(std::function<void(const QString&)> tellUser) {
  FileIO::setProblemLog([](const QString& text) { ErrorLog::append(text); });
  Keychain::setLog(&ErrorLog::append, std::move(tellUser));
}

void routeNotices(Notifier& notifier) { UserNotices::deliverTo(notifier); }

void clearNotices(const Notifier& notifier) { UserNotices::stopDeliveringTo(notifier); }

void routeToWindow(WindowModel& window) {
  // The callback holds the window by reference and would dangle if it outlived it.
  FileManager::setFailureReporter([&window](const QString& message) { window.setLastError(message); });
}

// An empty function replaces the callback, dropping that reference.
void clearWindow() { FileManager::setFailureReporter({}); }

}  // namespace ProcessSinks
