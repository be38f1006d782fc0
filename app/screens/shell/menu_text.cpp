/*
 * Doubles ampersands for widgets that read them as shortcut marks, and undoes the doubling in one
 * left-to-right pass.
 */
#include "app/screens/shell/menu_text.h"

#include "common/shown_name.h"

namespace MenuText {

QString literal(const QString& name) { return ShownName::of(name).replace(QLatin1Char('&'), QStringLiteral("&&")); }

QString shown(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text.at(i) != QLatin1Char('&')) {
      out += text.at(i);
      continue;
    }
    if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
      out += QLatin1Char('&');
      // Skips the pair's second half, so "&&&&" gives "&&" and not "&&&".
      ++i;
    }
  }
  return out;
}

}  // namespace MenuText
