#pragma once

#include "core/team/team_key.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QUrl>

#include <optional>

// Invitation codes, the keys a code gives, the invitation packet that carries the team key, and the links that
// carry an invitation or a server connection. Pure functions: any thread.
namespace TeamInvitation {

// Digits, then the capitals without I, L, O and U.
inline constexpr const char* alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
inline constexpr const char* scheme = "vantel-studio";
bool acceptedScheme(const QString& s);  // "vantel" or "vantel-studio"
inline constexpr int rounds = 600000;

struct Keys {
  QString lookup;   // 64 lower-case hexadecimal digits: what the directory finds the invitation by
  QByteArray wrap;  // 32 bytes: seals and opens the packet; never leaves this computer
};

struct Parsed {
  std::optional<QUrl> server;
  std::optional<QUrl> fallback;
  std::optional<QString> pin;
  QString code;  // normalised: 8, 12 or 16 characters, no hyphens
  friend bool operator==(const Parsed&, const Parsed&) = default;
};

struct Made {
  QString code;  // grouped by four with "-"
  QString lookup;
  QString packet;           // base64 of the sealed team key (80 characters), with the administrators when given
  QByteArray rescuePublic;  // the public key of the pair the code gives (rescueSecret)
};

// What an invitation's packet gives: the team key, and the administrators of the inviter's list when it carries
// them (none in a packet of a build before them).
struct Opened {
  TeamKey key;
  std::optional<QMap<QString, QByteArray>> admins;
  qint64 generation = 0;  // of the key, given with the administrators
};

struct Connection {
  QUrl server;
  std::optional<QString> pin;
  QString installCode;
};

// A new code of `length` characters (a multiple of four) in groups of four joined by "-".
QString newCode(int length);
// Upper case; O → 0, I and L → 1; every other character outside the alphabet dropped; 8, 12 or 16 characters or
// nothing.
std::optional<QString> normalize(const QString& text);
// PBKDF2-HMAC-SHA256 of the normalised code: costly (600,000 rounds), run it off the main thread. Nothing for a
// code that does not normalise; throws VantelError when the derivation itself fails.
std::optional<Keys> keys(const QString& code);
// The pair of keys a rescue code gives the computer that joins with it, apart from the keys of the invitation: its
// public key stands in the administrators' lists for whoever holds the sheet. Empty when the derivation fails.
QByteArray rescueSecret(const Keys& keys);
// Throws TeamError::badPacket, or VantelError when the derivation fails. `admins` (id → public key) sealed with
// the key: the one channel neither the directory nor a removed computer can write; empty: the key alone. A long
// (rescue) code's list gives its "secours" entry the public key of the code's own pair.
Made make(const TeamKey& key, bool longCode, const QMap<QString, QByteArray>& admins = {}, qint64 generation = 0);
// Throws TeamError::badInvitation for a wrong code or packet, VantelError when the derivation fails.
Opened read(const QString& packet, const QString& code);
TeamKey open(const QString& packet, const QString& code);

std::optional<QString> validPin(const std::optional<QString>& text);
// A pin as people compare it aloud: groups of four digits, "3f2a 9c01 …".
QString pinText(const QString& pin);
QString link(const QUrl& server, const std::optional<QUrl>& fallback, const std::optional<QString>& pin,
             const QString& code);
std::optional<QString> bridgeLink(const QUrl& page, const QString& appLink);
std::optional<QString> appLink(const QString& bridge);
std::optional<Parsed> parse(const QString& text);
std::optional<Connection> parseConnection(const QString& text);

}  // namespace TeamInvitation
