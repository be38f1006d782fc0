#include "platform/file_manager.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace FileManager {

void open(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void reveal(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  QDBusConnection bus = QDBusConnection::sessionBus();
  QObject* app = QCoreApplication::instance();
  if (!bus.isConnected() || !app) {
    open(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), app);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app, [watcher, folder] {
    if (QDBusPendingReply<>(*watcher).isError()) open(folder);
    watcher->deleteLater();
  });
}

}  // namespace FileManager
