/*
 * Sends notifications over D-Bus without blocking and turns clicks on their buttons into calls of
 * the routes. The first post asks the service whether it reads markup, and notifications wait in
 * waiting_ until that is settled. send() then passes each one on, and the id in the reply becomes
 * the key under which shown_ keeps what a later click needs. A missing connection or a failed
 * Notify call ends in unanswered(), which hands the text to the fallback.
 */
#include "platform/notifier.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

#include <utility>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString reprendre = QStringLiteral("REPRENDRE");
const QString verifier = QStringLiteral("VERIFIER");

}  // namespace

const QList<Notifier::Category>& Notifier::categories() {
  static const QList<Category> all{{reprendre, QStringLiteral("Reprendre l'import")},
                                   {verifier, QStringLiteral("Vérifier maintenant")}};
  return all;
}

Notifier::Notifier(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  // Nothing is subscribed without a connection; each post then goes straight to unanswered().
  if (!bus_.isConnected()) return;
  // The slots are looked up by their text at run time, so renaming one or changing its parameter
  // types breaks the buttons without a compile error.
  bus_.connect(QString(), path, interface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
  bus_.connect(QString(), path, interface, QStringLiteral("NotificationClosed"), this,
               SLOT(notificationClosed(uint, uint)));
}

Notifier::~Notifier() = default;

void Notifier::start(QObject* model, Routes routes) {
  // Held through a QPointer, which becomes null when the model is destroyed; route() then does
  // nothing.
  model_ = model;
  routes_ = std::move(routes);
  started_ = true;
}

void Notifier::setFallback(std::function<void(const QString&, const QString&)> fallback) {
  fallback_ = std::move(fallback);
}

QString Notifier::soundName(const QString& name) {
  // "Glass" marks a finished job; the freedesktop theme calls that sound "complete".
  if (name == QLatin1String("Glass")) return QStringLiteral("complete");
  return name.toLower();
}

void Notifier::post(const Notification& notification) {
  if (QThread::currentThread() != thread()) {
    // The notification is captured by copy, since the caller's object may be gone when the queued
    // call runs.
    QMetaObject::invokeMethod(
        this, [this, notification] { postHere(notification); }, Qt::QueuedConnection);
    return;
  }
  postHere(notification);
}

void Notifier::postHere(const Notification& notification) {
  if (!bus_.isConnected()) {
    unanswered(notification, bus_.lastError().message());
    return;
  }
  // Tests whether the answer is known, not whether it is yes: a service without markup leaves
  // false here, and its notifications are sent directly too.
  if (bodyMarkup_) {
    send(notification);
    return;
  }
  waiting_.append(notification);
  // One question serves all the notifications that arrive while it is open.
  if (askingCapabilities_) return;
  askingCapabilities_ = true;
  const QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("GetCapabilities"));
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask, 10000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    // Reset even after an error: bodyMarkup_ is then still unset, so the next post can ask again.
    askingCapabilities_ = false;
    const QDBusPendingReply<QStringList> reply = *w;
    // Without an answer the body goes as it is, and the next notification asks again.
    if (!reply.isError()) bodyMarkup_ = reply.value().contains(QStringLiteral("body-markup"));
    for (const Notification& n : std::exchange(waiting_, {})) send(n);
  });
}

void Notifier::send(const Notification& notification) {
  // The protocol wants a flat list of identifier and label pairs, here REPRENDRE followed by its
  // title. The list stays empty before start(), without a category, or for an unknown one.
  QStringList actions;
  if (started_ && notification.category) {
    for (const Category& c : categories())
      if (c.identifier == *notification.category) actions << c.identifier << c.actionTitle;
  }
  QVariantMap hints;
  // The service plays the sound with the notification it belongs to.
  if (notification.sound) hints.insert(QStringLiteral("sound-name"), soundName(*notification.sound));

  // A body names cards, disks and files: a service that reads markup in it is given the text escaped, so that it
  // shows as written.
  const QString body = bodyMarkup_.value_or(false) ? notification.body.toHtmlEscaped() : notification.body;
  QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
  const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Vantel Studio")
                                                                    : QCoreApplication::applicationName();
  // Order and types must match the Notify signature, hence the explicit uint and int. The 0 asks
  // for a new notification instead of replacing one, and -1 leaves the display time to the
  // service.
  call << app << uint(0) << QString() << notification.title << body << actions << hints << int(-1);
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 10000), this);
  const Shown shown{notification.category, notification.userInfo};
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, notification, shown](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    const QDBusPendingReply<uint> reply = *w;
    if (reply.isError()) {
      unanswered(notification, reply.error().message());
      return;
    }
    // The id exists only once the service has replied. Notifications without a category are not
    // kept, as a click on them leads nowhere.
    if (shown.category) shown_.insert(reply.value(), shown);
  });
}

void Notifier::unanswered(const Notification& notification, const QString& why) {
  // The log line is written once per Notifier, while the fallback runs for each notification that
  // fails.
  if (!absenceLogged_) {
    absenceLogged_ = true;
    qInfo().noquote() << QStringLiteral("Notifications : aucun service de notifications ne répond (%1)").arg(why);
  }
  if (fallback_) fallback_(notification.title, notification.body);
}

// Keeps shown_ from growing; an id that was never stored is simply ignored.
void Notifier::notificationClosed(uint id, uint /*reason*/) { shown_.remove(id); }

void Notifier::actionInvoked(uint id, const QString& action) {
  const auto it = shown_.constFind(id);
  if (it == shown_.constEnd()) return;  // not ours, or a plain notification
  route(*it, action);
}

void Notifier::route(const Shown& shown, const QString& action) {
  // The body's click ("default") and anything else: nothing.
  if (action != reprendre && action != verifier) return;
  if (!model_ || !shown.category) return;
  // The kind, not the button, decides what runs.
  if (*shown.category == reprendre) {
    const auto job = shown.userInfo.constFind(QStringLiteral("job"));
    if (job == shown.userInfo.constEnd()) return;
    // Text that is not a UUID parses to a null id, and the check comes before bringToFront so that
    // a useless click does not raise the window.
    const QUuid id(*job);
    if (id.isNull()) return;
    if (routes_.bringToFront) routes_.bringToFront();
    if (routes_.resumeImport) routes_.resumeImport(id);
  } else if (*shown.category == verifier) {
    // Only the presence of the disk entry is checked; its text is passed on unchanged.
    const auto disk = shown.userInfo.constFind(QStringLiteral("disk"));
    if (disk == shown.userInfo.constEnd()) return;
    if (routes_.bringToFront) routes_.bringToFront();
    if (routes_.verifyDisk) routes_.verifyDisk(*disk);
  }
}
