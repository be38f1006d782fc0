/*
 * Checks how file names pass between raw bytes and QString without loss. Bytes that are strict
 * UTF-8 become ordinary text, and a byte that is not becomes one lone low surrogate, U+DC00 plus
 * its value, so encoding gives back the bytes decoded. The tests cover that round trip first with
 * chosen sequences, then with random ones. The others check that display, letter case and cutting
 * to a byte length respect the escapes.
 */
#include "platform/fs_name.h"

#include <gtest/gtest.h>

#include <QSet>

#include <random>

namespace {

std::string hex(const QByteArray& b) { return b.toHex(' ').toStdString(); }

// Prints UTF-16 code units in hex, since a lone surrogate has no UTF-8 form and would be
// unreadable in a failure message.
std::string units(const QString& s) {
  std::string out;
  for (const QChar c : s) out += QString::asprintf("%04X ", c.unicode()).toStdString();
  return out;
}

}  // namespace

TEST(FsName, StrictUtf8IsReadAsTextAndEveryOtherByteIsKept) {
  // Byte 0xFF escaped: 0xDC00 + 0xFF = 0xDCFF.
  const QString e1 = QString(QChar(0xDCFF));
  const struct {
    const char* what;
    QByteArray bytes;
    QString text;  // the decoded form
  } cases[] = {
      {"ascii", "C0001.MP4", QStringLiteral("C0001.MP4")},
      {"accents",
       "Mari\xc3\xa9"
       "e.MOV",
       QStringLiteral("Mariée.MOV")},
      {"four bytes", "\xf0\x9f\x8e\xac.MP4", QStringLiteral("🎬.MP4")},
      {"low half of a pair in the escape range", "\xf0\x90\x82\x80", QString::fromUcs4(U"\U00010080")},
      {"highest code point", "\xf4\x8f\xbf\xbf", QString::fromUcs4(U"\U0010FFFF")},
      {"a lone byte", "bad\xff.MP4", QStringLiteral("bad") + e1 + QStringLiteral(".MP4")},
      {"latin-1", "caf\xe9", QStringLiteral("caf") + QChar(0xDCE9)},
      {"overlong slash", "\xc0\xaf", QString(QChar(0xDCC0)) + QChar(0xDCAF)},
      {"overlong three bytes", "\xe0\x80\xaf", QString(QChar(0xDCE0)) + QChar(0xDC80) + QChar(0xDCAF)},
      {"overlong four bytes", "\xf0\x8f\xbf\xbf",
       QString(QChar(0xDCF0)) + QChar(0xDC8F) + QChar(0xDCBF) + QChar(0xDCBF)},
      {"encoded surrogate", "\xed\xb3\xbf", QString(QChar(0xDCED)) + QChar(0xDCB3) + QChar(0xDCBF)},
      {"above U+10FFFF", "\xf4\x90\x80\x80", QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80)},
      {"cut short", "a\xe2\x82", QStringLiteral("a") + QChar(0xDCE2) + QChar(0xDC82)},
      {"bad then good", "\xe2(\xc3\xa9", QString(QChar(0xDCE2)) + QStringLiteral("(é")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString text = FsName::decode(c.bytes);
    EXPECT_EQ(text, c.text) << units(text);
    EXPECT_EQ(FsName::encode(text), c.bytes) << hex(FsName::encode(text));
    EXPECT_EQ(FsName::decode(c.bytes.constData()), c.text);
    // QString turns malformed UTF-8 into U+FFFD, so only well-formed bytes survive this round
    // trip. U+10080 is the pair D800 DC80: its low half looks like an escape, yet hasEscapes must
    // say no because a high half precedes it.
    const bool valid = QString::fromUtf8(c.bytes).toUtf8() == c.bytes;
    EXPECT_EQ(FsName::hasEscapes(text), !valid);
    if (valid) {
      EXPECT_EQ(FsName::display(text), text);  // a UTF-8 name is shown and stored as it always was
    }
  }
  // Each escaped byte shows as one U+FFFD, so different names can look alike on screen: displayed
  // text cannot be turned back into the name.
  EXPECT_EQ(FsName::display(FsName::decode("bad\xff\xfe.MP4")), QStringLiteral("bad\uFFFD\uFFFD.MP4"));
  EXPECT_EQ(FsName::display(QString::fromUcs4(U"\U00010080")), QString::fromUcs4(U"\U00010080"));
  // Surrogates no name decodes to are written as U+FFFD.
  EXPECT_EQ(FsName::encode(QString(QChar(0xD800)) + QChar('a')), QByteArray("\xef\xbf\xbd"
                                                                            "a"));
  // Escapes start at U+DC80, since a byte below 0x80 is plain ASCII and needs none.
  EXPECT_EQ(FsName::encode(QString(QChar(0xDC10))), QByteArray("\xef\xbf\xbd"));
}

TEST(FsName, LetterCaseKeepsEveryEscapedByte) {
  const QString a = FsName::decode("2-rushs/bad\xff.mp4"), b = FsName::decode("2-rushs/bad\xfe.mp4");
  EXPECT_EQ(FsName::encode(FsName::toUpper(a)), QByteArray("2-RUSHS/BAD\xff.MP4"));
  EXPECT_EQ(FsName::encode(FsName::toLower(FsName::toUpper(a))), QByteArray("2-rushs/bad\xff.mp4"));
  // 0xDF is ß in Latin-1, which folds to "ss", but here it is an escaped byte and must stay as it
  // is, while the well-formed É beside it folds to é. The literals are split because a hex escape
  // would otherwise swallow the "e" that follows.
  EXPECT_EQ(FsName::encode(FsName::toCaseFolded(FsName::decode("Stra\xdf"
                                                               "e/\xc3\x89T\xc3\x89/\xff"))),
            QByteArray("stra\xdf"
                       "e/\xc3\xa9t\xc3\xa9/\xff"));
  // The two names differ only in their escaped byte, so a conversion that merged escapes would
  // make them one.
  for (auto convert : {FsName::toUpper, FsName::toLower, FsName::toCaseFolded}) EXPECT_NE(convert(a), convert(b));
  EXPECT_EQ(FsName::toUpper(QStringLiteral("Éte")), QStringLiteral("ÉTE"));  // a UTF-8 name as QString has it
}

// Plain ASCII names take a short way: it must map every character as Qt's own case mappings do.
TEST(FsName, AsciiLetterCaseIsQtsOwn) {
  QString all;
  for (char16_t c = 1; c < 0x80; ++c) all += QChar(c);
  // The characters @ [ ` { sit just outside A-Z and a-z, where a wrong range bound would show.
  for (const QString& text : {all, QStringLiteral("DCIM/100CANON/img_0001.cr3"), QStringLiteral("@[`{"), QString()}) {
    EXPECT_EQ(FsName::toUpper(text), text.toUpper());
    EXPECT_EQ(FsName::toLower(text), text.toLower());
    EXPECT_EQ(FsName::toCaseFolded(text), text.toCaseFolded());
  }
  // One character past ASCII anywhere sends the whole name through Qt's mappings.
  EXPECT_EQ(FsName::toUpper(QStringLiteral("abcé")), QStringLiteral("ABCÉ"));
  EXPECT_EQ(FsName::toLower(QStringLiteral("ÉTE")), QStringLiteral("éte"));
}

TEST(FsName, AnyBytesGoBackUnchangedAndDifferentBytesNeverShareOneText) {
  // The fixed seed gives the same names on every run, so a failure can be reproduced.
  std::mt19937 random(14);
  QSet<QString> texts;
  QSet<QByteArray> names;
  for (int n = 0; n < 20000; ++n) {
    QByteArray bytes;
    const int length = int(random() % 12);
    for (int i = 0; i < length; ++i) {
      // Mostly bytes around the UTF-8 lead and continuation ranges, where the decoding decides most.
      const unsigned r = random();
      // One byte in four is a, b or c; the others run from 0x80 to 0xFF, taken from higher bits
      // than those that made the choice.
      bytes.append(char(r % 4 == 0 ? 'a' + r % 3 : 0x80 + (r >> 8) % 0x80));
    }
    const QString text = FsName::decode(bytes);
    ASSERT_EQ(FsName::encode(text), bytes) << hex(bytes);
    // Short names, the empty one included, come up repeatedly, and a repeat rightly gives the same
    // text.
    if (!names.contains(bytes)) {
      names.insert(bytes);
      ASSERT_FALSE(texts.contains(text)) << hex(bytes);
      texts.insert(text);
    }
  }
  EXPECT_NE(FsName::decode("bad\xff.MP4"), FsName::decode("bad\xfe.MP4"));
}

// A name cut to a number of bytes keeps whole characters: a pair of surrogates stays a pair, an escaped byte counts as
// the one byte it stands for.
TEST(FsName, ANameCutToItsBytesKeepsWholeCharacters) {
  const QString emoji = QStringLiteral("\U0001F3AC");  // 4 bytes, two units
  const QString escaped = FsName::decode(QByteArray("\xff\xfe"));
  const struct {
    QString text;
    qsizetype maxBytes;
    QString cut;
  } cases[] = {
      {QStringLiteral("abc"), 3, QStringLiteral("abc")},
      {QStringLiteral("abc"), 2, QStringLiteral("ab")},
      {QStringLiteral("a\u00E9"), 2, QStringLiteral("a")},  // é is two bytes
      {QStringLiteral("a") + emoji, 4, QStringLiteral("a")},
      {QStringLiteral("a") + emoji, 5, QStringLiteral("a") + emoji},
      {QStringLiteral("a") + escaped, 2, QStringLiteral("a") + escaped.left(1)},
      {emoji, 3, QString()},
  };
  for (const auto& c : cases) {
    // Compared by units because the size check below cannot see a split pair: 🎬 cut to 3 bytes as
    // a lone D83C would be encoded as U+FFFD, three bytes, and still fit.
    EXPECT_EQ(units(FsName::cutToBytes(c.text, c.maxBytes)), units(c.cut)) << units(c.text) << "to " << c.maxBytes;
    EXPECT_LE(FsName::encode(FsName::cutToBytes(c.text, c.maxBytes)).size(), c.maxBytes);
  }
}
