#include "platform/secret_service_store.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>

#include <qt6keychain/keychain.h>

namespace {

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");

// Starts the job and waits for its end; a job may end within start() already.
void run(QKeychain::Job& job, const QString& service) {
  job.setAutoDelete(false);
  job.setKey(service);
  QEventLoop loop;
  bool done = false;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
    done = true;
    loop.quit();
  });
  job.start();
  if (!done) loop.exec();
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
  QKeychain::ReadPasswordJob job(service);
  run(job, service);
  if (job.error() != QKeychain::NoError) return std::nullopt;
  return job.binaryData();
}

void SecretServiceStore::remove(const QString& service) {
  QKeychain::DeletePasswordJob job(service);
  run(job, service);
}

int SecretServiceStore::add(const QString& service, const QByteArray& value) {
  QKeychain::WritePasswordJob job(service);
  // Stored as text, so that the keyring's own tools show it as it is.
  job.setTextData(QString::fromUtf8(value));
  run(job, service);
  return int(job.error());
}
