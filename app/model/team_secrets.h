#pragma once

#include "app/state/app_settings.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

// The pairing codes of the linking between computers: this computer's own code (the password others use to
// mount its shares) and the codes of the others, by host. Both live in the keychain, never in the settings: made
// with the settings record, it moves the codes older versions kept there into the keychain once. Main thread
// only; every change is written to the keychain at once.
//
// Making it never waits on the keychain. When the run has read both items already, the codes are there at once
// and the record's codes are emptied (the caller stores the record back). Otherwise they are read on the
// keychain's thread and come with their change signals; until then the record keeps its codes, and
// settingsCodesMoved() says when the caller may empty them.
class TeamSecrets : public QObject {
  Q_OBJECT

 public:
  // The two keychain services: the identifier + ".equipe", and that name + ".mac".
  static QString pairingService();
  static QString peerService();

  explicit TeamSecrets(AppSettings& migrating, QObject* parent = nullptr);

  // Whether the keychain's codes are in; before, the getters give only what was set in this run.
  bool loaded() const { return loaded_; }
  const QString& pairingCode() const { return pairingCode_; }
  // A different value is written to the keychain; an empty one removes the item.
  void setPairingCode(const QString& code);
  const QMap<QString, QString>& peerCodes() const { return peerCodes_; }
  // A different map is written whole, as a JSON object of host to code ("{}" when empty). Before the keychain's
  // codes are in, what changed from the map shown is kept and laid on them once they come.
  void setPeerCodes(const QMap<QString, QString>& codes);
  // One computer's code set, or removed when none. Before the keychain's codes are in, the change is laid on them
  // once they come, even for a code the map shown does not hold yet.
  void setPeerCode(const QString& host, const std::optional<QString>& code);

 signals:
  void pairingCodeChanged();
  void peerCodesChanged();
  // The settings' codes are in the keychain, after a read that came later than the store was made.
  void settingsCodesMoved();

 private:
  void ask();
  void load();
  void writePeerCodes();

  QString pairingCode_;
  QMap<QString, QString> peerCodes_;
  bool loaded_ = false;
  // Asked before the keychain's codes came: host → code, none for a removal.
  QMap<QString, std::optional<QString>> peerEdits_;
  // The settings' codes still to move.
  QString movingCode_;
  QMap<QString, QString> movingPeers_;
};
