#pragma once

#include "platform/secret_store.h"

// The user's keyring through the Secret Service (GNOME Keyring, KWallet…), by way of qtkeychain. An item is found
// by its service name alone, which is also its key. Each call waits for its answer in a local event loop, as
// qtkeychain needs one: make the calls on one long-lived thread that does nothing else.
class SecretServiceStore : public SecretStore {
 public:
  // Whether a Secret Service runs on the session bus or can be started there.
  static bool answers();

  std::optional<QByteArray> read(const QString& service) override;
  void remove(const QString& service) override;
  // The status is qtkeychain's error code.
  int add(const QString& service, const QByteArray& value) override;
};
