#pragma once

#include <QByteArray>
#include <QString>

// File names as Linux stores them: bytes, most often UTF-8 but not always (cards written by cameras, other systems
// or broken file systems). A name that is not UTF-8 keeps its bytes through every text of the application: each
// byte that is not part of a strict UTF-8 sequence becomes one lone low surrogate U+DC80 + (byte - 0x80) in the text,
// and goes back to that byte when the text is written to the system. No valid UTF-8 yields a lone surrogate, so two
// names of different bytes never share one text, and a UTF-8 name's text is the usual one.
namespace FsName {

// Bytes to text. Strict UTF-8: overlong forms, encoded surrogates and code points above U+10FFFF are not UTF-8.
QString decode(const QByteArray& bytes);
QString decode(const char* bytes);

// Text to bytes, the reverse of decode: escapes back to their bytes, everything else UTF-8. A surrogate that is no
// escape and has no partner (never made by decode) is written as U+FFFD.
QByteArray encode(const QString& text);

// The text to show: every escaped byte as U+FFFD. Never use it to reach a file.
QString display(const QString& text);

// True when the text holds an escaped byte.
bool hasEscapes(const QString& text);

// Bytes of a file or folder name: the limit of ext4, and no more than exFAT, NTFS or FAT allow in UTF-16 units.
inline constexpr qsizetype maxNameBytes = 255;

// The text cut from its end until its bytes fit in `maxBytes`, never inside a character (an escaped byte is one).
QString cutToBytes(QString text, qsizetype maxBytes);

// Letter case as QString's, keeping every escaped byte as it is: Qt's own turn a lone surrogate into U+FFFD once
// anything before it changed case, and two names that differ only there would then meet as one.
QString toUpper(const QString& text);
QString toLower(const QString& text);
QString toCaseFolded(const QString& text);

}  // namespace FsName
