#include "platform/file_manager.h"

#include "platform/async.h"
#include "platform/child_process.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <optional>

namespace FileManager {

namespace {

FailureReporter& reporter() {
  static FailureReporter r;
  return r;
}

}  // namespace

void setFailureReporter(FailureReporter report) { reporter() = std::move(report); }

QString cannotOpenMessage(const QString& path) {
  return QStringLiteral("Impossible d'ouvrir « ") + path +
         QStringLiteral(" » : aucun gestionnaire de fichiers ni aucune application ne répond. Ouvre-le à la main.");
}

namespace {

void tell(const QString& path) {
  const QString message = cannotOpenMessage(path);
  if (reporter())
    reporter()(message);
  else
    qWarning("%s", qPrintable(message));
}

}  // namespace

bool open(const QString& path) {
  // Where the desktop has no opener of its own, Qt starts xdg-open and never hears how it ended: it is run here, and
  // its status (no file manager, no application for the type) is told.
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty() && QCoreApplication::instance()) {
    Async::run(
        QCoreApplication::instance(),
        [xdgOpen, path] {
          try {
            // Still running after the wait: what it started stays attached to it, so it did open.
            const std::optional<ChildProcess::Exit> exit = ChildProcess::launchAndWait(xdgOpen, {path}, 15);
            return !exit || (!exit->signalled && exit->number == 0);
          } catch (const std::exception&) {
            return false;
          }
        },
        [path](bool opened) {
          if (!opened) tell(path);
        });
    return true;
  }
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
  tell(path);
  return false;
}

void reveal(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  QObject* app = QCoreApplication::instance();
  if (!bus.isConnected() || !app) {
    open(folder);
    return;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                     QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), app);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app, [watcher, folder] {
    if (QDBusPendingReply<>(*watcher).isError()) open(folder);
    watcher->deleteLater();
  });
}

}  // namespace FileManager
