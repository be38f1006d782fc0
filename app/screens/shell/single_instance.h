#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;

// One running application per user and data folder. A later start hands its arguments to the running one over a
// local socket and leaves; the running one announces them (and raises its window). Only the start that holds the
// instance's lock file listens: two starts at the same moment never both run over one library.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // The socket of this user's instance over the current application folder, in a folder only this user reaches;
  // empty when no such folder has a path short enough for a socket.
  static QString serverName();

  explicit SingleInstance(QString name = serverName(), QObject* parent = nullptr);
  ~SingleInstance() override;

  enum class Start {
    handedOver,  // another start runs and took the arguments: this one leaves
    listening,   // this start is the instance
    alone,       // no socket could be made (or no safe place for one): this start runs without one, as its own
    otherSilent  // another start holds the instance but never answered within the wait: this one leaves
  };
  // A start's way in: hands the arguments over to the running instance or becomes it. A start that finds another
  // one still starting waits for it to listen, up to `waitMs`, rather than run beside it.
  Start start(const QStringList& arguments, int waitMs = 10000);

  // Gives the arguments to a running instance: true when one is listening and took them.
  bool handOver(const QStringList& arguments);
  // Becomes the running instance; a socket left by one that died is taken over. False when the socket cannot be
  // made, or when another start holds the instance (`heldElsewhere()` then says so).
  bool listen();
  bool heldElsewhere() const { return heldElsewhere_; }

  // Past this, a message is not an application's arguments: it is dropped.
  static constexpr qint64 maxMessage = 1 << 20;

 signals:
  void argumentsReceived(const QStringList& arguments);

 private:
  QString name_;
  QLocalServer* server_ = nullptr;
  std::unique_ptr<QLockFile> lock_;
  bool heldElsewhere_ = false;
};
