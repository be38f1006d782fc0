#pragma once

#include <QString>
#include <QXmlStreamWriter>

namespace XmlText {

// Characters XML 1.0 cannot carry (controls other than tab, line feed and carriage return, U+FFFE, U+FFFF, a half of
// a surrogate pair) become U+FFFD: the stream writer would otherwise stop at them.
inline QString carried(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    const char16_t u = c.unicode();
    const bool control = u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r';
    if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
      out += c;
      out += text[++i];
    } else if (control || u == 0xFFFE || u == 0xFFFF || c.isSurrogate()) {
      out += QChar(0xFFFD);
    } else {
      out += c;
    }
  }
  return out;
}

// Text between tags, with tab, line feed and carriage return as character references so that they survive a
// reader's line-end handling and a value stays on one line.
inline void writeText(QXmlStreamWriter& xml, const QString& text) {
  const QString clean = carried(text);
  qsizetype from = 0;
  for (qsizetype i = 0; i < clean.size(); ++i) {
    const char16_t u = clean[i].unicode();
    if (u != u'\t' && u != u'\n' && u != u'\r') continue;
    xml.writeCharacters(clean.sliced(from, i - from));
    xml.writeEntityReference(QStringLiteral("#%1").arg(int(u)));
    from = i + 1;
  }
  xml.writeCharacters(clean.sliced(from));
}

inline void writeTextElement(QXmlStreamWriter& xml, const QString& name, const QString& text) {
  xml.writeStartElement(name);
  writeText(xml, text);
  xml.writeEndElement();
}

// The writer itself writes tab, line feed and carriage return in a value as character references.
inline void writeAttribute(QXmlStreamWriter& xml, const QString& name, const QString& value) {
  xml.writeAttribute(name, carried(value));
}

}  // namespace XmlText
