#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

// One running application per user and data folder. A later start hands its arguments to the running one over a
// local socket and leaves; the running one announces them (and raises its window).
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // The socket name of this user's instance over the current application folder.
  static QString serverName();

  explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);

  // Gives the arguments to a running instance: true when one is listening and took them.
  bool handOver(const QStringList& arguments);
  // Becomes the running instance; a socket left by one that died is taken over. False when the socket cannot be made.
  bool listen();

  // Past this, a message is not an application's arguments: it is dropped.
  static constexpr qint64 maxMessage = 1 << 20;

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
};
