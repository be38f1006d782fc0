/*
 * Splits the text on commas; a set of lower-cased words spots repeats while a separate list keeps
 * the typed spelling and order.
 */
#include "core/ingest/shooting_note.h"

#include <QSet>

namespace ShootingNote {

QStringList keywords(const QString& text) {
  QStringList kept;
  QSet<QString> seen;
  for (const QString& piece : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QString word = piece.simplified();
    // A piece of blanks alone passes SkipEmptyParts and is empty only once simplified.
    if (word.isEmpty() || seen.contains(word.toLower())) continue;
    seen.insert(word.toLower());
    kept.append(word);
  }
  return kept;
}

}  // namespace ShootingNote
