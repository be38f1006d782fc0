#pragma once

#include <QString>

namespace XmlText {

// A value between tags or in quotes: & < > " replaced; tab, line feed and carriage return written as character
// references so they survive and a value stays on one line; other characters XML 1.0 cannot carry become U+FFFD.
inline QString escape(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    if (u == u'&') out += QLatin1String("&amp;");
    else if (u == u'<') out += QLatin1String("&lt;");
    else if (u == u'>') out += QLatin1String("&gt;");
    else if (u == u'"') out += QLatin1String("&quot;");
    else if (u == u'\t' || u == u'\n' || u == u'\r') out += QStringLiteral("&#%1;").arg(int(u));
    else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF) out += QChar(0xFFFD);
    else if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
    } else if (c.isSurrogate()) out += QChar(0xFFFD);
    else out += c;
  }
  return out;
}

}  // namespace XmlText
