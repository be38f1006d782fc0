#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// What each computer of a crew announces on the local network under the DNS-SD type serviceType: its role, its
// host name, the names of the shares it offers and the event it runs as central. The TXT record is built and read
// here byte for byte, so every computer speaks the same record.
//
// Keys: "role" ("central" or "poste"), "host", "shares", "event", and "machine" (the computer's tag, see
// machineTag; records without it come from older versions). A TXT string holds at most 255 bytes, so the
// share list (names joined by "|", a "|" or "\" inside a name written "\|" and "\\") goes on over "shares1",
// "shares2"… when it is longer; a host or event text too long for one string is cut at a character boundary.
struct Announcement {
  static constexpr const char* serviceType = "_vantelstudio._tcp";
  static constexpr int maxString = 255;

  QString role;
  QString host;
  QStringList shares;
  QString event;

  bool operator==(const Announcement&) const = default;

  // The record in DNS-SD wire form: each string preceded by its length byte.
  QByteArray toTxt() const;
  // None when the record has no "host"; a missing role reads "poste", missing shares or event read empty.
  static std::optional<Announcement> fromTxt(const QByteArray& txt);

  // The share list as one text, and back (empty pieces dropped, so "A||B" gives A and B).
  static QString joinShares(const QStringList& names);
  static QStringList splitShares(const QString& joined);

  // What a computer announces of its machine identity: a digest of it, so that the identity itself stays off the
  // network, while the station files that carry the identity can be matched with the computer that announced it.
  static QString machineTag(const QString& machineId);
  // The record with the "machine" key added (an empty tag adds nothing), and the tag a record carries (empty when
  // none: a record of an older version).
  static QByteArray withMachine(QByteArray txt, const QString& tag);
  static QString machineOf(const QByteArray& txt);
  // A central computer announces the public key its backup receipts are signed with (base64): a station takes it
  // from the central whose code it was given, with the link, not from a file any linked computer can write.
  static QByteArray withReceiptKey(QByteArray txt, const QString& key);
  static QString receiptKeyOf(const QByteArray& txt);
};
