/*
 * Keeps secrets in a hash behind one mutex and counts the calls to read, remove and add, whether
 * or not they find or store anything, while put() fills the hash uncounted.
 */
#include "platform/memory_secret_store.h"

std::optional<QByteArray> MemorySecretStore::read(const QString& service) {
  // The hook is copied under the lock but run without it: the mutex is not recursive, so a hook
  // that calls put() or remove() on this store would otherwise deadlock. Its changes show in the
  // value returned.
  std::function<void(const QString&)> hook;
  {
    std::lock_guard guard(lock_);
    ++reads_;
    hook = onRead_;
  }
  if (hook) hook(service);
  std::lock_guard guard(lock_);
  const auto it = items_.constFind(service);
  return it == items_.cend() ? std::nullopt : std::optional<QByteArray>(*it);
}

void MemorySecretStore::remove(const QString& service) {
  std::lock_guard guard(lock_);
  ++removes_;
  items_.remove(service);
}

int MemorySecretStore::add(const QString& service, const QByteArray& value) {
  std::lock_guard guard(lock_);
  ++adds_;
  // A set status also leaves an earlier value of the service untouched.
  if (addStatus_ != 0) return addStatus_;
  items_.insert(service, value);
  return 0;
}

QHash<QString, QByteArray> MemorySecretStore::items() const {
  std::lock_guard guard(lock_);
  return items_;
}

void MemorySecretStore::put(const QString& service, const QByteArray& value) {
  std::lock_guard guard(lock_);
  items_.insert(service, value);
}

int MemorySecretStore::reads() const {
  std::lock_guard guard(lock_);
  return reads_;
}

int MemorySecretStore::adds() const {
  std::lock_guard guard(lock_);
  return adds_;
}

int MemorySecretStore::removes() const {
  std::lock_guard guard(lock_);
  return removes_;
}

void MemorySecretStore::failAddsWith(int status) {
  std::lock_guard guard(lock_);
  addStatus_ = status;
}

void MemorySecretStore::onRead(std::function<void(const QString&)> hook) {
  std::lock_guard guard(lock_);
  onRead_ = std::move(hook);
}
