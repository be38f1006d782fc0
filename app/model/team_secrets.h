#pragma once

#include "app/state/app_settings.h"

#include <QMap>
#include <QObject>
#include <QString>

// The pairing codes of the linking between computers: this computer's own code (the password others use to
// mount its shares) and the codes of the others, by host. Both live in the keychain, never in the settings: made
// with the settings record, it moves the codes older versions kept there into the keychain once and empties
// those fields of the record (the caller stores the record back). Main thread only; every change is written to
// the keychain at once.
class TeamSecrets : public QObject {
  Q_OBJECT

 public:
  // The two keychain services: the identifier + ".equipe", and that name + ".mac".
  static QString pairingService();
  static QString peerService();

  explicit TeamSecrets(AppSettings& migrating, QObject* parent = nullptr);

  const QString& pairingCode() const { return pairingCode_; }
  // A different value is written to the keychain; an empty one removes the item.
  void setPairingCode(const QString& code);
  const QMap<QString, QString>& peerCodes() const { return peerCodes_; }
  // A different map is written whole, as a JSON object of host to code ("{}" when empty).
  void setPeerCodes(const QMap<QString, QString>& codes);

 signals:
  void pairingCodeChanged();
  void peerCodesChanged();

 private:
  void writePeerCodes();

  QString pairingCode_;
  QMap<QString, QString> peerCodes_;
};
