/*
 * Turns an Announcement into the bytes of a TXT record and back. On the way out toTxt sends its
 * fields through append, which puts the length byte in front, and spreads the escaped share list
 * over numbered keys. On the way in entriesOf takes the record apart into a key map, from which
 * fromTxt glues the share pieces together before it decodes and splits them. The machine tag and
 * the receipt key are appended to a finished record and have their own readers, so fromTxt passes
 * over them.
 */
#include "core/linking/announcement.h"

#include <QCryptographicHash>
#include <QMap>

namespace {

// Lower case matters here: entriesOf lowers the keys it reads, and the lookups compare exactly.
const QByteArray kRole = "role";
const QByteArray kHost = "host";
const QByteArray kShares = "shares";
const QByteArray kEvent = "event";
const QByteArray kMachine = "machine";
const QByteArray kReceiptKey = "cle";

// Bytes of the form 10xxxxxx continue a UTF-8 character, so a cut must not fall in front of one.
bool continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// The longest prefix of at most `room` bytes that does not cut a UTF-8 character.
qsizetype fitting(const QByteArray& bytes, qsizetype from, qsizetype room) {
  // With "é" (C3 A9) and room for one byte, the end steps back from 1 to 0 and nothing is taken.
  // The end of the text needs no such test.
  qsizetype end = std::min(bytes.size(), from + room);
  while (end > from && end < bytes.size() && continuation(bytes.at(end))) --end;
  return end - from;
}

// Key, '=' and value together must fit in 255 bytes, because one byte holds their length; callers
// cut the value first.
void append(QByteArray& txt, const QByteArray& key, const QByteArray& value) {
  QByteArray entry = key + '=' + value;
  txt.append(char(entry.size()));
  txt.append(entry);
}

void appendCut(QByteArray& txt, const QByteArray& key, const QString& value) {
  const QByteArray bytes = value.toUtf8();
  append(txt, key, bytes.left(fitting(bytes, 0, Announcement::maxString - key.size() - 1)));
}

QByteArray sharesKey(int piece) { return piece == 0 ? kShares : kShares + QByteArray::number(piece); }

}  // namespace

QString Announcement::joinShares(const QStringList& names) {
  QStringList escaped;
  for (QString name : names) {
    // Backslashes go first: done second, this would double the ones added in front of the bars.
    name.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    name.replace(QLatin1Char('|'), QLatin1String("\\|"));
    escaped << name;
  }
  return escaped.join(QLatin1Char('|'));
}

QStringList Announcement::splitShares(const QString& joined) {
  QStringList names;
  QString name;
  for (qsizetype i = 0; i < joined.size(); ++i) {
    const QChar c = joined.at(i);
    // The character after a backslash is taken as it stands, so an escaped bar does not split. A
    // lone backslash at the very end is kept as itself.
    if (c == QLatin1Char('\\') && i + 1 < joined.size()) {
      name.append(joined.at(++i));
    } else if (c == QLatin1Char('|')) {
      if (!name.isEmpty()) names << name;
      name.clear();
    } else {
      name.append(c);
    }
  }
  if (!name.isEmpty()) names << name;
  return names;
}

QByteArray Announcement::toTxt() const {
  QByteArray txt;
  appendCut(txt, kRole, role);
  appendCut(txt, kHost, host);
  // The pieces are joined as bytes before they are decoded, so a cut may fall anywhere between characters.
  const QByteArray shared = joinShares(shares).toUtf8();
  qsizetype at = 0;
  int piece = 0;
  // The body runs once even for an empty list, which writes "shares=". The room shrinks as the key
  // grows: 248 bytes after "shares=", 247 after "shares1=".
  do {
    const QByteArray key = sharesKey(piece++);
    const qsizetype n = fitting(shared, at, maxString - key.size() - 1);
    append(txt, key, shared.mid(at, n));
    at += n;
  } while (at < shared.size());
  appendCut(txt, kEvent, event);
  return txt;
}

namespace {

// The record's entries by key in lower case, the first occurrence of a key counting, as DNS-SD asks; none for a
// broken record.
std::optional<QMap<QByteArray, QByteArray>> entriesOf(const QByteArray& txt) {
  QMap<QByteArray, QByteArray> entries;
  for (qsizetype at = 0; at < txt.size();) {
    // Read as unsigned, since a length above 127 would come out negative where char is signed.
    const int n = static_cast<unsigned char>(txt.at(at));
    if (at + 1 + n > txt.size()) return std::nullopt;
    const QByteArray entry = txt.mid(at + 1, n);
    at += 1 + n;
    if (entry.isEmpty()) continue;
    const qsizetype eq = entry.indexOf('=');
    const QByteArray key = (eq < 0 ? entry : entry.left(eq)).toLower();
    // A key without '=' is still present, with an empty value.
    if (!entries.contains(key)) entries.insert(key, eq < 0 ? QByteArray() : entry.mid(eq + 1));
  }
  return entries;
}

}  // namespace

std::optional<Announcement> Announcement::fromTxt(const QByteArray& txt) {
  const std::optional<QMap<QByteArray, QByteArray>> read = entriesOf(txt);
  if (!read) return std::nullopt;  // a broken record is no announcement
  const QMap<QByteArray, QByteArray>& entries = *read;
  // Only the key's presence counts: "host=" with nothing after it is accepted.
  if (!entries.contains(kHost)) return std::nullopt;
  Announcement a;
  a.role = entries.contains(kRole) ? QString::fromUtf8(entries.value(kRole)) : QStringLiteral("poste");
  a.host = QString::fromUtf8(entries.value(kHost));
  QByteArray shared;
  // Stops at the first number missing, so "shares2" without "shares1" is left out.
  for (int piece = 0; entries.contains(sharesKey(piece)); ++piece) shared += entries.value(sharesKey(piece));
  a.shares = splitShares(QString::fromUtf8(shared));
  a.event = QString::fromUtf8(entries.value(kEvent));
  return a;
}

QByteArray Announcement::withMachine(QByteArray txt, const QString& tag) {
  // Goes at the end, and the first occurrence of a key counts: a record that already has a tag
  // keeps reading the old one.
  if (!tag.isEmpty()) appendCut(txt, kMachine, tag);
  return txt;
}

QString Announcement::machineOf(const QByteArray& txt) {
  const std::optional<QMap<QByteArray, QByteArray>> entries = entriesOf(txt);
  return entries ? QString::fromUtf8(entries->value(kMachine)) : QString();
}

// Base64 takes one byte a character, so the size test leaves appendCut nothing to cut: up to 251
// characters fit after "cle=".
QByteArray Announcement::withReceiptKey(QByteArray txt, const QString& key) {
  // A key is plain base64: a longer text is none, never a cut one.
  if (!key.isEmpty() && key.size() + kReceiptKey.size() + 1 <= maxString) appendCut(txt, kReceiptKey, key);
  return txt;
}

QString Announcement::receiptKeyOf(const QByteArray& txt) {
  const std::optional<QMap<QByteArray, QByteArray>> entries = entriesOf(txt);
  return entries ? QString::fromUtf8(entries->value(kReceiptKey)) : QString();
}

QString Announcement::machineTag(const QString& machineId) {
  if (machineId.isEmpty()) return {};
  // Salted with the application's own words: the same identity gives another digest in any other program.
  const QByteArray digest =
      QCryptographicHash::hash("vantel-studio machine\n" + machineId.toUtf8(), QCryptographicHash::Sha256);
  // Half of the 32-byte digest, written as 32 hexadecimal characters.
  return QString::fromLatin1(digest.left(16).toHex());
}
