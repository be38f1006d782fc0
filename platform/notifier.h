#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The user's notifications, shown through org.freedesktop.Notifications on the session bus. Two kinds carry an
// action button: "REPRENDRE" (user information "job", an import's id) and "VERIFIER" ("disk", a volume UUID);
// a click on that button reaches the model through the routes given to start(). A click on the body or a
// dismissal calls nothing. Where no notification service answers, each notification goes to the fallback (the
// tray icon's message) or nowhere, and one line says so in the log.
// Lives on the main thread; post() may be called from any thread.
class Notifier : public QObject {
  Q_OBJECT

 public:
  struct Notification {
    QString identifier = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString title;
    QString body;
    std::optional<QString> category;
    QMap<QString, QString> userInfo;
    // A named system sound ("Glass") played with this notification, and with no other.
    std::optional<QString> sound;
  };

  // What an action button does. Each route runs on the main thread, only while the model given to start() lives.
  struct Routes {
    std::function<void(const QUuid& job)> resumeImport;
    std::function<void(const QString& diskUUID)> verifyDisk;
    std::function<void()> bringToFront;  // both actions bring the application to the front first
  };

  // One action button of an actionable kind.
  struct Category {
    QString identifier;  // also the action's identifier
    QString actionTitle;
  };
  static const QList<Category>& categories();  // "REPRENDRE" and "VERIFIER"

  explicit Notifier(QDBusConnection bus, QObject* parent = nullptr);
  ~Notifier() override;

  // Keeps the model weakly and registers the actionable kinds. Before it, notifications carry no button.
  void start(QObject* model, Routes routes);

  // Shows the notification at once, with its sound; the outcome is not looked at.
  void post(const Notification& notification);

  // Shown instead of a notification when no service answers (title, body); nothing when unset.
  void setFallback(std::function<void(const QString&, const QString&)> fallback);

  // The freedesktop sound name standing for a system sound name.
  static QString soundName(const QString& name);

 private slots:
  void actionInvoked(uint id, const QString& action);
  void notificationClosed(uint id, uint reason);

 private:
  struct Shown {
    std::optional<QString> category;
    QMap<QString, QString> userInfo;
  };

  void postHere(const Notification& notification);
  void send(const Notification& notification);
  void unanswered(const Notification& notification, const QString& why);
  void route(const Shown& shown, const QString& action);

  QDBusConnection bus_;
  QPointer<QObject> model_;
  bool started_ = false;
  Routes routes_;
  std::function<void(const QString&, const QString&)> fallback_;
  QHash<uint, Shown> shown_;  // by the service's notification id
  bool absenceLogged_ = false;
  // Whether the service reads markup in a body, once it has said; the notifications posted until then wait.
  std::optional<bool> bodyMarkup_;
  bool askingCapabilities_ = false;
  QList<Notification> waiting_;
};
