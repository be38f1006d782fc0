#include "core/events/receipt_seal.h"

#include "platform/app_paths.h"
#include "platform/private_file.h"

#include <QFile>
#include <QFileInfo>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <mutex>

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

Key privateKey(const QByteArray& seed) {
  if (seed.size() != ReceiptSeal::seedBytes) return {nullptr, &EVP_PKEY_free};
  return {EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), size_t(seed.size())), &EVP_PKEY_free};
}

}  // namespace

namespace ReceiptSeal {

std::optional<QByteArray> generate() {
  QByteArray seed(seedBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), seedBytes) != 1) return std::nullopt;
  return seed;
}

std::optional<QByteArray> publicKey(const QByteArray& seed) {
  const Key key = privateKey(seed);
  if (!key) return std::nullopt;
  QByteArray out(publicBytes, '\0');
  size_t length = size_t(out.size());
  if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(out.data()), &length) != 1 ||
      length != size_t(publicBytes))
    return std::nullopt;
  return out;
}

std::optional<QByteArray> sign(const QByteArray& seed, const QByteArray& payload) {
  const Key key = privateKey(seed);
  if (!key) return std::nullopt;
  Context ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return std::nullopt;
  QByteArray out(signatureBytes, '\0');
  size_t length = size_t(out.size());
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &length, bytes(payload),
                     size_t(payload.size())) != 1 ||
      length != size_t(signatureBytes))
    return std::nullopt;
  return out;
}

bool verify(const QByteArray& publicKey, const QByteArray& payload, const QByteArray& signature) {
  if (publicKey.size() != publicBytes || signature.size() != signatureBytes) return false;
  const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), size_t(publicKey.size())),
                &EVP_PKEY_free);
  if (!key) return false;
  Context ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), bytes(signature), size_t(signature.size()), bytes(payload),
                          size_t(payload.size())) == 1;
}

QString file() { return AppPaths::appSupport() + QStringLiteral("/cle-des-recus"); }

std::optional<QByteArray> loadOrCreate(const QString& path) {
  // The share and the sync both ask on the pool: one key is made, not two.
  static std::mutex making;
  const std::lock_guard lock(making);
  // The key lies on the disk of the application folder: with that disk not plugged in none is made in its place,
  // which the stations would then be given instead of the key they know.
  if (!AppPaths::mayWriteIn(QFileInfo(path).absolutePath())) return std::nullopt;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray seed = file.read(seedBytes + 1);
    if (seed.size() == seedBytes) return seed;
    // A damaged key is replaced: the stations then refuse the new one, and say so, rather than wait for ever.
  } else if (QFileInfo::exists(path)) {
    return std::nullopt;
  }
  const std::optional<QByteArray> seed = generate();
  if (!seed || !PrivateFile::replace(path, *seed)) return std::nullopt;
  return seed;
}

}  // namespace ReceiptSeal
