#pragma once

#include <QByteArray>
#include <QString>

// C4 identifiers (SMPTE ST 2114): "c4" and the SHA-512 of the content in base 58, always 90 characters.
namespace C4ID {

inline constexpr const char* alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

QString of(const QByteArray& bytes);
// The C4 form of a 64-byte SHA-512 digest.
QString encode(const QByteArray& sha512);

}  // namespace C4ID
