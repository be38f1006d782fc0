/*
 * Turns a computer's keys into a JSON record and back, and passes a team key from one computer to
 * another. Sealing joins two X25519 secrets, one from a fresh ephemeral key and one from the
 * issuer's key, and derives from them a TeamKey that wraps the real one. Opening rebuilds the same
 * two secrets from the recipient's side, so both functions must join the secrets and the public
 * keys in the same order. The helpers report failure as null, empty or nothing; sealing turns that
 * into an exception, opening into an absent result.
 */
#include "core/team/team_keyring.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyContextFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextFree>;

const unsigned char* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

Pkey privateKey(const QByteArray& secret) {
  // A wrong length gives a null key, which `shared` and `publicOf` both turn into an empty result.
  if (secret.size() != TeamSeal::keyBytes) return nullptr;
  return Pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(secret), size_t(secret.size())));
}

Pkey publicKey(const QByteArray& raw) {
  if (raw.size() != TeamSeal::keyBytes) return nullptr;
  return Pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(raw), size_t(raw.size())));
}

// Empty when either key is missing or the exchange fails (a low-order public key gives all zeros: refused).
QByteArray shared(const QByteArray& secret, const QByteArray& otherPublic) {
  const Pkey mine = privateKey(secret), theirs = publicKey(otherPublic);
  if (!mine || !theirs) return {};
  PkeyContext c(EVP_PKEY_CTX_new(mine.get(), nullptr));
  size_t length = 32;
  QByteArray out(32, '\0');
  if (!c || EVP_PKEY_derive_init(c.get()) != 1 || EVP_PKEY_derive_set_peer(c.get(), theirs.get()) != 1 ||
      EVP_PKEY_derive(c.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 || length != 32)
    return {};
  if (out == QByteArray(32, '\0')) return {};
  return out;
}

// HKDF-SHA256 over the joined secrets. `info` holds the three public keys, so a wrapping key is
// good for that ephemeral key, recipient and issuer only.
std::optional<TeamKey> wrapKey(const QByteArray& material, const QByteArray& info) {
  PkeyContext c(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  QByteArray out(32, '\0');
  size_t length = 32;
  // Part of the box format: with another salt, boxes already sealed no longer open.
  static const QByteArray salt = QByteArrayLiteral("vantel-equipe-cle-scellee");
  if (!c || EVP_PKEY_derive_init(c.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(c.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_salt(c.get(), bytes(salt), int(salt.size())) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_key(c.get(), bytes(material), int(material.size())) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(c.get(), bytes(info), int(info.size())) != 1 ||
      EVP_PKEY_derive(c.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 || length != 32)
    return std::nullopt;
  return TeamKey::fromData(out);
}

}  // namespace

// `current` is left out, which is why fromExtra takes it as an argument. Empty secrets are
// omitted, but an administrators' list that is present and empty is still written, so that it
// reads back as an empty list and not as an absent one.
QByteArray TeamKeyring::extraJson() const {
  QJsonObject older;
  for (auto it = previous.cbegin(); it != previous.cend(); ++it)
    older.insert(QString::number(it.key()), QString::fromLatin1(it.value().data().toBase64()));
  QJsonObject o{{QStringLiteral("generation"), generation}, {QStringLiteral("anciennes"), older}};
  if (!secret.isEmpty()) o.insert(QStringLiteral("secrete"), QString::fromLatin1(secret.toBase64()));
  if (admins) o.insert(QStringLiteral("administrateurs"), TeamSeal::adminsJson(*admins));
  if (!rescueSecret.isEmpty()) o.insert(QStringLiteral("secours"), QString::fromLatin1(rescueSecret.toBase64()));
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<TeamKeyring> TeamKeyring::fromExtra(const TeamKey& current, const QByteArray& json) {
  const QJsonDocument doc = QJsonDocument::fromJson(json);
  if (!doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  TeamKeyring out{current, 0, {}, {}};
  const QVariant generation = o.value(QLatin1String("generation")).toVariant();
  // Qt gives a whole JSON number as a LongLong; a fraction such as 1.5, a text or a missing value
  // has another type and refuses the record.
  if (generation.typeId() != QMetaType::LongLong || generation.toLongLong() < 0) return std::nullopt;
  out.generation = generation.toLongLong();
  const QJsonObject older = o.value(QLatin1String("anciennes")).toObject();
  for (auto it = older.constBegin(); it != older.constEnd(); ++it) {
    bool ok = false;
    const qint64 n = it.key().toLongLong(&ok);
    const auto data =
        QByteArray::fromBase64Encoding(it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    const auto key = data ? TeamKey::fromData(*data) : std::nullopt;
    // Earlier keys must be older than the current one: with generation 2, "0" and "1" are accepted
    // and "2" is not. One bad entry refuses the whole record, so no key is lost silently.
    if (!ok || n < 0 || n >= out.generation || !key) return std::nullopt;
    out.previous.insert(n, *key);
  }
  // Both secrets are optional: a missing one leaves its field empty. One that is there as text
  // must decode to 32 bytes.
  for (auto [name, into] : {std::pair{"secrete", &out.secret}, std::pair{"secours", &out.rescueSecret}}) {
    const QJsonValue secret = o.value(QLatin1String(name));
    if (!secret.isString()) continue;
    const auto data =
        QByteArray::fromBase64Encoding(secret.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!data || data.decoded.size() != TeamSeal::keyBytes) return std::nullopt;
    *into = *data;
  }
  // Absent and malformed are kept apart: without the entry `admins` stays absent, while a bad
  // list, JSON null included, refuses the record rather than passing for a keyring without
  // administrators.
  if (const QJsonValue admins = o.value(QLatin1String("administrateurs")); !admins.isUndefined()) {
    out.admins = TeamSeal::adminsFrom(admins);
    if (!out.admins) return std::nullopt;
  }
  return out;
}

namespace TeamSeal {

// Any 32 random bytes serve as an X25519 private key, since the exchange itself fixes the bits
// that must have set values.
QByteArray newSecret() { return teamRandomBytes(keyBytes); }

QJsonObject adminsJson(const QMap<QString, QByteArray>& admins) {
  QJsonObject o;
  for (auto it = admins.cbegin(); it != admins.cend(); ++it)
    o.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
  return o;
}

// All or nothing: one empty identifier or bad key refuses the list. An empty object is a valid,
// empty list.
std::optional<QMap<QString, QByteArray>> adminsFrom(const QJsonValue& value) {
  if (!value.isObject()) return std::nullopt;
  const QJsonObject o = value.toObject();
  QMap<QString, QByteArray> out;
  for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
    if (it.key().isEmpty() || !it.value().isString()) return std::nullopt;
    const auto key =
        QByteArray::fromBase64Encoding(it.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != keyBytes) return std::nullopt;
    out.insert(it.key(), key.decoded);
  }
  return out;
}

QByteArray publicOf(const QByteArray& secret) {
  const Pkey key = privateKey(secret);
  if (!key) return {};
  QByteArray out(keyBytes, '\0');
  size_t length = keyBytes;
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
      length != size_t(keyBytes))
    return {};
  return out;
}

// The ephemeral secret makes the wrapping key different for each box; the issuer's secret ties the
// box to its issuer. The result is the ephemeral public key followed by the wrapped key.
QByteArray seal(const TeamKey& key, const QByteArray& issuerSecret, const QByteArray& recipientPublic,
                const QByteArray& associated) {
  const QByteArray ephemeral = newSecret();
  const QByteArray ephemeralPublic = publicOf(ephemeral);
  const QByteArray first = shared(ephemeral, recipientPublic), second = shared(issuerSecret, recipientPublic);
  // Checked before the derivation: an empty half would otherwise leave a wrapping key that rests
  // on one exchange alone.
  if (ephemeralPublic.isEmpty() || first.isEmpty() || second.isEmpty()) throw TeamError(TeamError::Kind::badPacket);
  const auto wrap = wrapKey(first + second, ephemeralPublic + recipientPublic + publicOf(issuerSecret));
  if (!wrap) throw TeamError(TeamError::Kind::badPacket);
  return ephemeralPublic + wrap->seal(key.data(), associated);
}

std::optional<TeamKey> open(const QByteArray& box, const QByteArray& recipientSecret, const QByteArray& issuerPublic,
                            const QByteArray& associated) {
  // A team key has one fixed length, so a box has too: 32 + 28 + 32 = 92 bytes.
  if (box.size() != keyBytes + TeamKey::overhead + keyBytes) return std::nullopt;
  const QByteArray ephemeralPublic = box.left(keyBytes);
  // X25519 gives the same secret from either side, so the recipient's secret with the two public
  // keys yields what the issuer computed.
  const QByteArray first = shared(recipientSecret, ephemeralPublic), second = shared(recipientSecret, issuerPublic);
  if (first.isEmpty() || second.isEmpty()) return std::nullopt;
  const auto wrap = wrapKey(first + second, ephemeralPublic + publicOf(recipientSecret) + issuerPublic);
  if (!wrap) return std::nullopt;
  // An altered box, another issuer or other associated data shows up here as a failed tag.
  try {
    return TeamKey::fromData(wrap->open(box.mid(keyBytes), associated));
  } catch (const TeamError&) {
    return std::nullopt;
  }
}

}  // namespace TeamSeal
