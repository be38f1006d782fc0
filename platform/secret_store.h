#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Where the keychain's items live: one secret per service name. Calls may block (a keyring over D-Bus, a file);
// the keychain makes them on its own thread, one at a time.
class SecretStore {
 public:
  virtual ~SecretStore();

  // The item's bytes; none when there is no item or it cannot be read.
  virtual std::optional<QByteArray> read(const QString& service) = 0;
  // Removes the item; a failure is not reported.
  virtual void remove(const QString& service) = 0;
  // Adds the item or replaces its value: 0 when done, else the store's status code (the old value then stays).
  virtual int add(const QString& service, const QByteArray& value) = 0;

  // The status of a call that got no answer in time.
  static constexpr int noAnswer = -1;
  // True once the store stopped answering: its calls then fail at once.
  virtual bool silent() const { return false; }
};
