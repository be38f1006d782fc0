#include "app/model/team_secrets.h"

#include "app/state/error_log.h"
#include "platform/keychain.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The other computers' codes as the keychain holds them; the French reason when the text is not such an object.
std::optional<QMap<QString, QString>> decodePeers(const QString& text, QString& why) {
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

TeamSecrets::TeamSecrets(AppSettings& migrating, QObject* parent) : QObject(parent) {
  pairingCode_ = Keychain::get(pairingService()).value_or(QString());
  if (const std::optional<QString> stored = Keychain::get(peerService())) {
    QString why;
    if (const auto codes = decodePeers(*stored, why))
      peerCodes_ = *codes;
    else
      ErrorLog::append(QStringLiteral("Codes des autres ordinateurs illisibles dans le Trousseau : ") + why);
  }
  if (migrating.pairingCode.isEmpty() && migrating.peerCodes.isEmpty()) return;
  // A code the keychain already holds wins over the one of the settings.
  if (pairingCode_.isEmpty()) setPairingCode(migrating.pairingCode);
  QMap<QString, QString> merged = peerCodes_;
  for (auto it = migrating.peerCodes.cbegin(); it != migrating.peerCodes.cend(); ++it)
    if (!merged.contains(it.key())) merged.insert(it.key(), it.value());
  setPeerCodes(merged);
  Keychain::set(pairingService(), pairingCode_);
  writePeerCodes();
  migrating.pairingCode.clear();
  migrating.peerCodes.clear();
}

void TeamSecrets::setPairingCode(const QString& code) {
  if (code == pairingCode_) return;
  pairingCode_ = code;
  Keychain::set(pairingService(), code);
  emit pairingCodeChanged();
}

void TeamSecrets::setPeerCodes(const QMap<QString, QString>& codes) {
  if (codes == peerCodes_) return;
  peerCodes_ = codes;
  writePeerCodes();
  emit peerCodesChanged();
}

void TeamSecrets::writePeerCodes() {
  QJsonObject o;
  for (auto it = peerCodes_.cbegin(); it != peerCodes_.cend(); ++it) o.insert(it.key(), it.value());
  Keychain::set(peerService(), QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}
