#include "app/screens/shell/single_instance.h"

#include "platform/app_paths.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kConnectTimeout = 1000;
constexpr int kWriteTimeout = 3000;
// sun_path holds 108 bytes with its final zero; a longer path could not be bound.
constexpr qsizetype kSocketPathLimit = 100;

// Only this user reaches a socket made in `folder`: a folder of the user's that nobody else may write in. `exact`
// refuses a link, one that whoever made it could later point elsewhere (the shared temporary folder's).
bool onlyOurs(const QString& folder, bool exact, mode_t closedTo) {
  struct stat st {};
  const QByteArray path = QFile::encodeName(folder);
  const int got = exact ? ::lstat(path.constData(), &st) : ::stat(path.constData(), &st);
  return got == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & closedTo) == 0;
}

bool shortEnough(const QString& path) { return QFile::encodeName(path).size() < kSocketPathLimit; }

}  // namespace

QString SingleInstance::serverName() {
  // The data folder is part of the name: two starts over one folder meet, a test's own HOME never meets the user's.
  const QString leaf =
      QStringLiteral("/instance-") +
      QString::fromLatin1(
          QCryptographicHash::hash(AppPaths::appSupport().toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
  // In the user's own cache folder rather than the shared temporary one: a socket left by a killed start goes with
  // the home it belongs to, and nobody else can make it first.
  const QString cache = AppPaths::caches();
  if (shortEnough(cache + leaf) && QDir().mkpath(cache) && onlyOurs(cache, false, 022)) return cache + leaf;
  // A name in the shared temporary folder could be taken first by another user: the session's runtime folder, or a
  // folder of the user's own in the temporary one, closed to others.
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (QDir::isAbsolutePath(runtime) && shortEnough(runtime + leaf) && onlyOurs(runtime, false, 077))
    return QDir::cleanPath(runtime) + leaf;
  const QString own = QDir::tempPath() + QStringLiteral("/vantel-") + QString::number(::getuid());
  if (!shortEnough(own + leaf)) return {};
  ::mkdir(QFile::encodeName(own).constData(), 0700);  // fails when it is there already: then it is checked
  if (onlyOurs(own, true, 077)) return own + leaf;
  return {};
}

SingleInstance::SingleInstance(QString name, QObject* parent) : QObject(parent), name_(std::move(name)) {}

SingleInstance::~SingleInstance() = default;

SingleInstance::Start SingleInstance::start(const QStringList& arguments, int waitMs) {
  if (name_.isEmpty()) return Start::alone;
  QDeadlineTimer deadline(waitMs);
  for (;;) {
    if (handOver(arguments)) return Start::handedOver;
    if (listen()) return Start::listening;
    if (!heldElsewhere_) return Start::alone;
    // The other start has the lock and is on its way to listening (or has just died, freeing it).
    if (deadline.hasExpired()) return Start::otherSilent;
    QThread::msleep(50);
  }
}

bool SingleInstance::handOver(const QStringList& arguments) {
  QLocalSocket socket;
  socket.connectToServer(name_);
  if (!socket.waitForConnected(kConnectTimeout)) return false;
  socket.write(QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact));
  socket.flush();
  // A running instance exists even when it is too busy to read at once: the bytes wait in the socket for it.
  while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kWriteTimeout)) {
  }
  socket.disconnectFromServer();
  if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kWriteTimeout);
  return true;
}

bool SingleInstance::listen() {
  heldElsewhere_ = false;
  if (name_.isEmpty()) return false;
  if (!lock_) {
    // Beside the socket in the cache folder, or in the temporary folder for a socket of a bare name.
    const QString lockPath = QDir::isAbsolutePath(name_)
                                 ? name_ + QStringLiteral(".lock")
                                 : QDir::tempPath() + QLatin1Char('/') + name_ + QStringLiteral(".lock");
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Stale only when its process is gone: an instance that runs for days keeps it.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
      // Held by a live start; any other failure (a folder that refuses the file) leaves the socket as the only
      // guard, as before.
      if (lock->error() == QLockFile::LockFailedError) {
        heldElsewhere_ = true;
        return false;
      }
    } else {
      lock_ = std::move(lock);
    }
  }
  if (server_) return server_->isListening();
  server_ = new QLocalServer(this);
  // Only this user's own programs may hand arguments over.
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server_->listen(name_)) {
    // This start holds the lock, or no lock could be made: the socket is one a crashed instance left behind.
    QLocalServer::removeServer(name_);
    if (!server_->listen(name_)) return false;
  }
  connect(server_, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
      auto received = std::make_shared<QByteArray>();
      connect(peer, &QLocalSocket::readyRead, peer, [peer, received] {
        received->append(peer->readAll());
        if (received->size() > maxMessage) peer->abort();
      });
      // The whole message is in once the other start has closed its end.
      connect(peer, &QLocalSocket::disconnected, this, [this, peer, received] {
        if (received->size() <= maxMessage) received->append(peer->readAll());
        peer->deleteLater();
        const QJsonDocument doc = received->size() <= maxMessage ? QJsonDocument::fromJson(*received) : QJsonDocument();
        if (!doc.isArray()) return;
        QStringList arguments;
        for (const QJsonValue v : doc.array()) arguments << v.toString();
        emit argumentsReceived(arguments);
      });
    }
  });
  return true;
}
