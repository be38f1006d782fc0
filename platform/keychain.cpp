#include "platform/keychain.h"

#include "platform/app_paths.h"
#include "platform/file_secret_store.h"
#include "platform/secret_service_store.h"

#include <QHash>
#include <QStringDecoder>
#include <QThread>
#include <QtDebug>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

namespace Keychain {

namespace {

// Runs the keychain's tasks one after the other. It lives as long as the process: qtkeychain keeps state that
// belongs to the thread that first used it.
class Worker : public QThread {
 public:
  void post(std::function<void()> task) {
    {
      std::lock_guard guard(lock_);
      tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
  }

 protected:
  void run() override {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock guard(lock_);
        ready_.wait(guard, [this] { return !tasks_.empty(); });
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

Worker& worker() {
  static Worker* const thread = [] {
    auto* w = new Worker;  // never deleted: it runs until the process ends
    w->setObjectName(QStringLiteral("Trousseau"));
    w->start(QThread::LowPriority);
    return w;
  }();
  return *thread;
}

// Absent from the map: never read in this run; mapped to none: known to be missing.
struct Cache {
  std::mutex lock;
  QHash<QString, std::optional<QString>> values;
  std::shared_ptr<SecretStore> store;  // used on the worker only; made there on first use
  std::function<void(const QString&)> log;
  std::function<void(const QString&)> tell;
  bool lostTold = false;  // the user was told that a secret will not outlast the run
};

Cache& cache() {
  static auto* const c = new Cache;  // used by the worker until the process ends
  return *c;
}

void write(const QString& text) {
  std::function<void(const QString&)> log;
  {
    std::lock_guard guard(cache().lock);
    log = cache().log;
  }
  if (log)
    log(text);
  else
    qWarning().noquote() << text;
}

void tellUser(const QString& text) {
  std::function<void(const QString&)> tell;
  {
    std::lock_guard guard(cache().lock);
    tell = cache().tell;
  }
  if (tell)
    tell(text);
  else
    write(text);
}

// A secret no store kept lives in the cache only: said on the screen once per run, not only in the log.
void tellLost() {
  {
    std::lock_guard guard(cache().lock);
    if (cache().lostTold) return;
    cache().lostTold = true;
  }
  tellUser(lostText());
}

QString notKept(const QString& service, int status) {
  return status == SecretStore::noAnswer
             ? QStringLiteral("Trousseau : « %1 » non enregistré (pas de réponse)").arg(service)
             : QStringLiteral("Trousseau : « %1 » non enregistré (erreur %2)").arg(service).arg(status);
}

// The keyring, and the owner-only file for what it would not keep. Used on the worker only.
class KeyringWithFile : public SecretStore {
 public:
  KeyringWithFile(std::shared_ptr<SecretStore> keyring, const QString& file)
      : keyring_(std::move(keyring)), file_(file) {
    file_.setLog([](const QString& text) { write(text); });
    file_.setNotice([path = file_.path()] {
      write(QStringLiteral("Trousseau : des secrets sont gardés dans « %1 », que toi seul peux lire").arg(path));
    });
  }

  // The file holds only what the keyring refused since its last good write: it is the newer.
  std::optional<QByteArray> read(const QString& service) override {
    if (std::optional<QByteArray> kept = file_.read(service)) return kept;
    std::optional<QByteArray> value = keyring_->read(service);
    sayIfSilent();
    return value;
  }

  void remove(const QString& service) override {
    keyring_->remove(service);
    sayIfSilent();
    file_.remove(service);
  }

  int add(const QString& service, const QByteArray& value) override {
    const int status = keyring_->add(service, value);
    sayIfSilent();
    if (status == 0) {
      file_.remove(service);
      return 0;
    }
    write(notKept(service, status));
    const int kept = file_.add(service, value);
    if (kept == 0 && !told_) {
      told_ = true;
      tellUser(QStringLiteral("Le trousseau n'a pas enregistré les codes de Vantel (refus ou pas de réponse) : ils "
                              "sont gardés dans « %1 », que toi seul peux lire.")
                   .arg(file_.path()));
    }
    return kept;
  }

 private:
  void sayIfSilent() {
    if (silentSaid_ || !keyring_->silent()) return;
    silentSaid_ = true;
    write(
        QStringLiteral("Trousseau : le service de secrets n'a pas répondu à temps ; il n'est plus appelé avant le "
                       "prochain lancement"));
  }

  std::shared_ptr<SecretStore> keyring_;
  FileSecretStore file_;
  bool told_ = false;
  bool silentSaid_ = false;
};

// On the worker.
SecretStore& store() {
  std::shared_ptr<SecretStore> current;
  {
    std::lock_guard guard(cache().lock);
    current = cache().store;
  }
  if (!current) {
    current = systemStore();
    std::lock_guard guard(cache().lock);
    if (!cache().store) cache().store = current;
    current = cache().store;
  }
  return *current;
}

std::optional<QString> text(const std::optional<QByteArray>& bytes) {
  if (!bytes) return std::nullopt;
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString value = decode(*bytes);
  if (decode.hasError()) return std::nullopt;
  return value;
}

std::optional<std::optional<QString>> cached(const QString& service) {
  std::lock_guard guard(cache().lock);
  const auto it = cache().values.constFind(service);
  if (it == cache().values.cend()) return std::nullopt;
  return *it;
}

// On the worker: reads the service unless it has an entry, and keeps the answer unless one came meanwhile.
std::optional<QString> readThrough(const QString& service) {
  if (const auto entry = cached(service)) return *entry;
  const std::optional<QString> value = text(store().read(service));
  std::lock_guard guard(cache().lock);
  auto it = cache().values.find(service);
  if (it == cache().values.end()) it = cache().values.insert(service, value);
  return *it;
}

void onWorker(std::function<void()> task) {
  if (QThread::currentThread() == &worker())
    task();
  else
    worker().post(std::move(task));
}

}  // namespace

QString identifier() { return QStringLiteral("ch.vantel"); }

QString lostText() {
  return QStringLiteral(
      "Un code de Vantel n'a pas pu être enregistré : le trousseau et le fichier de secours l'ont refusé. Il sert "
      "jusqu'à la fermeture de l'app, puis il sera perdu.");
}

QString pageService() { return identifier().toLower() + QStringLiteral(".studio.page"); }

std::optional<QString> get(const QString& service) {
  if (const auto entry = cached(service)) return *entry;
  if (QThread::currentThread() == &worker()) return readThrough(service);
  // Shared with the task: a caller that stopped waiting must not leave it a promise that is gone.
  auto answer = std::make_shared<std::promise<std::optional<QString>>>();
  std::future<std::optional<QString>> value = answer->get_future();
  worker().post([answer, service] { answer->set_value(readThrough(service)); });
  if (value.wait_for(std::chrono::milliseconds(readLimitMs)) != std::future_status::ready) {
    write(QStringLiteral("Trousseau : « %1 » pas lu, le trousseau ne répond pas").arg(service));
    return std::nullopt;
  }
  return value.get();
}

bool known(const QString& service) { return cached(service).has_value(); }

void set(const QString& service, const std::optional<QString>& value) {
  std::optional<QString> effective;
  if (value && !value->trimmed().isEmpty()) effective = value->trimmed();
  {
    std::lock_guard guard(cache().lock);
    cache().values.insert(service, effective);
  }
  onWorker([service, effective] {
    if (!effective) {
      store().remove(service);
      return;
    }
    // Add-or-update in one call: a failed write leaves the old secret in the store.
    if (const int status = store().add(service, effective->toUtf8()); status != 0) {
      write(notKept(service, status));
      tellLost();
    }
  });
}

std::optional<QString> pageKey() { return get(pageService()); }

void warmUp(const QStringList& services, std::function<void()> done) {
  worker().post([services, done = std::move(done)] {
    for (const QString& service : services) readThrough(service);
    if (done) done();
  });
}

bool waitUntilIdle(int limitMs) {
  if (QThread::currentThread() == &worker()) return true;
  auto idle = std::make_shared<std::promise<void>>();
  std::future<void> reached = idle->get_future();
  worker().post([idle] { idle->set_value(); });
  if (limitMs < 0) {
    reached.wait();
    return true;
  }
  return reached.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
}

void setLog(std::function<void(const QString&)> log, std::function<void(const QString&)> tell) {
  std::lock_guard guard(cache().lock);
  cache().log = std::move(log);
  cache().tell = std::move(tell);
}

QString fallbackFile() { return AppPaths::config() + QStringLiteral("/trousseau.json"); }

std::shared_ptr<SecretStore> withFallback(std::shared_ptr<SecretStore> keyring, const QString& file) {
  return std::make_shared<KeyringWithFile>(std::move(keyring), file);
}

std::shared_ptr<SecretStore> systemStore() {
  if (SecretServiceStore::answers()) return withFallback(std::make_shared<SecretServiceStore>(), fallbackFile());
  auto file = std::make_shared<FileSecretStore>(fallbackFile());
  file->setLog([](const QString& text) { write(text); });
  file->setNotice([path = file->path()] {
    write(QStringLiteral("Trousseau : aucun service de secrets ne répond ; les secrets sont gardés dans « %1 », "
                         "que toi seul peux lire")
              .arg(path));
  });
  return file;
}

void useStore(std::shared_ptr<SecretStore> store) {
  waitUntilIdle();
  std::lock_guard guard(cache().lock);
  cache().store = std::move(store);
  cache().values.clear();
  cache().lostTold = false;
}

}  // namespace Keychain
