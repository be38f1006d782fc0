#include "platform/fs_name.h"

#include <cstring>
#include <optional>

namespace FsName {

namespace {

constexpr char16_t escapeBase = 0xDC00;  // byte b (0x80..0xFF) <-> U+DC00 + b

bool isEscape(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the strict UTF-8 sequence at p (of n bytes left) and its code point; 0 when it is not one.
int sequence(const unsigned char* p, qsizetype n, char32_t& cp) {
  const unsigned char b = p[0];
  if (b < 0x80) {
    cp = b;
    return 1;
  }
  int length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
    cp = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    cp = b & 0x0F;
    if (b == 0xE0) low = 0xA0;   // no overlong forms
    if (b == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    cp = b & 0x07;
    if (b == 0xF0) low = 0x90;   // no overlong forms
    if (b == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;  // a lone continuation byte, C0, C1 (always overlong) or F5..FF
  }
  if (n < length || p[1] < low || p[1] > high) return 0;
  cp = (cp << 6) | (p[1] & 0x3F);
  for (int i = 2; i < length; ++i) {
    if (!continuation(p[i])) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return length;
}

}  // namespace

QString decode(const QByteArray& bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype n = bytes.size();
  qsizetype i = 0;
  while (i < n && p[i] < 0x80) ++i;
  if (i == n) return QString::fromLatin1(bytes);  // ASCII, the usual case

  QString out;
  out.reserve(n);
  out.append(QLatin1StringView(bytes.constData(), i));
  while (i < n) {
    char32_t cp = 0;
    const int length = sequence(p + i, n - i, cp);
    if (length == 0) {
      out.append(QChar(char16_t(escapeBase + p[i])));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      out.append(QChar(QChar::highSurrogate(cp)));
      out.append(QChar(QChar::lowSurrogate(cp)));
    } else {
      out.append(QChar(char16_t(cp)));
    }
    i += length;
  }
  return out;
}

QString decode(const char* bytes) { return decode(QByteArray::fromRawData(bytes, qsizetype(std::strlen(bytes)))); }

QByteArray encode(const QString& text) {
  const auto* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && s[i] < 0x80) ++i;
  if (i == n) return text.toLatin1();

  // At most three bytes a UTF-16 unit (a pair of them makes four), written in place.
  QByteArray out(n * 3, Qt::Uninitialized);
  char* o = out.data();
  for (qsizetype k = 0; k < i; ++k) *o++ = char(s[k]);
  const auto put = [&o](char32_t cp) {
    if (cp < 0x80) {
      *o++ = char(cp);
    } else if (cp < 0x800) {
      *o++ = char(0xC0 | (cp >> 6));
      *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *o++ = char(0xE0 | (cp >> 12));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    } else {
      *o++ = char(0xF0 | (cp >> 18));
      *o++ = char(0x80 | ((cp >> 12) & 0x3F));
      *o++ = char(0x80 | ((cp >> 6) & 0x3F));
      *o++ = char(0x80 | (cp & 0x3F));
    }
  };
  for (; i < n; ++i) {
    const char16_t c = s[i];
    if (c < 0x80) {
      *o++ = char(c);
    } else if (isEscape(c)) {
      *o++ = char(c - escapeBase);
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
      put(QChar::surrogateToUcs4(c, s[i + 1]));
      ++i;
    } else if (QChar::isSurrogate(c)) {
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  out.truncate(o - out.constData());
  return out;
}

QString display(const QString& text) {
  if (!hasEscapes(text)) return text;
  QString out = text;
  for (qsizetype i = 0; i < out.size(); ++i) {
    const char16_t c = out[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < out.size() && QChar::isLowSurrogate(out[i + 1].unicode()))
      ++i;
    else if (isEscape(c))
      out[i] = QChar(QChar::ReplacementCharacter);
  }
  return out;
}

bool hasEscapes(const QString& text) {
  const auto* s = reinterpret_cast<const char16_t*>(text.constData());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (QChar::isHighSurrogate(s[i]) && i + 1 < text.size() && QChar::isLowSurrogate(s[i + 1]))
      ++i;
    else if (isEscape(s[i]))
      return true;
  }
  return false;
}

namespace {

// Applies `convert` to the runs of text between escaped bytes, which stay where they are.
template <class Convert>
QString keepingEscapes(const QString& text, Convert convert) {
  if (!hasEscapes(text)) return convert(text);
  QString out;
  out.reserve(text.size());
  qsizetype start = 0;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      ++i;
      continue;
    }
    if (!isEscape(c)) continue;
    out += convert(text.mid(start, i - start));
    out += text[i];
    start = i + 1;
  }
  out += convert(text.mid(start));
  return out;
}

// Most card and project names are ASCII, where every case mapping is the plain one: the planner maps tens of
// thousands of them, and Qt's Unicode tables cost several times more. Nothing when the text is not ASCII.
std::optional<QString> asciiCase(const QString& text, char16_t from, char16_t to) {
  const auto* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  qsizetype first = -1;
  for (qsizetype i = 0; i < n; ++i) {
    if (s[i] >= 0x80) return std::nullopt;
    if (first < 0 && s[i] >= from && s[i] <= from + 25) first = i;
  }
  if (first < 0) return text;
  QString out = text;
  auto* d = reinterpret_cast<char16_t*>(out.data());
  for (qsizetype i = first; i < n; ++i)
    if (d[i] >= from && d[i] <= from + 25) d[i] = char16_t(d[i] - from + to);
  return out;
}

}  // namespace

QString toUpper(const QString& text) {
  if (std::optional<QString> ascii = asciiCase(text, u'a', u'A')) return *std::move(ascii);
  return keepingEscapes(text, [](const QString& s) { return s.toUpper(); });
}

QString toLower(const QString& text) {
  if (std::optional<QString> ascii = asciiCase(text, u'A', u'a')) return *std::move(ascii);
  return keepingEscapes(text, [](const QString& s) { return s.toLower(); });
}

QString toCaseFolded(const QString& text) {
  if (std::optional<QString> ascii = asciiCase(text, u'A', u'a')) return *std::move(ascii);
  return keepingEscapes(text, [](const QString& s) { return s.toCaseFolded(); });
}

QString cutToBytes(QString text, qsizetype maxBytes) {
  while (!text.isEmpty() && encode(text).size() > maxBytes) {
    const qsizetype n = text.size();
    text.chop(n >= 2 && text[n - 1].isLowSurrogate() && text[n - 2].isHighSurrogate() ? 2 : 1);
  }
  return text;
}

}  // namespace FsName
