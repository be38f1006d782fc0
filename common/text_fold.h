#pragma once

#include <QString>

// Forgiving forms of a text, for names and searches. Two folds for two uses: names keep their case and lose every
// mark; searches fold case and lose the accents only.
namespace TextFold {

// Diacritics removed (é -> e); with foldWidth, full-width and other compatibility forms too (Ｒ -> R). Case is kept.
inline QString withoutDiacritics(const QString& text, bool foldWidth) {
  const QString decomposed = text.normalized(foldWidth ? QString::NormalizationForm_KD : QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed) {
    const auto category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
      continue;
    out.append(c);
  }
  return out.normalized(QString::NormalizationForm_C);
}

// Decomposed, the combining marks dropped, the case folded: "Équipe" and "equipe" fold alike.
inline QString folded(const QString& text) {
  const QString decomposed = text.normalized(QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (const QChar c : decomposed)
    if (c.category() != QChar::Mark_NonSpacing) out.append(c);
  return out.toCaseFolded();
}

// Only spaces and tabs are trimmed at both ends; a line break stays.
inline QString trimmedBlanks(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

// Whether `text` holds `query` once both are folded; an empty query is in every text.
inline bool contains(const QString& text, const QString& query) { return folded(text).contains(folded(query)); }

}  // namespace TextFold
