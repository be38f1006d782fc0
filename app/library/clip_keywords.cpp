/*
 * Trims typed keywords and picks suggestions by a linear pass over the library's list, stopping
 * once maxSuggestions is reached.
 */
#include "app/library/clip_keywords.h"

#include <QLocale>

namespace ClipKeywords {

namespace {

bool horizontalSpace(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

QString trimmed(const QString& text) {
  qsizetype start = 0, end = text.size();
  while (start < end && horizontalSpace(text[start])) ++start;
  while (end > start && horizontalSpace(text[end - 1])) --end;
  return text.mid(start, end - start);
}

QStringList suggestions(const QStringList& library, const QString& typed, const QStringList& shown) {
  if (typed.size() < 2) return {};
  const QLocale locale;
  const QString needle = locale.toLower(typed);
  QStringList out;
  for (const QString& k : library) {
    // Case counts for shown but not for the search: with "Mer" shown, "mer" may still be proposed.
    // The typed text is searched untrimmed.
    if (shown.contains(k) || !locale.toLower(k).contains(needle)) continue;
    out << k;
    if (out.size() == maxSuggestions) break;
  }
  return out;
}

}  // namespace ClipKeywords
