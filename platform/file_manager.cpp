/*
 * Opens folders, files and links with the desktop's own programs, and shows a file in its folder.
 * Both open and openLink go through openWithDesktop, which runs xdg-open by way of Async::run
 * where it can and otherwise asks Qt; reveal asks over the session bus and falls back to open on
 * the containing folder. Failures end in tell, which uses one reporter shared by the whole
 * process.
 */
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

// Built at the first call, so it exists even for a caller that runs during static initialisation.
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

QString cannotOpenLinkMessage(const QString& address) {
  return QStringLiteral("Impossible d'ouvrir « ") + address +
         QStringLiteral(
             " » : aucun navigateur ni aucune application ne répond. Copie l'adresse et ouvre-la à la main.");
}

namespace {

void tell(const QString& message) {
  // An empty std::function throws when called, so with no reporter set the message goes to Qt's
  // log.
  if (reporter())
    reporter()(message);
  else
    qWarning("%s", qPrintable(message));
}

// Where the desktop has no opener of its own, Qt starts xdg-open and never hears how it ended: it is run here, and
// its status (no file manager, no browser, no application for the type) is told.
bool openWithDesktop(const QString& given, const QUrl& url, const QString& failure) {
  const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (!xdgOpen.isEmpty() && QCoreApplication::instance()) {
    Async::run(
        QCoreApplication::instance(),
        [xdgOpen, given] {
          try {
            // Still running after the wait: what it started stays attached to it, so it did open.
            const std::optional<ChildProcess::Exit> exit = ChildProcess::launchAndWait(xdgOpen, {given}, 15);
            // An exit status of 3, or an end by signal, gives false and so the failure message.
            return !exit || (!exit->signalled && exit->number == 0);
          } catch (const std::exception&) {
            return false;
          }
        },
        [failure](bool opened) {
          if (!opened) tell(failure);
        });
    // True only says the request was handed over: a failure of xdg-open comes later, through tell.
    return true;
  }
  if (QDesktopServices::openUrl(url)) return true;
  tell(failure);
  return false;
}

}  // namespace

bool open(const QString& path) { return openWithDesktop(path, QUrl::fromLocalFile(path), cannotOpenMessage(path)); }

bool openLink(const QUrl& url) {
  // The program gets the fully encoded address; the message gets the display form, which leaves
  // out a password.
  const QString address = url.toString(QUrl::FullyEncoded);
  return openWithDesktop(address, url, cannotOpenLinkMessage(url.toDisplayString()));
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
  // No answer within the 5000 ms counts as an error too, so the folder is opened then. The watcher
  // belongs to the application and would stay until its end without deleteLater.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, app, [watcher, folder] {
    if (QDBusPendingReply<>(*watcher).isError()) open(folder);
    watcher->deleteLater();
  });
}

}  // namespace FileManager
