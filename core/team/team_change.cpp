/*
 * Turns the team's changes and batches into JSON and sealed packets, and back. On the way out,
 * cut() writes each change once as compact text and groups the texts into runs, and seal() wraps
 * each run in a batch object and seals it with the team key. On the way in, openBatch() opens the
 * packet and tries CanonicalBatch, a strict one-pass reader, then falls back to QJsonDocument and
 * the fromJson() functions when it declines. The two writers (toJson() and writeChangeFields())
 * and the two readers must agree on keys, types and limits, so a new field has to be added to all
 * four. Between opening and sealing no state is shared but constant name tables.
 */
#include "core/team/team_change.h"

#include "core/team/compact_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <QUtf8StringView>

#include <array>
#include <charconv>
#include <cmath>

namespace {

// Dates are seconds since 2001-01-01T00:00:00Z, as numbers with their fraction.
const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

// Milliseconds become seconds with a fraction: one and a half seconds after the reference gives
// 1.5, and a date before 2001 gives a negative number.
double dateNumber(const QDateTime& d) { return double(d.toMSecsSinceEpoch() - reference) / 1000.0; }

// The position of a name is the numeric value of its Kind, in both directions: "gone" is at 3, as
// Kind::gone is. Reordering either list without the other would silently change what a packet
// says.
const QStringList& kindNames() {
  static const QStringList n{QStringLiteral("computer"), QStringLiteral("volume"),   QStringLiteral("file"),
                             QStringLiteral("gone"),     QStringLiteral("keywords"), QStringLiteral("thumbnail"),
                             QStringLiteral("project"),  QStringLiteral("setting")};
  return n;
}
// In the order of TeamDiskRole, since the index is cast to the enum. These words travel in
// packets; label() holds the ones for display.
const QStringList& diskRoleNames() {
  static const QStringList n{QStringLiteral("travail"), QStringLiteral("sauvegarde"), QStringLiteral("archive")};
  return n;
}
// In the order of TeamRole, for the same reason.
const QStringList& roleNames() {
  static const QStringList n{QStringLiteral("admin"), QStringLiteral("membre"), QStringLiteral("lecture")};
  return n;
}

// A reader that fails the whole change on the first value of the wrong type.
struct Reader {
  // A reference, not a copy: the object has to outlive the reader.
  const QJsonObject& o;
  // Goes from true to false and never back, so a caller can read many fields in a row and check
  // once at the end. A refused value leaves its field as it was.
  bool ok = true;

  QJsonValue at(const char* key) const { return o.value(QLatin1String(key)); }
  // A null counts as a missing key, not as a value of the wrong type.
  static bool absent(const QJsonValue& v) { return v.isUndefined() || v.isNull(); }

  void text(const char* key, std::optional<QString>& out) {
    const QJsonValue v = at(key);
    if (absent(v)) return;
    if (!v.isString())
      ok = false;
    else
      out = v.toString();
  }
  // Integers exact to 64 bits: a fraction, or a number beyond them, is no integer.
  void integer(const char* key, std::optional<qint64>& out) {
    const QJsonValue v = at(key);
    if (absent(v)) return;
    const QVariant var = v.toVariant();
    if (var.typeId() == QMetaType::LongLong)
      out = var.toLongLong();
    else
      ok = false;
  }
  // isDouble() holds for integers too, so a frame rate written 25 is taken as well as 25.0.
  void number(const char* key, std::optional<double>& out) {
    const QJsonValue v = at(key);
    if (absent(v)) return;
    if (!v.isDouble())
      ok = false;
    else
      out = v.toDouble();
  }
  // When number() refuses the value, n stays empty and ok is already false, so the early return
  // loses nothing.
  void date(const char* key, std::optional<QDateTime>& out) {
    std::optional<double> n;
    number(key, n);
    if (!n) return;
    // The bound keeps the conversion in range: 1e13 seconds is 1e16 milliseconds, far below the
    // 9.2e18 a qint64 holds. Without it llround could be handed a number it cannot represent.
    if (!std::isfinite(*n) || std::abs(*n) > 1e13) {
      ok = false;
      return;
    }
    out = dateOf(*n);
  }
  // A UTC date held in the value itself: a zone would be one allocation per date read, and its offset looked up
  // again each time the date is written.
  static QDateTime dateOf(double n) {
    // Rounds instead of truncating, because a fraction such as .001 has no exact double and the
    // product can land just under the whole millisecond. The general and the canonical reader both
    // come through here, so they give equal dates.
    return QDateTime::fromMSecsSinceEpoch(reference + qint64(std::llround(n * 1000)), Qt::UTC);
  }
};

// A change written as toJson() and QJsonDocument::toJson(Compact) write it, keys in their sorted order.
void writeChange(CompactJson& json, const TeamChange& c) {
  // Checked before a byte is written, since JSON has no form for NaN or infinity. toJson() refuses
  // the same two fields with the same error.
  for (const std::optional<double>& v : {c.duration, c.fps})
    if (v && !std::isfinite(*v)) throw TeamError(TeamError::Kind::badPacket);
  json.name(nullptr);
  json.open('{');
  writeChangeFields(json, c, ChangeText::whole);
  json.close('}');
}

// Reads a batch in the form the writers above give it (no blank, keys once each in sorted order, only known keys,
// every value of its type) straight into the batch, without a value per field. Anything else it leaves to the
// general reader, which alone decides what it refuses: this one only takes what that one takes, read the same.
class CanonicalBatch {
 public:
  // Keeps pointers into the text, as do the key views compared later: the bytes must stay alive
  // and unchanged while reading.
  explicit CanonicalBatch(const QByteArray& text) : at_(text.constData()), end_(text.constData() + text.size()) {}

  // An empty result means "not in this form", not "invalid". The cursor is not put back on
  // failure, so an instance serves for one read.
  std::optional<TeamBatch> read() {
    TeamBatch b;
    bool version = false, changes = false;
    QByteArrayView previous;
    if (!take('{')) return std::nullopt;
    if (!take('}')) {
      do {
        QByteArrayView key;
        if (!keyAfter(previous, key)) return std::nullopt;
        if (key == "changes") {
          if (!readChanges(b.changes)) return std::nullopt;
          changes = true;
        } else if (key == "generation") {
          const auto n = integer();
          // Zero and negative numbers are refused by fromJson() too; the writers leave the key out
          // instead of writing 0.
          if (!n || *n <= 0) return std::nullopt;
          b.generation = *n;
        } else if (key == "publique") {
          auto s = string();
          if (!s) return std::nullopt;
          const auto raw = QByteArray::fromBase64Encoding(s->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
          // The same length test as in fromJson(), so that neither reader takes a key the other
          // refuses.
          if (!raw || raw.decoded.size() != 32) return std::nullopt;
          b.publicKey = *raw;
        } else if (key == "sender") {
          auto s = string();
          if (!s) return std::nullopt;
          b.sender = *s;
        } else if (key == "sequence") {
          const auto n = integer();
          if (!n || *n <= 0) return std::nullopt;
          b.sequence = *n;
        } else if (key == "version") {
          const auto n = integer();
          // Any integer is taken here. openBatch() decides what a version other than 1 means.
          if (!n) return std::nullopt;
          b.version = *n;
          version = true;
        } else {
          // Also the way out for "rotation", which this reader does not know: a batch that carries
          // one is read by fromJson().
          return std::nullopt;
        }
      } while (take(','));
      if (!take('}')) return std::nullopt;
    }
    // Nothing may follow the closing brace, and "version" and "changes" are both required, as in
    // fromJson(). An empty object therefore gets this far and is declined.
    if (at_ != end_ || !version || !changes) return std::nullopt;
    return b;
  }

 private:
  // Moves on only when the character matches, so a failed take can be followed by a try at another
  // character.
  bool take(char c) {
    if (at_ == end_ || *at_ != c) return false;
    ++at_;
    return true;
  }

  // A key of letters only, above the one before it, and its colon.
  bool keyAfter(QByteArrayView& previous, QByteArrayView& key) {
    if (!take('"')) return false;
    const char* start = at_;
    // The digits 6 and 4 are let in for "xxh64". An escape in a key stops the loop at the
    // backslash, and the missing quote then hands the text to the general reader.
    while (at_ != end_ && ((*at_ >= 'a' && *at_ <= 'z') || (*at_ >= 'A' && *at_ <= 'Z') || *at_ == '6' || *at_ == '4'))
      ++at_;
    key = QByteArrayView(start, at_ - start);
    if (!take('"') || !take(':')) return false;
    // Strictly above, so a repeated key is declined as well as an unsorted one: "fps" then "free"
    // passes, "fps" then "fps" does not. The first key has a null view before it and skips the
    // test.
    if (!previous.isNull() && !(previous.compare(key) < 0)) return false;
    previous = key;
    return true;
  }

  // Copies plain stretches whole and handles escapes one by one: for a\nb it flushes "a", appends
  // the line feed, and starts a new run at "b". The flag wide says whether the current run holds a
  // byte above 0x7F and needs decoding as UTF-8.
  std::optional<QString> string() {
    if (!take('"')) return std::nullopt;
    QString out;
    const char* run = at_;
    bool wide = false;
    const auto flush = [&](const char* upTo) -> bool {
      const QByteArrayView bytes(run, upTo - run);
      if (wide) {
        // Checked first because fromUtf8() does not fail on bad bytes: it puts replacement
        // characters in their place, and the text would be altered unnoticed.
        if (!QUtf8StringView(bytes.data(), bytes.size()).isValidUtf8()) return false;
        out += QString::fromUtf8(bytes);
      } else {
        out += QLatin1StringView(bytes.data(), bytes.size());
      }
      wide = false;
      return true;
    };
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        if (!flush(at_)) return std::nullopt;
        ++at_;
        // A text that is all ASCII was taken as Latin-1: the same characters.
        return out;
      }
      // JSON wants control characters escaped, so a raw one is not the writers' form.
      if (c < 0x20) return std::nullopt;
      if (c >= 0x80) {
        wide = true;
        ++at_;
        continue;
      }
      if (c != '\\') {
        ++at_;
        continue;
      }
      if (!flush(at_)) return std::nullopt;
      ++at_;
      if (at_ == end_) return std::nullopt;
      const char e = *at_++;
      switch (e) {
        case '"': out += QLatin1Char('"'); break;
        case '\\': out += QLatin1Char('\\'); break;
        case '/': out += QLatin1Char('/'); break;
        case 'b': out += QLatin1Char('\b'); break;
        case 'f': out += QLatin1Char('\f'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'u': {
          // All four hex digits must be there before the loop, which reads without looking at the
          // end again.
          if (end_ - at_ < 4) return std::nullopt;
          char16_t u = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = *at_++;
            const int v = h >= '0' && h <= '9'   ? h - '0'
                          : h >= 'a' && h <= 'f' ? h - 'a' + 10
                          : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                 : -1;
            if (v < 0) return std::nullopt;
            // Each digit shifts the ones before it by four bits: 00e9 goes 0, 0, 14, then 14 * 16
            // + 9 = 233, the letter é.
            u = char16_t(u * 16 + v);
          }
          // Halves of pairs, and the zero character, are the general reader's.
          if (QChar::isSurrogate(u) || u == 0) return std::nullopt;
          out += QChar(u);
          break;
        }
        default: return std::nullopt;
      }
      // The next run starts after the escape; otherwise its raw characters would be copied too.
      run = at_;
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }

  // A JSON number: its text, and whether it is written as an integer.
  bool numberText(std::string_view& text, bool& integral) {
    const char* start = at_;
    integral = true;
    if (at_ != end_ && *at_ == '-') ++at_;
    const auto digits = [&] {
      const char* from = at_;
      while (at_ != end_ && *at_ >= '0' && *at_ <= '9') ++at_;
      return at_ - from;
    };
    const char* first = at_;
    const auto n = digits();
    // At least one digit, and no leading zero: "0" and "10" pass, "-" has no digit and "007" has
    // three starting with 0.
    if (n == 0 || (n > 1 && *first == '0')) return false;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      integral = false;
      if (digits() == 0) return false;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      integral = false;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (digits() == 0) return false;
    }
    text = std::string_view(start, size_t(at_ - start));
    return true;
  }
  // Takes only what is written as an integer: 5.0 and 5e0 are left to the general reader. So are a
  // number beyond 64 bits, for which from_chars reports an error, and -0, whose sign a qint64
  // would lose.
  std::optional<qint64> integer() {
    std::string_view text;
    bool integral = false;
    if (!numberText(text, integral) || !integral || text == "-0") return std::nullopt;
    qint64 n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return n;
  }
  std::optional<double> number() {
    std::string_view text;
    bool integral = false;
    if (!numberText(text, integral)) return std::nullopt;
    if (integral) {
      // An integer is kept as one and read as a double from it.
      qint64 n = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (error != std::errc() || end != text.data() + text.size() || text == "-0") return std::nullopt;
      // Converted from the 64-bit integer and not parsed as a double, to go the same way as an
      // integer held in a QJsonValue.
      return double(n);
    }
    double d = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(d)) return std::nullopt;
    return d;
  }
  std::optional<QDateTime> date() {
    const auto n = number();
    // The same bound as Reader::date; number() has already ruled out infinities.
    if (!n || std::abs(*n) > 1e13) return std::nullopt;
    return Reader::dateOf(*n);
  }

  bool readChanges(QList<TeamChange>& changes) {
    if (!take('[')) return false;
    if (take(']')) return true;
    do {
      // Filled in place in the list, which saves a move per change. A failure leaves a half-read
      // change there, but read() then drops the whole batch.
      TeamChange& c = changes.emplace_back();
      if (!readChange(c)) return false;
    } while (take(','));
    return take(']');
  }

  // Declines the whole batch on the first field that does not fit, a null included; the general
  // reader takes a null as absent. An unknown key ends here too, whereas fromJson() ignores it.
  bool readChange(TeamChange& c) {
    if (!take('{')) return false;
    bool kind = false, date = false;
    QByteArrayView previous;
    const auto text = [&](std::optional<QString>& out) {
      out = string();
      return bool(out);
    };
    const auto whole = [&](std::optional<qint64>& out) {
      out = integer();
      return bool(out);
    };
    const auto real = [&](std::optional<double>& out) {
      out = number();
      return bool(out);
    };
    const auto dated = [&](std::optional<QDateTime>& out) {
      // Written with this-> because the local flag date hides the method of that name.
      out = this->date();
      return bool(out);
    };
    if (!take('}')) {
      do {
        QByteArrayView key;
        // The empty key has to be stopped here: front() below needs at least one character.
        if (!keyAfter(previous, key) || key.isEmpty()) return false;
        bool ok = false;
        // The first letter narrows the choice to a handful of comparisons. A key that matches none
        // leaves ok false.
        switch (key.front()) {
          case 'c':
            ok = key == "camera"         ? text(c.camera)
                 : key == "capacity"     ? whole(c.capacity)
                 : key == "captureDate"  ? dated(c.captureDate)
                 : key == "codec"        ? text(c.codec)
                 : key == "computerName" ? text(c.computerName)
                                         : false;
            break;
          case 'd':
            if (key == "date") {
              // Read into a temporary since c.date is a plain QDateTime, not an optional.
              std::optional<QDateTime> d;
              ok = dated(d);
              if (ok) c.date = *d;
              date = ok;
            } else {
              ok = key == "duration" && real(c.duration);
            }
            break;
          case 'f': ok = key == "fps" ? real(c.fps) : key == "free" && whole(c.free); break;
          case 'h': ok = key == "height" && whole(c.height); break;
          case 'k':
            if (key == "keywords") {
              ok = readWords(c.keywords);
            } else if (key == "kind") {
              std::optional<QString> k;
              // A text that is no known kind gives an empty optional, so ok stays false, as does a
              // value that is no text.
              const auto known = text(k) ? teamChangeKindFromString(*k) : std::nullopt;
              ok = bool(known);
              if (ok) c.kind = *known;
              kind = ok;
            }
            break;
          case 'l': ok = key == "label" && text(c.label); break;
          case 'm': ok = key == "mediaKind" ? text(c.mediaKind) : key == "modified" && dated(c.modified); break;
          case 'p':
            ok = key == "path"          ? text(c.path)
                 : key == "person"      ? text(c.person)
                 : key == "project"     ? text(c.project)
                 : key == "projectName" ? text(c.projectName)
                                        : false;
            break;
          case 'r':
            if (key == "role") {
              std::optional<QString> r;
              if (text(r)) c.role = teamDiskRoleFromString(*r);
              // An unknown role leaves c.role empty, which is the failure signal here.
              ok = bool(c.role);
            }
            break;
          case 's':
            ok = key == "settingKey"     ? text(c.settingKey)
                 : key == "settingValue" ? text(c.settingValue)
                 : key == "size"         ? whole(c.size)
                                         : false;
            break;
          case 't':
            if (key == "thumbnail") {
              std::optional<QString> t;
              if (text(t)) {
                const QByteArray latin = t->toLatin1();
                auto bytes = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
                if (bytes && latin.size() == t->size()) c.thumbnail = std::move(*bytes);
              }
              ok = bool(c.thumbnail);
            }
            break;
          case 'v': ok = key == "volume" ? text(c.volume) : key == "volumeName" && text(c.volumeName); break;
          case 'w': ok = key == "width" && whole(c.width); break;
          case 'x': ok = key == "xxh64" && text(c.xxh64); break;
          default: break;
        }
        if (!ok) return false;
      } while (take(','));
      if (!take('}')) return false;
    }
    // The two fields fromJson() requires; all the others may be missing.
    return kind && date;
  }

  // The list is handed over only once complete. An empty array gives a present, empty list, which
  // is not the same as absent keywords.
  bool readWords(std::optional<QStringList>& out) {
    if (!take('[')) return false;
    QStringList words;
    if (!take(']')) {
      do {
        auto w = string();
        if (!w) return false;
        words.append(std::move(*w));
      } while (take(','));
      if (!take(']')) return false;
    }
    out = std::move(words);
    return true;
  }

  const char* at_;
  const char* const end_;
};

}  // namespace

// The order of the calls is the order of the keys in the text. It must stay sorted: a key out of
// place makes CanonicalBatch decline each packet that carries it, and the text would no longer
// match what QJsonDocument writes.
void writeChangeFields(CompactJson& json, const TeamChange& c, ChangeText form) {
  const bool whole = form == ChangeText::whole;
  json.text("camera", c.camera);
  json.integer("capacity", c.capacity);
  json.date("captureDate", c.captureDate);
  json.text("codec", c.codec);
  json.text("computerName", c.computerName);
  // With a fixed date and no keywords, two changes that differ in those two fields alone give the
  // same digest text.
  if (whole)
    json.date("date", c.date);
  else
    json.number("date", -double(CompactJson::referenceMs) / 1000.0);  // every digest dated 1970
  json.number("duration", c.duration);
  json.number("fps", c.fps);
  json.integer("free", c.free);
  json.integer("height", c.height);
  if (whole && c.keywords) json.texts("keywords", *c.keywords);
  json.text("kind", toString(c.kind));
  json.text("label", c.label);
  json.text("mediaKind", c.mediaKind);
  json.date("modified", c.modified);
  json.text("path", c.path);
  json.text("person", c.person);
  json.text("project", c.project);
  json.text("projectName", c.projectName);
  if (c.role) json.text("role", toString(*c.role));
  json.text("settingKey", c.settingKey);
  json.text("settingValue", c.settingValue);
  json.integer("size", c.size);
  if (c.thumbnail) json.plain("thumbnail", c.thumbnail->toBase64());
  json.text("volume", c.volume);
  json.text("volumeName", c.volumeName);
  json.integer("width", c.width);
  json.text("xxh64", c.xxh64);
}

// value() gives an empty string for a number outside the list, where operator[] would go out of
// bounds.
QString toString(TeamDiskRole role) { return diskRoleNames().value(int(role)); }
// An exact, case-sensitive match: "archive" is index 2 and so TeamDiskRole::archive, while
// "Archive", the label, is not found.
std::optional<TeamDiskRole> teamDiskRoleFromString(const QString& text) {
  const qsizetype i = diskRoleNames().indexOf(text);
  return i < 0 ? std::nullopt : std::optional(TeamDiskRole(i));
}
QString label(TeamDiskRole role) {
  switch (role) {
    case TeamDiskRole::travail: return QStringLiteral("Travail");
    case TeamDiskRole::sauvegarde: return QStringLiteral("Sauvegarde");
    case TeamDiskRole::archive: return QStringLiteral("Archive");
  }
  // Reached only by a value cast from outside the enum.
  return {};
}
QString toString(TeamRole role) { return roleNames().value(int(role)); }
std::optional<TeamRole> teamRoleFromString(const QString& text) {
  const qsizetype i = roleNames().indexOf(text);
  return i < 0 ? std::nullopt : std::optional(TeamRole(i));
}
QString toString(TeamChange::Kind kind) { return kindNames().value(int(kind)); }
std::optional<TeamChange::Kind> teamChangeKindFromString(const QString& text) {
  const qsizetype i = kindNames().indexOf(text);
  return i < 0 ? std::nullopt : std::optional(TeamChange::Kind(i));
}

TeamChange TeamChange::of(Kind kind) {
  TeamChange c;
  c.kind = kind;
  c.date = QDateTime::currentDateTimeUtc();
  return c;
}

// The order of insertion does not matter: QJsonObject keeps its keys sorted. Absent fields get no
// key at all, not a null.
QJsonObject TeamChange::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), toString(kind));
  o.insert(QStringLiteral("date"), dateNumber(date));
  auto text = [&](const char* key, const std::optional<QString>& v) {
    if (v) o.insert(QLatin1String(key), *v);
  };
  auto integer = [&](const char* key, const std::optional<qint64>& v) {
    // Inserted as a qint64, so a large size keeps all its digits and reads back as an integer.
    if (v) o.insert(QLatin1String(key), *v);
  };
  auto number = [&](const char* key, const std::optional<double>& v) {
    if (!v) return;
    if (!std::isfinite(*v)) throw TeamError(TeamError::Kind::badPacket);
    o.insert(QLatin1String(key), *v);
  };
  auto date = [&](const char* key, const std::optional<QDateTime>& v) {
    if (v) o.insert(QLatin1String(key), dateNumber(*v));
  };
  text("person", person);
  text("computerName", computerName);
  text("volume", volume);
  text("volumeName", volumeName);
  text("label", label);
  integer("capacity", capacity);
  integer("free", free);
  if (role) o.insert(QStringLiteral("role"), toString(*role));
  text("path", path);
  text("project", project);
  text("projectName", projectName);
  text("settingKey", settingKey);
  text("settingValue", settingValue);
  text("mediaKind", mediaKind);
  integer("size", size);
  date("modified", modified);
  date("captureDate", captureDate);
  text("camera", camera);
  number("duration", duration);
  integer("width", width);
  integer("height", height);
  number("fps", fps);
  text("codec", codec);
  text("xxh64", xxh64);
  if (keywords) o.insert(QStringLiteral("keywords"), QJsonArray::fromStringList(*keywords));
  if (thumbnail) o.insert(QStringLiteral("thumbnail"), QString::fromLatin1(thumbnail->toBase64()));
  return o;
}

// Kind and date are checked at once, since a change is nothing without them. The other scalars go
// through one Reader, whose verdict is read at the end.
std::optional<TeamChange> TeamChange::fromJson(const QJsonObject& o) {
  TeamChange c;
  const QJsonValue kind = o.value(QLatin1String("kind"));
  if (!kind.isString()) return std::nullopt;
  const auto k = teamChangeKindFromString(kind.toString());
  if (!k) return std::nullopt;
  c.kind = *k;
  Reader r{o};
  std::optional<QDateTime> date;
  r.date("date", date);
  // Covers a missing date and one of the wrong type alike: in both cases nothing was stored.
  if (!date) return std::nullopt;
  c.date = *date;
  r.text("person", c.person);
  r.text("computerName", c.computerName);
  r.text("volume", c.volume);
  r.text("volumeName", c.volumeName);
  r.text("label", c.label);
  r.integer("capacity", c.capacity);
  r.integer("free", c.free);
  std::optional<QString> role;
  r.text("role", role);
  // A role of the wrong type skips this block and is caught by r.ok below; a text that is no known
  // role is refused here.
  if (role) {
    c.role = teamDiskRoleFromString(*role);
    if (!c.role) return std::nullopt;
  }
  r.text("path", c.path);
  r.text("project", c.project);
  r.text("projectName", c.projectName);
  r.text("settingKey", c.settingKey);
  r.text("settingValue", c.settingValue);
  r.text("mediaKind", c.mediaKind);
  r.integer("size", c.size);
  r.date("modified", c.modified);
  r.date("captureDate", c.captureDate);
  r.text("camera", c.camera);
  r.number("duration", c.duration);
  r.integer("width", c.width);
  r.integer("height", c.height);
  r.number("fps", c.fps);
  r.text("codec", c.codec);
  r.text("xxh64", c.xxh64);
  const QJsonValue words = o.value(QLatin1String("keywords"));
  if (!Reader::absent(words)) {
    if (!words.isArray()) return std::nullopt;
    QStringList list;
    for (const auto& w : words.toArray()) {
      // One element that is no text refuses the whole change; it is not skipped.
      if (!w.isString()) return std::nullopt;
      list.append(w.toString());
    }
    c.keywords = list;
  }
  std::optional<QString> thumbnail;
  r.text("thumbnail", thumbnail);
  if (thumbnail) {
    const auto bytes = QByteArray::fromBase64Encoding(thumbnail->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || thumbnail->toLatin1().size() != thumbnail->size()) return std::nullopt;
    c.thumbnail = *bytes;
  }
  // Where all the type errors noted along the way take effect, so it must come after the last read
  // through r.
  if (!r.ok) return std::nullopt;
  return c;
}

// Fields at their default are left out. For sequence and generation this is needed, not just
// shorter: the readers refuse a 0.
QJsonObject TeamBatch::toJson() const {
  QJsonArray list;
  for (const TeamChange& c : changes) list.append(c.toJson());
  QJsonObject o{{QStringLiteral("version"), version}, {QStringLiteral("changes"), list}};
  if (!sender.isEmpty()) o.insert(QStringLiteral("sender"), sender);
  if (sequence > 0) o.insert(QStringLiteral("sequence"), sequence);
  if (!publicKey.isEmpty()) o.insert(QStringLiteral("publique"), QString::fromLatin1(publicKey.toBase64()));
  if (generation > 0) o.insert(QStringLiteral("generation"), generation);
  if (rotation) o.insert(QStringLiteral("rotation"), *rotation);
  return o;
}

std::optional<TeamBatch> TeamBatch::fromJson(const QJsonObject& o) {
  TeamBatch b;
  const QVariant version = o.value(QLatin1String("version")).toVariant();
  const QJsonValue list = o.value(QLatin1String("changes"));
  // A version written as a fraction or as text is refused, but any integer passes; its meaning is
  // left to openBatch().
  if (version.typeId() != QMetaType::LongLong || !list.isArray()) return std::nullopt;
  b.version = version.toLongLong();
  const QJsonValue sender = o.value(QLatin1String("sender"));
  if (sender.isString())
    b.sender = sender.toString();
  else if (!sender.isUndefined() && !sender.isNull())
    return std::nullopt;
  const QJsonValue sequence = o.value(QLatin1String("sequence"));
  // Here a null counts as present and is refused, since it is no LongLong. For sender, publique
  // and rotation a null means absent.
  if (!sequence.isUndefined()) {
    const QVariant n = sequence.toVariant();
    if (n.typeId() != QMetaType::LongLong || n.toLongLong() <= 0) return std::nullopt;
    b.sequence = n.toLongLong();
  }
  const QJsonValue generation = o.value(QLatin1String("generation"));
  if (!generation.isUndefined()) {
    const QVariant n = generation.toVariant();
    if (n.typeId() != QMetaType::LongLong || n.toLongLong() <= 0) return std::nullopt;
    b.generation = n.toLongLong();
  }
  const QJsonValue publicKey = o.value(QLatin1String("publique"));
  if (!publicKey.isUndefined() && !publicKey.isNull()) {
    if (!publicKey.isString()) return std::nullopt;
    const auto raw =
        QByteArray::fromBase64Encoding(publicKey.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw || raw.decoded.size() != 32) return std::nullopt;
    b.publicKey = *raw;
  }
  const QJsonValue rotation = o.value(QLatin1String("rotation"));
  if (rotation.isObject())
    b.rotation = rotation.toObject();
  else if (!rotation.isUndefined() && !rotation.isNull())
    return std::nullopt;
  // All or nothing: one unreadable change refuses the batch, so a caller never gets part of it.
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) return std::nullopt;
    auto c = TeamChange::fromJson(v.toObject());
    if (!c) return std::nullopt;
    b.changes.append(*c);
  }
  return b;
}

// Sealing and opening must build the very same bytes, or the packet does not open. A change to the
// prefix, the separators or their order would shut out packets sealed before it.
QByteArray TeamBatch::associated(const QString& team, const QString& sender) {
  return "vantel-equipe\n" + team.toUtf8() + '\n' + sender.toUtf8();
}

// Fills each run greedily, in order: five small changes at two per packet give runs of 2, 2 and 1.
// No changes give no runs.
QList<QByteArray> TeamBatch::cut(const QList<TeamChange>& changes, int perPacket) {
  // A perPacket of zero or less counts as 1.
  const qsizetype most = std::max(1, perPacket);
  QList<QByteArray> out;
  CompactJson one;
  QByteArray run;
  qsizetype count = 0;
  for (const TeamChange& c : changes) {
    one.restart();
    writeChange(one, c);
    // The writer's opening brace stands for the comma before the change.
    const QByteArray& text = one.bytes();
    // text.size() is exactly what the change would add: its own text without the first byte, plus
    // the comma. The test on count lets a change over the limit into an empty run, where it
    // travels alone, and avoids an empty run before it.
    if (count > 0 && (count == most || run.size() + text.size() > maxChangesText)) {
      out.append(std::move(run));
      // Gives the moved-from array a known empty state before it is used again.
      run = QByteArray();
      count = 0;
    }
    // True for the first change of a run. 400 bytes a change is an estimate that only saves
    // reallocations: the array still grows when it falls short.
    if (run.isEmpty()) run.reserve(std::min<qsizetype>(400 * most, maxChangesText + text.size()));
    if (count > 0) run += ',';
    // Starts at the second byte, past the writer's own opening brace, so that what is appended
    // begins with the brace of the change.
    run.append(text.constData() + 1, text.size() - 1);
    ++count;
  }
  if (count > 0) out.append(std::move(run));
  return out;
}

QList<QByteArray> TeamBatch::seal(const QList<QByteArray>& runs, const TeamKey& key, const QString& team,
                                  const QString& sender, qint64 firstSequence, const QByteArray& publicKey,
                                  qint64 generation) {
  QList<QByteArray> packets;
  for (const QByteArray& run : runs) {
    // The batch's JSON text as QJsonDocument writes toJson(), keys in order.
    CompactJson json(64 + run.size());
    // The keys below must keep this sorted order, or the other side's CanonicalBatch declines the
    // packet and it takes the slower path.
    json.name("changes");
    json.bytes() += '[';
    json.bytes() += run;
    json.bytes() += ']';
    if (generation > 0) json.integer("generation", generation);
    if (!publicKey.isEmpty()) json.text("publique", QString::fromLatin1(publicKey.toBase64()));
    if (!sender.isEmpty()) json.text("sender", sender);
    // packets.size() is the number already sealed, so from 7 on the packets are numbered 7, 8, 9.
    // With 0 or less none carries a sequence.
    const qint64 sequence = firstSequence > 0 ? firstSequence + packets.size() : 0;
    if (sequence > 0) json.integer("sequence", sequence);
    json.integer("version", qint64(1));
    packets.append(key.seal(json.finish(), associated(team, sender)));
  }
  return packets;
}

// All the changes are written before the first packet is sealed, so a duration or frame rate that
// is not finite throws with nothing sealed.
QList<QByteArray> TeamBatch::seal(const QList<TeamChange>& changes, const TeamKey& key, int perPacket,
                                  const QString& team, const QString& sender, qint64 firstSequence,
                                  const QByteArray& publicKey, qint64 generation) {
  return seal(cut(changes, perPacket), key, team, sender, firstSequence, publicKey, generation);
}

// Takes the sequence, version and rotation from the batch itself, and applies no size limit: the
// cutting is not done here.
QByteArray TeamBatch::sealBatch(const TeamBatch& batch, const TeamKey& key, const QString& team) {
  return key.seal(QJsonDocument(batch.toJson()).toJson(QJsonDocument::Compact), associated(team, batch.sender));
}

QList<TeamChange> TeamBatch::open(const QByteArray& packet, const TeamKey& key, const QString& team,
                                  const QString& sender) {
  return openBatch(packet, key, team, sender).changes;
}

// The packet is opened first, with the expected team and sender as associated data, and only then
// parsed. A batch that leaves the sender out has an empty one, and passes only when an empty
// sender is expected.
TeamBatch TeamBatch::openBatch(const QByteArray& packet, const TeamKey& key, const QString& team,
                               const QString& sender) {
  const QByteArray plain = key.open(packet, associated(team, sender));
  std::optional<TeamBatch> batch = CanonicalBatch(plain).read();
  // Not an error yet: valid JSON with blanks, another key order or unknown keys comes this way and
  // is read in full by fromJson().
  if (!batch) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) throw TeamError(TeamError::Kind::badPacket);
    batch = fromJson(doc.object());
  }
  if (!batch || batch->sender != sender) throw TeamError(TeamError::Kind::badPacket);
  TeamBatch out = std::move(*batch);
  // The sequence, sender and generation stay, so the caller can still count the packet as read.
  if (out.version != 1) out.changes.clear();
  return out;
}

// Reads the UTF-16 text directly, with no Latin-1 copy. Anything out of the ordinary goes to
// slow(), so Qt's own decoder settles the odd cases and the result is the same either way.
std::optional<QByteArray> TeamBatch::fromBase64(const QString& text) {
  static const auto table = [] {
    std::array<signed char, 128> t{};
    // -1 marks a character outside the alphabet. The table is built once, on the first call.
    t.fill(-1);
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) t[size_t(alphabet[i])] = static_cast<signed char>(i);
    return t;
  }();
  const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
  qsizetype n = text.size();
  // Drops one or two padding signs, and only from a length that is a multiple of four, which also
  // makes in[n - 2] valid.
  if (n % 4 == 0 && n > 0 && in[n - 1] == u'=') n -= in[n - 2] == u'=' ? 2 : 1;
  const auto slow = [&]() -> std::optional<QByteArray> {
    auto bytes = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
  };
  // One character left over holds six bits, too few for a byte.
  if (n % 4 == 1) return slow();
  // Three bytes per full group, plus one for two characters left or two for three. "TQ==" is cut
  // to n = 2 and gives 1 byte. The array starts uninitialized, so the loops below must fill
  // exactly this many.
  QByteArray out(n / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1), Qt::Uninitialized);
  char* to = out.data();
  // The test against 128 comes before the lookup, as the table has no entry beyond ASCII.
  const auto value = [&](qsizetype i) { return in[i] < 128 ? int(table[in[i]]) : -1; };
  qsizetype i = 0;
  for (; i + 4 <= n; i += 4) {
    const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
    // An OR is negative as soon as one of its values is -1, so one test covers the four
    // characters.
    if ((a | b | c | d) < 0) return slow();
    // Four times six bits make 24, then cut into three bytes: "TWFu" is 19, 22, 5, 46, which gives
    // 0x4D616E, the text "Man".
    const int v = a << 18 | b << 12 | c << 6 | d;
    *to++ = char(v >> 16);
    *to++ = char(v >> 8);
    *to++ = char(v);
  }
  if (i < n) {
    // Two or three characters remain here. With two, c is a plain 0, so that it passes the test
    // and adds no bits.
    const int a = value(i), b = value(i + 1), c = n - i == 3 ? value(i + 2) : 0;
    if ((a | b | c) < 0) return slow();
    const int v = a << 18 | b << 12 | c << 6;
    *to++ = char(v >> 16);
    if (n - i == 3) *to++ = char(v >> 8);
  }
  return out;
}
