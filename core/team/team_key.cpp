/*
 * Encrypts and decrypts byte strings with AES-256-GCM through OpenSSL, under a key that is 32
 * bytes long by construction. A sealed box is one array holding nonce, ciphertext and tag in that
 * order, so opening finds each part from the box's size alone. Every refused cipher step ends in
 * the same error, which does not tell a caller which step failed; a failure of the random source
 * is a std::runtime_error instead.
 */
#include "core/team/team_key.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace {

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

[[noreturn]] void badPacket() { throw TeamError(TeamError::Kind::badPacket); }

const unsigned char* bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
unsigned char* bytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }

}  // namespace

QByteArray teamRandomBytes(int count) {
  QByteArray out(count, Qt::Uninitialized);
  if (count > 0 && RAND_bytes(bytes(out), count) != 1) throw std::runtime_error("no random bytes");
  return out;
}

std::optional<TeamKey> TeamKey::fromData(const QByteArray& data) {
  if (data.size() != 32) return std::nullopt;
  return TeamKey(data);
}

TeamKey TeamKey::random() { return TeamKey(teamRandomBytes(32)); }

QByteArray TeamKey::seal(const QByteArray& plaintext, const QByteArray& associated) const {
  const QByteArray nonce = teamRandomBytes(nonceBytes);
  Cipher c(EVP_CIPHER_CTX_new());
  // Sized once for all three parts: a 32-byte plaintext gives 12 + 32 + 16 = 60 bytes. The zeros
  // are overwritten in place.
  QByteArray box = nonce + QByteArray(plaintext.size() + tagBytes, '\0');
  int n = 0;
  // The cipher is chosen first, since the nonce length can only be set on a chosen cipher, and
  // before the nonce is read.
  if (!c || EVP_EncryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(c.get(), nullptr, nullptr, bytes(data_), bytes(nonce)) != 1)
    badPacket();
  // A null output marks the bytes as associated data, which GCM takes before any text.
  if (!associated.isEmpty() && EVP_EncryptUpdate(c.get(), nullptr, &n, bytes(associated), int(associated.size())) != 1)
    badPacket();
  unsigned char* out = bytes(box) + nonceBytes;
  if (!plaintext.isEmpty() && EVP_EncryptUpdate(c.get(), out, &n, bytes(plaintext), int(plaintext.size())) != 1)
    badPacket();
  // The tag exists only once the encryption is finished.
  if (EVP_EncryptFinal_ex(c.get(), out + plaintext.size(), &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_GET_TAG, tagBytes, out + plaintext.size()) != 1)
    badPacket();
  return box;
}

QByteArray TeamKey::open(const QByteArray& box, const QByteArray& associated) const {
  // A box of exactly 28 bytes holds an empty plaintext; a shorter one would make the length
  // negative.
  if (box.size() < overhead) badPacket();
  const qsizetype length = box.size() - overhead;
  QByteArray plain(length, '\0');
  QByteArray tag = box.right(tagBytes);
  Cipher c(EVP_CIPHER_CTX_new());
  int n = 0;
  if (!c || EVP_DecryptInit_ex(c.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_IVLEN, nonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(c.get(), nullptr, nullptr, bytes(data_), bytes(box)) != 1)
    badPacket();
  if (!associated.isEmpty() && EVP_DecryptUpdate(c.get(), nullptr, &n, bytes(associated), int(associated.size())) != 1)
    badPacket();
  if (length > 0 && EVP_DecryptUpdate(c.get(), bytes(plain), &n, bytes(box) + nonceBytes, int(length)) != 1)
    badPacket();
  // The tag must be set before the final call, which compares it; until that call succeeds,
  // `plain` is unverified and must not leave this function.
  if (EVP_CIPHER_CTX_ctrl(c.get(), EVP_CTRL_GCM_SET_TAG, tagBytes, bytes(tag)) != 1) badPacket();
  unsigned char end[16];
  if (EVP_DecryptFinal_ex(c.get(), end, &n) != 1) badPacket();
  return plain;
}
