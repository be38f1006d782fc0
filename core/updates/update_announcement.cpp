/*
 * Decides whether an announced update may be believed, and hashes files for comparison with the
 * announced digest. verify takes the envelope through a fixed sequence: UTF-8 check, split into
 * payload and signature, Base64 decoding, Ed25519 check, JSON reading by fromJson, then address
 * and build number. The first step that fails throws Refused with its own problem, so later steps
 * can rely on what earlier ones established. isPackage and sha256Hex work independently of that
 * sequence.
 */
#include "core/updates/update_announcement.h"

#include "common/vantel_error.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStringDecoder>
#include <QUrl>

#include <openssl/evp.h>

#include <memory>

namespace {

// The digest argument of EVP_DigestVerifyInit stays null because Ed25519 does its own hashing, and
// the message must be passed whole in one EVP_DigestVerify call. That call can return 0 or a
// negative value on failure, hence the comparison with 1. The unique_ptr owners free the key and
// context on every return path.
bool ed25519Valid(const QByteArray& payload, const QByteArray& signature, const QByteArray& publicKey) {
  if (publicKey.size() != 32) return false;
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                  size_t(publicKey.size())),
      &EVP_PKEY_free);
  if (!key) return false;
  if (signature.size() != 64) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                          size_t(signature.size()), reinterpret_cast<const unsigned char*>(payload.constData()),
                          size_t(payload.size())) == 1;
}

// An explicit list does not depend on the locale and accepts negative char values, for which
// std::isspace is undefined.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::optional<UpdateAnnouncement> UpdateAnnouncement::fromJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  const QJsonValue build = o.value(QLatin1String("build"));
  // A missing key yields an undefined value, which fails this test as text such as "500" does.
  if (!build.isDouble()) return std::nullopt;
  // A JSON integer only: a fraction or a number past what 64 bits hold is not a build number.
  const double number = build.toDouble();
  // The 9.0e15 limit lies just under 2^53 (9007199254740992), so each accepted integer is
  // represented exactly by a double.
  if (number != double(qint64(number)) || number > 9.0e15 || number < -9.0e15) return std::nullopt;
  UpdateAnnouncement a;
  a.build = qint64(number);
  // Each key is paired with the address of its field in the local record. A missing or non-string
  // value abandons the partly filled record; an empty string is accepted.
  for (auto [key, field] : {std::pair{"version", &a.version}, std::pair{"notes", &a.notes}, std::pair{"url", &a.url},
                            std::pair{"sha256", &a.sha256}}) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    *field = v.toString();
  }
  return a;
}

// The key names must stay identical to those fromJson looks up, or a saved record could not be
// read back.
QJsonObject UpdateAnnouncement::toJson() const {
  return {{QStringLiteral("build"), build},
          {QStringLiteral("version"), version},
          {QStringLiteral("notes"), notes},
          {QStringLiteral("url"), url},
          {QStringLiteral("sha256"), sha256}};
}

UpdateAnnouncement UpdateAnnouncement::verify(const QByteArray& envelope, const QByteArray& publicKey,
                                              const QString& allowedHost, qint64 currentBuild) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  (void)QString(utf8(envelope));
  // The decoder does its work when its result is converted to QString, so the discarded conversion
  // above is what sets this error state. It covers the whole envelope, signature line included.
  if (utf8.hasError()) throw Refused{Problem::unreadable};
  // The last line feed that is not the second half of a carriage return and line feed pair.
  qsizetype split = envelope.size() - 1;
  while (split >= 0 && (envelope[split] != '\n' || (split > 0 && envelope[split - 1] == '\r'))) --split;
  if (split < 0) throw Refused{Problem::unreadable};
  // The payload is cut without trimming, since the signature covers its exact bytes. For
  // "{}\nQUI=", split is 2, the payload is "{}" and the text is "QUI=".
  const QByteArray payload = envelope.left(split);
  QByteArray text = envelope.mid(split + 1);
  // Strict Base64 decoding rejects blanks, so they are trimmed first. With " \tQUI=\r ", from
  // stops at 2 and to at 6, leaving four characters.
  qsizetype from = 0, to = text.size();
  while (from < to && isSpace(text[from])) ++from;
  while (to > from && isSpace(text[to - 1])) --to;
  text = text.mid(from, to - from);
  const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
  // Empty text decodes successfully to no bytes, so it needs its own test.
  if (!decoded || text.isEmpty()) throw Refused{Problem::badSignature};
  if (publicKey.size() != 32) throw Refused{Problem::badSignature};
  if (!ed25519Valid(payload, *decoded, publicKey)) throw Refused{Problem::badSignature};
  const std::optional<UpdateAnnouncement> a = fromJson(payload);
  if (!a) throw Refused{Problem::unreadable};
  // QUrl::host() leaves out the port and is lower-cased, so a port is allowed, while an
  // allowedHost containing capitals would never match.
  const QUrl url(a->url, QUrl::StrictMode);
  // The parsed scheme is lower-cased by the parser: the text itself must say "https".
  if (!url.isValid() || !a->url.startsWith(QLatin1String("https:")) || url.scheme() != QLatin1String("https") ||
      url.host().isEmpty() || url.host() != allowedHost)
    throw Refused{Problem::wrongHost};
  if (!(currentBuild < a->build)) throw Refused{Problem::notNewer};
  return *a;
}

bool UpdateAnnouncement::isPackage() const {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || u.isEmpty()) return false;
  // The path excludes the query, and full decoding turns "a%2Etar" into "a.tar" before the endings
  // are compared.
  const QString path = u.path(QUrl::FullyDecoded).toLower();
  for (const char* end : {".tar", ".tar.gz", ".tgz", ".tar.xz", ".tar.zst", ".tar.bz2"})
    if (path.endsWith(QLatin1String(end))) return true;
  return false;
}

QString UpdateAnnouncement::sha256Hex(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw VantelError(QStringLiteral("le fichier %1 ne s'ouvre pas (%2)").arg(path, file.errorString()));
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
    throw VantelError(QStringLiteral("le calcul de l'empreinte n'a pas pu commencer"));
  QByteArray piece(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 n = file.read(piece.data(), piece.size());
    // A negative count is a read error and must not be taken for the end of the file, or the
    // digest of a truncated read would be returned as the file's.
    if (n < 0) throw VantelError(QStringLiteral("le fichier %1 ne se lit pas (%2)").arg(path, file.errorString()));
    if (n == 0) break;
    // Only the n bytes just read are hashed; after a short read the rest of the buffer still holds
    // older data.
    EVP_DigestUpdate(ctx.get(), piece.constData(), size_t(n));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &length);
  QString hex;
  // Two digits per byte keep leading zeros: 0x0a gives "0a", and 32 bytes give 64 characters.
  for (unsigned int i = 0; i < length; ++i) hex += QString::asprintf("%02x", digest[i]);
  return hex;
}
