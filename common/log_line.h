#pragma once

#include <QString>

// The application's logs keep one line per entry, and their readers split them at line feeds. A name in an entry
// comes from a card, a disk, a file or a teammate: a line break in it would start a line of its own, without a stamp
// or with a forged one, other control characters would act on the terminal that shows the log, and a direction
// override would show the rest of the line backwards.
namespace LogLine {

// The text with each line break, other control character and direction mark, embedding, override or isolate written
// as a visible escape ("\n", "\t", "\x1b", "\u2028", "\u202e"); every other character kept as it is. A mark
// (U+200E, U+200F, U+061C) is invisible but strong: in a right-to-left run it turns the digits and signs after it
// around, « 1 - 2 » drawn as « 2 - 1 ».
inline QString oneLine(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == u'\n')
      out += QStringLiteral("\\n");
    else if (u == u'\r')
      out += QStringLiteral("\\r");
    else if (u == u'\t')
      out += QStringLiteral("\\t");
    else if (u < 0x20 || (u >= 0x7f && u < 0xa0))
      out += QStringLiteral("\\x%1").arg(int(u), 2, 16, QLatin1Char('0'));
    else if (u == 0x2028 || u == 0x2029 || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069) ||
             u == 0x200e || u == 0x200f || u == 0x061c)
      out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QLatin1Char('0'));
    else
      out += c;
  }
  return out;
}

}  // namespace LogLine
