/*
 * Each object generates its own Ed25519 key pair in memory and signs with it, so a test can hand
 * out a public key and messages that belong together. The raw key and the signatures both come
 * from key_, so a signature verifies only against publicKey() of the same object.
 */
#pragma once

// An Ed25519 key made for one test, and the envelopes it signs, as the update site would publish them.
#include <QByteArray>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

class SigningKey {
 public:
  SigningKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* made = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx) != 1 || EVP_PKEY_keygen(ctx, &made) != 1)
      throw std::runtime_error("no Ed25519 key");
    EVP_PKEY_CTX_free(ctx);
    key_.reset(made);
  }

  QByteArray publicKey() const {
    QByteArray raw(32, '\0');
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return raw;
  }

  QByteArray sign(const QByteArray& payload) const {
    // Ed25519 signs the message in one call and names no separate digest, hence the null digest
    // argument and the missing update step.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_.get());
    QByteArray signature(64, '\0');
    size_t size = 64;
    EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(payload.constData()), size_t(payload.size()));
    return signature;
  }

  // The 64-byte signature becomes 88 base64 characters without a line break, so the last newline
  // separates the two parts even when the payload holds newlines itself.
  QByteArray envelope(const QByteArray& payload) const { return payload + '\n' + sign(payload).toBase64(); }

 private:
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_{nullptr, &EVP_PKEY_free};
};
