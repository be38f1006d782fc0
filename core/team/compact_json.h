#pragma once

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

// JSON written as QJsonDocument::toJson(Compact) writes it, straight into one byte array: the caller gives each
// object's keys in sorted order, as a QJsonObject keeps them. The team's digests and packets are made this way,
// without a value per field.
class CompactJson {
 public:
  explicit CompactJson(qsizetype reserve = 512) {
    out_.reserve(reserve);
    open('{');
  }

  void open(char bracket) {
    put(bracket);
    first_ = true;
  }
  void close(char bracket) {
    put(bracket);
    first_ = false;
  }
  // The key of the next value, or a comma before the next array element when `key` is null.
  void name(const char* key) {
    if (!first_) put(',');
    first_ = false;
    if (!key) return;
    const size_t n = std::strlen(key);
    char* to = grow(qsizetype(n) + 3);
    *to++ = '"';
    std::memcpy(to, key, n);
    to[n] = '"';
    to[n + 1] = ':';
  }

  void text(const char* key, const QString& value) {
    name(key);
    quoted(value);
  }
  void text(const char* key, const std::optional<QString>& value) {
    if (value) text(key, *value);
  }
  void integer(const char* key, qint64 value) {
    name(key);
    whole(value);
  }
  void boolean(const char* key, bool value) {
    name(key);
    const char* text = value ? "true" : "false";
    const size_t n = value ? 4 : 5;
    std::memcpy(grow(qsizetype(n)), text, n);
  }
  void integer(const char* key, const std::optional<qint64>& value) {
    if (value) integer(key, *value);
  }
  void number(const char* key, double value) {
    name(key);
    // An integral double within 2^53 is kept as an integer, as QJsonValue keeps it.
    if (value == std::trunc(value) && std::abs(value) <= 9007199254740992.0)
      whole(qint64(value));
    else
      out_ += QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
  }
  void number(const char* key, const std::optional<double>& value) {
    if (value) number(key, *value);
  }
  // Seconds since 2001-01-01T00:00:00Z, with their fraction, as the changes carry their dates.
  void date(const char* key, const QDateTime& value) {
    number(key, double(value.toMSecsSinceEpoch() - referenceMs) / 1000.0);
  }
  void date(const char* key, const std::optional<QDateTime>& value) {
    if (value) date(key, *value);
  }
  void texts(const char* key, const QStringList& values) {
    name(key);
    open('[');
    for (const QString& v : values) {
      name(nullptr);
      quoted(v);
    }
    close(']');
  }
  // Text known to be printable ASCII without quote or backslash (base64, numbers in hexadecimal).
  void plain(const char* key, const QByteArray& value) {
    name(key);
    put('"');
    std::memcpy(grow(value.size()), value.constData(), size_t(value.size()));
    put('"');
  }

  QByteArray& bytes() { return out_; }
  // Empty again, its room kept, with an object open: one writer for many texts.
  void restart() {
    out_.resize(0);
    first_ = true;
    open('{');
  }
  QByteArray finish() {
    close('}');
    return out_;
  }

  static constexpr qint64 referenceMs = 978307200000;

 private:
  // Room for n more bytes at the end, where the caller writes them: the text grows by small pieces, most of them
  // a few bytes long, without a call into the byte array's general insert for each.
  char* grow(qsizetype n) {
    const qsizetype size = out_.size();
    if (size + n > out_.capacity()) out_.reserve(std::max(2 * out_.capacity(), size + n));
    out_.resize(size + n);
    return out_.data() + size;
  }
  void put(char c) { *grow(1) = c; }
  void whole(qint64 value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::memcpy(grow(end - digits), digits, size_t(end - digits));
  }

  void quoted(const QString& s) {
    static const char hex[] = "0123456789abcdef";
    put('"');
    const char16_t* at = reinterpret_cast<const char16_t*>(s.constData());
    const char16_t* const end = at + s.size();
    while (at != end) {
      // A run of printable ASCII goes in at once: most of a path or a name.
      const char16_t* run = at;
      while (run != end && *run >= 0x20 && *run < 0x80 && *run != u'"' && *run != u'\\') ++run;
      if (run != at) {
        char* to = grow(run - at);
        while (at != run) *to++ = char(*at++);
        if (at == end) break;
      }
      const char16_t u = *at++;
      if (u >= 0x80) {
        const char32_t code = u;
        if (QChar::isHighSurrogate(u) && at != end && QChar::isLowSurrogate(*at)) {
          appendUtf8(QChar::surrogateToUcs4(u, *at++));
        } else if (QChar::isSurrogate(code)) {
          // A lone half of a pair has no UTF-8: its escape.
          out_ += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out_ += hex[(u >> shift) & 0xf];
        } else {
          appendUtf8(code);
        }
        continue;
      }
      switch (u) {
        case u'"': out_ += "\\\""; break;
        case u'\\': out_ += "\\\\"; break;
        case u'\b': out_ += "\\b"; break;
        case u'\f': out_ += "\\f"; break;
        case u'\n': out_ += "\\n"; break;
        case u'\r': out_ += "\\r"; break;
        case u'\t': out_ += "\\t"; break;
        default:
          out_ += "\\u00";
          out_ += hex[u >> 4];
          out_ += hex[u & 0xf];
      }
    }
    put('"');
  }
  void appendUtf8(char32_t c) {
    if (c < 0x800) {
      out_ += char(0xc0 | (c >> 6));
    } else if (c < 0x10000) {
      out_ += char(0xe0 | (c >> 12));
      out_ += char(0x80 | ((c >> 6) & 0x3f));
    } else {
      out_ += char(0xf0 | (c >> 18));
      out_ += char(0x80 | ((c >> 12) & 0x3f));
      out_ += char(0x80 | ((c >> 6) & 0x3f));
    }
    out_ += char(0x80 | (c & 0x3f));
  }

  QByteArray out_;
  bool first_ = true;
};
