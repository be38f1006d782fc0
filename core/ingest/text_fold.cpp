/*
 * Decomposes the text so that an accent becomes a separate mark, drops the marks and recomposes
 * the rest.
 */
#include "core/ingest/text_fold.h"

namespace TextFold {

QString withoutDiacritics(const QString& text, bool foldWidth) {
  const QString decomposed = text.normalized(foldWidth ? QString::NormalizationForm_KD : QString::NormalizationForm_D);
  QString out;
  out.reserve(decomposed.size());
  for (QChar c : decomposed) {
    const auto category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
      continue;
    out.append(c);
  }
  // Rejoins what was split without marks, such as Hangul syllables, whose parts are letters.
  return out.normalized(QString::NormalizationForm_C);
}

}  // namespace TextFold
