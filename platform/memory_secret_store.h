#pragma once

#include "platform/secret_store.h"

#include <QHash>

#include <functional>
#include <mutex>

// Items held in memory, with a count of every call, for the tests of what uses the keychain.
class MemorySecretStore : public SecretStore {
 public:
  std::optional<QByteArray> read(const QString& service) override;
  void remove(const QString& service) override;
  int add(const QString& service, const QByteArray& value) override;

  // The items as they are now.
  QHash<QString, QByteArray> items() const;
  void put(const QString& service, const QByteArray& value);

  int reads() const;
  int adds() const;
  int removes() const;

  // Every add answers this status instead of storing (0: adds work).
  void failAddsWith(int status);
  // Runs inside each read, before it answers, with the service read.
  void onRead(std::function<void(const QString&)> hook);

 private:
  mutable std::mutex lock_;
  QHash<QString, QByteArray> items_;
  int reads_ = 0;
  int adds_ = 0;
  int removes_ = 0;
  int addStatus_ = 0;
  std::function<void(const QString&)> onRead_;
};
