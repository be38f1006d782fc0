#pragma once

#include "platform/secret_store.h"

#include <atomic>

// The user's keyring through the Secret Service (GNOME Keyring, KWallet…), by way of qtkeychain. An item is found
// by its service name alone, which is also its key. Each call waits for its answer in a local event loop, as
// qtkeychain needs one: make the calls on one long-lived thread that does nothing else.
//
// A call waits `deadlineMs` at most: a keyring that prompts (no default keyring yet, a locked one) or a daemon that
// died halfway never answers. After one call went unanswered the service counts as silent for the rest of the
// run: qtkeychain runs its calls one after the other, every later one would wait behind it.
class SecretServiceStore : public SecretStore {
 public:
  static constexpr int deadlineMs = 5'000;

  explicit SecretServiceStore(int deadline = deadlineMs) : deadline_(deadline) {}

  // Whether a Secret Service runs on the session bus or can be started there.
  static bool answers();

  std::optional<QByteArray> read(const QString& service) override;
  void remove(const QString& service) override;
  // The status is qtkeychain's error code, or noAnswer.
  int add(const QString& service, const QByteArray& value) override;
  bool silent() const override { return silent_; }

 private:
  int deadline_;
  std::atomic<bool> silent_ = false;
};
