#include "platform/file_manager.h"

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

bool open(const QString& path) {
  if (QDesktopServices::openUrl(QUrl::fromLocalFile(path))) return true;
  // Some platforms (offscreen, a bare X server) have no opener of their own: xdg-open still may.
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty() && QProcess::startDetached(xdgOpen, {path})) return true;
  const QString message = cannotOpenMessage(path);
  if (reporter())
    reporter()(message);
  else
    qWarning("%s", qPrintable(message));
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
