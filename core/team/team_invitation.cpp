/*
 * Derives a team invitation's secrets from a short code and carries that code in links. `make`
 * draws a code, stretches it through `keys` into a lookup string and a wrapping key, and seals the
 * team key with the latter; `read` repeats the derivation from the typed code to open the packet.
 * `link` and `bridgeLink` write the text that `parse` and `appLink` take apart again, so parameter
 * names and encodings must match on both sides. The functions keep no changing state between
 * calls.
 */
#include "core/team/team_invitation.h"

#include "common/vantel_error.h"
#include "core/team/team_client.h"
#include "core/team/team_keyring.h"

#include <QJsonDocument>
#include <QVariant>

#include <QUrlQuery>

#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace TeamInvitation {

namespace {

// Feeds both derivations, in `keys` and `rescueSecret`. Changing it gives every existing code
// other keys, so packets already sealed would no longer open.
const QByteArray salt = QByteArrayLiteral("bolvek-caprimundo-w4");

// Compares case exactly, unlike `acceptedScheme`, which is given a scheme QUrl has already
// lowercased.
bool startsWithScheme(const QString& link) {
  return link.startsWith(QLatin1String("vantel://")) || link.startsWith(QLatin1String("vantel-studio://"));
}

// The first value of the item, exactly as named.
std::optional<QString> item(const QUrlQuery& query, const QString& name) {
  // A repeated parameter keeps its first value. One present but empty yields an empty string,
  // distinct from nullopt for an absent one.
  for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
    if (key == name) return value;
  return std::nullopt;
}

std::optional<QUrl> addressOf(const std::optional<QString>& value) {
  if (!value) return std::nullopt;
  return TeamClient::address(*value);
}

}  // namespace

bool acceptedScheme(const QString& s) { return s == QLatin1String("vantel") || s == QLatin1String("vantel-studio"); }

QString newCode(int length) {
  const QByteArray random = teamRandomBytes(length);
  QString code;
  for (int i = 0; i < length; ++i) {
    if (i > 0 && i % 4 == 0) code += QLatin1Char('-');
    // The mask keeps five bits, an index from 0 to 31: byte 0xE3 gives 3. Since 256 is a multiple
    // of 32, each index is equally likely. Twelve characters thus carry 60 bits, sixteen carry 80.
    code += QLatin1Char(alphabet[static_cast<unsigned char>(random[i]) & 0x1F]);
  }
  return code;
}

// Forgives typing: case is ignored, "oil" becomes "011", and characters outside the alphabet,
// dashes and spaces included, are dropped rather than refused. Only the count that remains, 8, 12
// or 16, decides whether the text is a code.
std::optional<QString> normalize(const QString& text) {
  const QString upper = text.toUpper();
  const QString letters = QString::fromLatin1(alphabet);
  QString out;
  for (QChar c : upper) {
    if (c == QLatin1Char('O'))
      out += QLatin1Char('0');
    else if (c == QLatin1Char('I') || c == QLatin1Char('L'))
      out += QLatin1Char('1');
    else if (c.unicode() < 128 && letters.contains(c))
      out += c;
    // Stops early on long pasted text instead of walking all of it.
    if (out.size() > 16) return std::nullopt;
  }
  if (out.size() != 8 && out.size() != 12 && out.size() != 16) return std::nullopt;
  return out;
}

// Returns nullopt only for text that is not a code. Normalizing first makes dashed, lowercase and
// plain spellings yield the same keys.
std::optional<Keys> keys(const QString& code) {
  const auto normal = normalize(code);
  if (!normal) return std::nullopt;
  const QByteArray password = normal->toUtf8();
  unsigned char out[64];
  if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), rounds,
                        EVP_sha256(), sizeof out, out) != 1)
    // The code is sound: the cryptographic library failed. Said as such, never as a wrong code or address.
    throw VantelError(QStringLiteral("le calcul de la clé de l'invitation a échoué (bibliothèque de chiffrement)"));
  // The 64 derived bytes split in two: the first 32 become a 64-digit hex lookup, the last 32 the
  // wrapping key. The lookup can be shown without giving the wrapping key away.
  const QByteArray all(reinterpret_cast<const char*>(out), sizeof out);
  return Keys{QString::fromLatin1(all.left(32).toHex()), all.mid(32)};
}

// Derives a second secret from the wrapping key with HKDF, its own info text keeping it distinct
// from that key. The same code always gives the same secret; a library failure gives an empty
// array.
QByteArray rescueSecret(const Keys& keys) {
  static const QByteArray info = QByteArrayLiteral("vantel-equipe-secours");
  const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> c(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                      &EVP_PKEY_CTX_free);
  QByteArray out(TeamSeal::keyBytes, '\0');
  size_t length = size_t(out.size());
  const auto bytes = [](const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); };
  // The null test must come first, since the later calls use the context. `length` enters as the
  // buffer's size and comes back as the bytes written.
  if (!c || EVP_PKEY_derive_init(c.get()) != 1 || EVP_PKEY_CTX_set_hkdf_md(c.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_salt(c.get(), bytes(salt), int(salt.size())) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_key(c.get(), bytes(keys.wrap), int(keys.wrap.size())) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(c.get(), bytes(info), int(info.size())) != 1 ||
      EVP_PKEY_derive(c.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
      length != size_t(out.size()))
    return {};
  return out;
}

// With no administrators the sealed text is the bare key, and `generation` is not written. The
// returned code keeps its dashes, which `keys` ignores.
Made make(const TeamKey& key, bool longCode, const QMap<QString, QByteArray>& admins, qint64 generation) {
  const QString code = newCode(longCode ? 16 : 12);
  const auto k = keys(code);
  if (!k) throw TeamError(TeamError::Kind::badPacket);
  const auto wrap = TeamKey::fromData(k->wrap);
  if (!wrap) throw TeamError(TeamError::Kind::badPacket);
  const QByteArray rescuePublic = TeamSeal::publicOf(rescueSecret(*k));
  QByteArray plain = key.data();
  // After the 32 bytes of the key: a build before the list reads no packet of this form. A rescue code's list
  // names the pair the code gives, which its holder seals with.
  if (!admins.isEmpty()) {
    QMap<QString, QByteArray> list = admins;
    // Replaces any entry already under this name in the copied list.
    if (longCode) list.insert(QStringLiteral("secours"), rescuePublic);
    // The key's generation with them: a computer that knows its administrators believes no packet's word for it.
    plain += QJsonDocument(QJsonObject{{QStringLiteral("administrateurs"), TeamSeal::adminsJson(list)},
                                       {QStringLiteral("generation"), generation}})
                 .toJson(QJsonDocument::Compact);
  }
  return {code, k->lookup, QString::fromLatin1(wrap->seal(plain).toBase64()), rescuePublic};
}

TeamKey open(const QString& packet, const QString& code) { return read(packet, code).key; }

// A wrong code, a damaged packet and a malformed list all surface as the same `badInvitation`.
// `keys` runs outside the try, so a library failure passes through unchanged.
Opened read(const QString& packet, const QString& code) {
  const TeamError bad(TeamError::Kind::badInvitation);
  const auto k = keys(code);
  if (!k) throw bad;
  const auto decoded =
      QByteArray::fromBase64Encoding(packet.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) throw bad;
  try {
    const QByteArray plain = TeamKey::fromData(k->wrap)->open(*decoded);
    const auto key = TeamKey::fromData(plain.left(TeamSeal::keyBytes));
    if (!key) throw bad;
    // Exactly the key's length means a packet sealed without a list; anything longer must be valid
    // JSON after the key.
    if (plain.size() == TeamSeal::keyBytes) return {*key, std::nullopt};
    const QJsonDocument doc = QJsonDocument::fromJson(plain.mid(TeamSeal::keyBytes));
    auto admins = TeamSeal::adminsFrom(doc.object().value(QLatin1String("administrateurs")));
    const QVariant generation = doc.object().value(QLatin1String("generation")).toVariant();
    // The type test accepts a whole number such as 3 and refuses 3.5, "3" or a missing generation.
    if (!doc.isObject() || !admins || admins->isEmpty() || generation.typeId() != QMetaType::LongLong ||
        generation.toLongLong() < 0)
      throw bad;
    return {*key, std::move(admins), generation.toLongLong()};
  } catch (const TeamError&) {
    throw bad;
  }
}

std::optional<QString> validPin(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QString pin = text->toLower();
  if (pin.size() != 64) return std::nullopt;
  for (QChar c : pin)
    if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
      return std::nullopt;
  return pin;
}

// A 64-digit fingerprint becomes 16 groups of four, 79 characters with the spaces.
QString pinText(const QString& pin) {
  QStringList groups;
  for (qsizetype at = 0; at < pin.size(); at += 4) groups << pin.mid(at, 4);
  return groups.join(QLatin1Char(' '));
}

QString link(const QUrl& server, const std::optional<QUrl>& fallback, const std::optional<QString>& pin,
             const QString& code) {
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("serveur"), server.toString(QUrl::FullyEncoded));
  query.addQueryItem(QStringLiteral("code"), code);
  if (fallback) query.addQueryItem(QStringLiteral("serveur2"), fallback->toString(QUrl::FullyEncoded));
  if (pin) query.addQueryItem(QStringLiteral("empreinte"), *pin);
  QUrl url;
  url.setScheme(QString::fromLatin1(scheme));
  url.setHost(QStringLiteral("equipe"));
  url.setQuery(query);
  // The bare code is still something `parse` accepts, though without a server address.
  if (!url.isValid()) return code;
  return url.toString(QUrl::FullyEncoded);
}

// The app link travels in the fragment, which browsers do not send to the page's server, so the
// invitation code stays out of its requests.
std::optional<QString> bridgeLink(const QUrl& page, const QString& appLinkText) {
  if (page.scheme() != QLatin1String("https") || !startsWithScheme(appLinkText)) return std::nullopt;
  QUrl out = page;
  out.setFragment(QString::fromLatin1(
      appLinkText.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
  return out.toString(QUrl::FullyEncoded);
}

std::optional<QString> appLink(const QString& bridge) {
  const QUrl url(bridge.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.fragment().isEmpty()) return std::nullopt;
  QByteArray fragment = url.fragment(QUrl::FullyEncoded).toLatin1();
  // Undoes the URL-safe alphabet and restores the padding `bridgeLink` omitted: 38 characters get
  // two "=".
  fragment.replace('-', '+').replace('_', '/');
  while (fragment.size() % 4 != 0) fragment += '=';
  const auto decoded = QByteArray::fromBase64Encoding(fragment, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  const QString text = QString::fromUtf8(*decoded);
  // Invalid UTF-8 decodes to replacement characters, so encoding back would differ from the
  // original bytes.
  if (!startsWithScheme(text) || text.toUtf8() != *decoded) return std::nullopt;
  return text;
}

// Tries a bridge link, then an app link, then a typed code. The bridge must be unwrapped first
// because https is not an accepted scheme. An invitation link with a missing or bad code is
// refused outright, not retried as typed text.
std::optional<Parsed> parse(const QString& input) {
  QString text = input.trimmed();
  if (const auto inner = appLink(text)) text = *inner;
  const QUrl url(text, QUrl::StrictMode);
  if (url.isValid() && acceptedScheme(url.scheme()) && url.host() == QLatin1String("equipe")) {
    const QUrlQuery query(url);
    const auto code = item(query, QStringLiteral("code"));
    if (!code) return std::nullopt;
    const auto normal = normalize(*code);
    if (!normal) return std::nullopt;
    return Parsed{addressOf(item(query, QStringLiteral("serveur"))), addressOf(item(query, QStringLiteral("serveur2"))),
                  validPin(item(query, QStringLiteral("empreinte"))), *normal};
  }
  const auto normal = normalize(text);
  if (!normal) return std::nullopt;
  return Parsed{std::nullopt, std::nullopt, std::nullopt, *normal};
}

// Unlike `parse`, this requires an address, keeps the code as written and does not unwrap bridge
// links.
std::optional<Connection> parseConnection(const QString& input) {
  const QUrl url(input.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || !acceptedScheme(url.scheme()) || url.host() != QLatin1String("serveur")) return std::nullopt;
  const QUrlQuery query(url);
  const auto server = addressOf(item(query, QStringLiteral("adresse")));
  if (!server) return std::nullopt;
  const auto code = item(query, QStringLiteral("code"));
  if (!code || code->isEmpty()) return std::nullopt;
  return Connection{*server, validPin(item(query, QStringLiteral("empreinte"))), *code};
}

}  // namespace TeamInvitation
