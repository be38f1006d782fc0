#pragma once

#include "platform/secret_store.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The one way to the application's secrets. Every value read or written is kept in a cache for the rest of the
// run, so each item is read from the store at most once; writes go to the cache at once and to the store on the
// keychain's own thread, in the order they were asked. Safe from any thread; nothing here throws.
namespace Keychain {

// The application's reverse-DNS identifier, to which each user of the keychain adds its suffix. This platform
// has no application bundle to give one, so it is the built-in identifier.
QString identifier();
// The status page's access key: one fixed name that does not follow the identifier.
QString pageService();

// How long a first read waits for the keychain's thread: a store's call ends within its own deadline, and this
// gives it a little more. Past it the read answers absent, and nothing is kept of it.
inline constexpr int readLimitMs = 6'000;

// The value of the service: from the cache, else read from the store once (an absent answer is kept too). An
// item that is not UTF-8 text reads as absent. Waits for the keychain's thread on a first read, readLimitMs at most.
std::optional<QString> get(const QString& service);
// Whether get() answers the service from the cache, without a read of the store.
bool known(const QString& service);
// Replaces the item with the trimmed text, or removes it when the text is absent or blank. Returns at once; a
// failed write is logged ("Trousseau : « <service> » non enregistré (erreur <status>)"), the cache keeps the
// value for the rest of the run, and the user is told lostText() once per run.
void set(const QString& service, const std::optional<QString>& value);
std::optional<QString> pageKey();
// What the user is told when no store kept a secret: it lasts until the application quits.
QString lostText();

// Reads each service not cached yet, in order, on the keychain's thread; returns at once. `done` is called on
// that thread once the list is read.
void warmUp(const QStringList& services, std::function<void()> done = {});

// Returns once every read and write asked so far has reached the store: true then, false when `limitMs` passed
// first (a negative limit waits as long as it takes).
bool waitUntilIdle(int limitMs = -1);

// Where failures and notices go: the application's error log (warnings of the process until it is set); and what
// the user must see on the screen, once: where the secrets are kept when the keyring would not keep them (logged
// instead while that is not set). Both are called on the keychain's thread.
void setLog(std::function<void(const QString&)> log, std::function<void(const QString&)> tell = {});

// The store of this user: the Secret Service when one answers, else the owner-only file fallbackFile(), with one
// log line the first time a secret is kept there. Chosen on the first call to the store.
std::shared_ptr<SecretStore> systemStore();
QString fallbackFile();

// `keyring` with the owner-only file `file` behind it: a write the keyring refuses, or does not answer in time,
// goes to the file (the error is logged, and the user is told once where the secrets are); a secret found in the
// file comes before the keyring's, which can only be older; a write the keyring takes removes the file's copy.
std::shared_ptr<SecretStore> withFallback(std::shared_ptr<SecretStore> keyring, const QString& file);

// Waits until idle, then makes `store` the store and forgets every cached value. For tests; the store is
// otherwise systemStore(), chosen on first use.
void useStore(std::shared_ptr<SecretStore> store);

}  // namespace Keychain
