#include "platform/secret_service_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Starts the job and waits for its end, `deadline` at most; a job may end within start() already. A job that did
// not end in time is left to end on its own (qtkeychain then deletes it): it may still be talking to the daemon.
bool run(QKeychain::Job* job, const QString& service, int deadline) {
  job->setAutoDelete(false);
  job->setKey(service);
  QEventLoop loop;
  bool done = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  job->start();
  if (!done) {
    limit.start(deadline);
    loop.exec();
  }
  if (!done) job->setAutoDelete(true);
  return done;
}

}  // namespace

bool SecretServiceStore::answers() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (bus.interface()->isServiceRegistered(kSecretService)) return true;
  const QDBusReply<QStringList> startable = bus.interface()->activatableServiceNames();
  return startable.isValid() && startable.value().contains(kSecretService);
}

std::optional<QByteArray> SecretServiceStore::read(const QString& service) {
  if (silent_) return std::nullopt;
  auto* job = new QKeychain::ReadPasswordJob(service);
  if (!run(job, service, deadline_)) {
    silent_ = true;
    return std::nullopt;
  }
  std::optional<QByteArray> value;
  if (job->error() == QKeychain::NoError) value = job->binaryData();
  delete job;
  return value;
}

void SecretServiceStore::remove(const QString& service) {
  if (silent_) return;
  auto* job = new QKeychain::DeletePasswordJob(service);
  if (!run(job, service, deadline_)) {
    silent_ = true;
    return;
  }
  delete job;
}

int SecretServiceStore::add(const QString& service, const QByteArray& value) {
  if (silent_) return noAnswer;
  auto* job = new QKeychain::WritePasswordJob(service);
  // Stored as text, so that the keyring's own tools show it as it is.
  job->setTextData(QString::fromUtf8(value));
  if (!run(job, service, deadline_)) {
    silent_ = true;
    return noAnswer;
  }
  const int status = int(job->error());
  delete job;
  return status;
}
