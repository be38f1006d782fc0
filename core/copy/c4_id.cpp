/*
 * Takes a digest as one large number, most significant byte first, and divides it by 58 until
 * nothing is left, each remainder giving one character.
 */
#include "core/copy/c4_id.h"

#include <QCryptographicHash>

#include <algorithm>

namespace C4ID {

QString of(const QByteArray& bytes) { return encode(QCryptographicHash::hash(bytes, QCryptographicHash::Sha512)); }

QString encode(const QByteArray& sha512) {
  QByteArray number = sha512;
  std::string digits;  // least significant first
  while (!number.isEmpty() && digits.size() < 88) {
    QByteArray quotient;
    int remainder = 0;
    // Long division, byte by byte: the remainder stays below 58, so `value` is at most 57 * 256 +
    // 255 = 14847 and `q` at most 255, which fits one byte.
    for (const char byte : number) {
      const int value = remainder * 256 + static_cast<unsigned char>(byte);
      const int q = value / 58;
      remainder = value % 58;
      if (!quotient.isEmpty() || q != 0) quotient.append(char(q));
    }
    digits.push_back(alphabet[remainder]);
    number = quotient;
  }
  while (digits.size() < 88) digits.push_back('1');
  std::reverse(digits.begin(), digits.end());
  return QStringLiteral("c4") + QString::fromLatin1(digits.data(), qsizetype(digits.size()));
}

}  // namespace C4ID
