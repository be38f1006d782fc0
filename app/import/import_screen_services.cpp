#include "app/import/import_screen_services.h"

#include "core/ingest/copy_report_pdf.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

QString ImportScreenServices::bytes(qint64 count) const { return CopyReportPDF::byteCountText(count); }

void ImportScreenServices::reveal(const QString& path) {
  // The file managers' common interface selects the file in its folder; without one, the folder opens.
  const QString folder = QFileInfo(path).absolutePath();
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    return;
  }
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher, folder] {
    if (QDBusPendingReply<>(*watcher).isError()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    watcher->deleteLater();
  });
}
