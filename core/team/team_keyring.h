#pragma once

#include "core/team/team_key.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

// The team keys a computer holds and its own pair of keys. The team key changes when a computer is removed: the new
// one is sealed to each remaining member's public key, so that the removed computer (which knows the old key) and
// the directory (which relays everything) cannot read it. Earlier keys are kept: a member on a build before this
// change still seals with the key it has, and its packets are read as long as it is on the team's list.
struct TeamKeyring {
  TeamKey current;
  qint64 generation = 0;           // of `current`: 0 for the key the team was made with
  QMap<qint64, TeamKey> previous;  // the keys `current` replaced, by generation
  QByteArray secret;               // this computer's X25519 private key, 32 bytes; empty: none yet
  // The team's administrators as this computer learnt them where the directory cannot write (its invitation, its
  // own team, a change of key one of them sealed): id → public key. Only they change the key. None: a computer
  // joined by an invitation without them, on the rules before (any member of the list).
  std::optional<QMap<QString, QByteArray>> admins = std::nullopt;
  // On a computer joined by the rescue sheet: the secret its code gives, whose public key is the lists' "secours".
  QByteArray rescueSecret{};

  // The form the keychain keeps next to the current key:
  // {"administrateurs":{"ID":"…"},"anciennes":{"0":"…"},"generation":1,"secours":"…","secrete":"…"}.
  QByteArray extraJson() const;
  // Nothing for a text that is not that form; `current` is the key kept on its own.
  static std::optional<TeamKeyring> fromExtra(const TeamKey& current, const QByteArray& json);
};

// A team key sealed to one member by another (X25519 of an ephemeral key and of the issuer's key with the
// recipient's, HKDF-SHA256, AES-256-GCM). Only the recipient's secret opens it, and only together with the issuer's
// public key: a box the removed computer made in the issuer's name does not open.
namespace TeamSeal {

inline constexpr int keyBytes = 32;

QByteArray newSecret();
// A list of administrators as the keychain, an invitation and a change of key carry it: {"ID":"base64 key"}.
// Nothing for another form or a key that is not 32 bytes.
QJsonObject adminsJson(const QMap<QString, QByteArray>& admins);
std::optional<QMap<QString, QByteArray>> adminsFrom(const QJsonValue& value);
// Empty for a secret that is not 32 bytes.
QByteArray publicOf(const QByteArray& secret);
// Throws TeamError::badPacket.
QByteArray seal(const TeamKey& key, const QByteArray& issuerSecret, const QByteArray& recipientPublic,
                const QByteArray& associated);
// Nothing when the box does not open with these keys and this associated data.
std::optional<TeamKey> open(const QByteArray& box, const QByteArray& recipientSecret, const QByteArray& issuerPublic,
                            const QByteArray& associated);

}  // namespace TeamSeal
