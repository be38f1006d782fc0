/*
 * Draws, cleans and recognises team codes. Typed text has to pass through normalize before
 * isValid, which itself neither changes case nor drops separators; pretty asks isValid whether a
 * text may be grouped.
 */
#include "core/linking/team_codes.h"

#include <QList>
#include <QRandomGenerator>

namespace {

// Characters counted as code points; the alphabet is plain ASCII, so anything wider than one unit cannot match anyway.
qsizetype graphemes(const QString& text) { return text.toUcs4().size(); }

}  // namespace

namespace TeamCodes {

const QString& alphabet() {
  static const QString letters = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
  return letters;
}

QString generate() {
  QString code;
  code.reserve(length);
  QRandomGenerator* random = QRandomGenerator::system();
  const int size = int(alphabet().size());
  // The bound is exclusive: 32 letters give an index from 0 to 31.
  for (int i = 0; i < length; ++i) code.append(alphabet().at(int(random->bounded(size))));
  return code;
}

QString normalize(const QString& typed) {
  // Upper-casing can lengthen the text ("ß" becomes "SS"). The loop then goes by code point, so a
  // surrogate pair is judged as one character.
  const QString upper = typed.toUpper();
  QString kept;
  for (const char32_t c : upper.toUcs4())
    if (QChar::isLetterOrNumber(c)) kept.append(QString::fromUcs4(&c, 1));
  return kept;
}

bool isValid(const QString& code) {
  if (code.size() != length || graphemes(code) != length) return false;
  for (const QChar c : code)
    if (!alphabet().contains(c)) return false;
  return true;
}

bool isLegacy(const QString& code) {
  if (graphemes(code) != 6) return false;
  for (const char32_t c : code.toUcs4()) {
    // Goes by Unicode category, so digits of other scripts count as well as 0 to 9.
    const QChar::Category category = QChar::category(c);
    if (category != QChar::Number_DecimalDigit && category != QChar::Number_Letter && category != QChar::Number_Other)
      return false;
  }
  return true;
}

QString pretty(const QString& code) {
  if (!isValid(code)) return code;
  return code.left(5) + QLatin1Char('-') + code.right(5);
}

}  // namespace TeamCodes
