/*
 * Keeps the pairing code and the other computers' codes in two keychain items, with a copy in
 * memory. The items may not be cached at the start: until they are, changes to the other
 * computers' codes are noted in peerEdits_, and load() lays them on the stored map, then brings in
 * the codes still held by the settings. Once loaded, a change to one computer's code rewrites the
 * whole item.
 */
#include "app/model/team_secrets.h"

#include "app/state/error_log.h"
#include "platform/async.h"
#include "platform/keychain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace {

// The other computers' codes as the keychain holds them; the French reason when the text is not such an object.
std::optional<QMap<QString, QString>> decodePeers(const QString& text, QString& why) {
  // All or nothing: {"A":"1","B":2} gives no codes at all rather than A alone, and why names B.
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
  if (error.error != QJsonParseError::NoError) {
    why = error.errorString();
    return std::nullopt;
  }
  if (!document.isObject()) {
    why = QStringLiteral("ce n'est pas un objet JSON");
    return std::nullopt;
  }
  QMap<QString, QString> codes;
  const QJsonObject o = document.object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    if (!it.value().isString()) {
      why = QStringLiteral("le code de « %1 » n'est pas un texte").arg(it.key());
      return std::nullopt;
    }
    codes.insert(it.key(), it.value().toString());
  }
  return codes;
}

}  // namespace

QString TeamSecrets::pairingService() { return Keychain::identifier() + QStringLiteral(".equipe"); }

QString TeamSecrets::peerService() { return pairingService() + QStringLiteral(".mac"); }

TeamSecrets::TeamSecrets(AppSettings& migrating, QObject* parent)
    : QObject(parent), movingCode_(migrating.pairingCode), movingPeers_(migrating.peerCodes) {
  if (Keychain::known(pairingService()) && Keychain::known(peerService())) {
    load();
    // Nobody can be connected to settingsCodesMoved() before the constructor returns, so the
    // settings' fields are cleared directly here.
    migrating.pairingCode.clear();
    migrating.peerCodes.clear();
    return;
  }
  ask();
}

void TeamSecrets::ask() {
  // The object may be gone before the keychain answers. The pointer is tested only in the posted
  // call, not on the keychain's thread.
  QPointer<TeamSecrets> self(this);
  Keychain::warmUp({pairingService(), peerService()}, [self] {
    Async::post(nullptr, [self] {
      if (self) self->load();
    });  // from the keychain's thread
  });
}

// The keychain's codes, with what was asked meanwhile laid on them. Both items are in the cache by now: read
// here, they never wait on the keychain.
void TeamSecrets::load() {
  if (loaded_) return;
  if (!Keychain::known(pairingService()) || !Keychain::known(peerService())) return ask();  // the store changed
  loaded_ = true;
  // What was shown until now, so that the change signals go out only for a real difference.
  const QString shownCode = pairingCode_;
  const QMap<QString, QString> shownPeers = peerCodes_;
  pairingCode_ = Keychain::get(pairingService()).value_or(QString());
  QMap<QString, QString> stored;
  if (const std::optional<QString> text = Keychain::get(peerService())) {
    QString why;
    if (const auto codes = decodePeers(*text, why))
      stored = *codes;
    else
      ErrorLog::append(QStringLiteral("Codes des autres ordinateurs illisibles dans le Trousseau : ") + why);
  }
  // With A=1 and B=2 stored, and edits that remove B and set C=3, the result is A=1 and C=3. The
  // stored map is kept apart to tell below whether anything needs writing.
  QMap<QString, QString> codes = stored;
  for (auto it = peerEdits_.cbegin(); it != peerEdits_.cend(); ++it)
    if (it.value())
      codes.insert(it.key(), *it.value());
    else
      codes.remove(it.key());
  peerEdits_.clear();
  const bool moving = !movingCode_.isEmpty() || !movingPeers_.isEmpty();
  if (moving) {
    // A code the keychain already holds wins over the one of the settings.
    if (pairingCode_.isEmpty()) pairingCode_ = movingCode_;
    for (auto it = movingPeers_.cbegin(); it != movingPeers_.cend(); ++it)
      if (!codes.contains(it.key())) codes.insert(it.key(), it.value());
    Keychain::set(pairingService(), pairingCode_);
    movingCode_.clear();
    movingPeers_.clear();
  }
  // Set before the write, since writePeerCodes() serialises the member.
  peerCodes_ = codes;
  if (moving || codes != stored) writePeerCodes();
  if (pairingCode_ != shownCode) emit pairingCodeChanged();
  if (peerCodes_ != shownPeers) emit peerCodesChanged();
  // Sent last, when both items have been handed to the keychain, so that a listener can let go of
  // the settings' copies.
  if (moving) emit settingsCodesMoved();
}

void TeamSecrets::setPairingCode(const QString& code) {
  if (code == pairingCode_) return;
  pairingCode_ = code;
  Keychain::set(pairingService(), code);
  emit pairingCodeChanged();
}

void TeamSecrets::setPeerCodes(const QMap<QString, QString>& codes) {
  if (codes == peerCodes_) return;
  if (!loaded_) {
    // Written whole now, the map would drop the codes the keychain holds and has not given yet.
    for (auto it = peerCodes_.cbegin(); it != peerCodes_.cend(); ++it)
      if (!codes.contains(it.key())) peerEdits_.insert(it.key(), std::nullopt);
    // From A=1 to B=2, the edits are A removed and B=2. The contains() test is needed because
    // value() gives an empty string for an unknown host: a new host with an empty code would look
    // unchanged.
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
      if (peerCodes_.value(it.key()) != it.value() || !peerCodes_.contains(it.key()))
        peerEdits_.insert(it.key(), it.value());
  }
  peerCodes_ = codes;
  if (loaded_) writePeerCodes();
  emit peerCodesChanged();
}

void TeamSecrets::setPeerCode(const QString& host, const std::optional<QString>& code) {
  // Noted before the equality test below: removing a host not shown yet changes nothing in memory,
  // but the keychain may hold it, and load() must still apply the removal.
  if (!loaded_) peerEdits_.insert(host, code);
  QMap<QString, QString> codes = peerCodes_;
  if (code)
    codes.insert(host, *code);
  else
    codes.remove(host);
  if (codes == peerCodes_) return;
  peerCodes_ = codes;
  if (loaded_) writePeerCodes();
  emit peerCodesChanged();
}

// Replaces the whole item with the map in memory, so it must run only once loaded_ is set;
// earlier, it would drop the stored codes not read yet.
void TeamSecrets::writePeerCodes() {
  QJsonObject o;
  for (auto it = peerCodes_.cbegin(); it != peerCodes_.cend(); ++it) o.insert(it.key(), it.value());
  Keychain::set(peerService(), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}
