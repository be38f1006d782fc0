/*
 * Folds text so that case and accents do not count in a comparison, and trims blanks at both ends.
 * contains() folds both its arguments, so callers pass plain text.
 */
#include "app/help/text_fold.h"

namespace TextFold {

QString folded(const QString& s) {
  // Form D splits "É" into "E" and a combining accent, which the loop then drops. A letter with no
  // such decomposition, like "ø", keeps its stroke.
  const QString decomposed = s.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.toCaseFolded();
}

QString trimmedBlanks(const QString& s) {
  qsizetype begin = 0, end = s.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(s[begin])) ++begin;
  while (end > begin && blank(s[end - 1])) --end;
  // For text made of blanks alone, begin has reached end and the result is empty.
  return s.mid(begin, end - begin);
}

bool contains(const QString& text, const QString& query) { return folded(text).contains(folded(query)); }

}  // namespace TextFold
