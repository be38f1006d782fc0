/*
 * Turns the widget summary into compact JSON, reads it back strictly, and keeps it in one file in
 * the support folder. encode and decode spell the same keys separately, so a key added or renamed
 * in one has to change in the other. While decoding, the small readers throw Bad at the first
 * value they refuse, and decode turns that into an empty result: a caller gets a complete snapshot
 * or none. save encodes the snapshot, replaces the file, and reports failure with an exception.
 */
#include "core/status/widget_snapshot.h"

#include "platform/app_paths.h"
#include "common/vantel_error.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cmath>

namespace {

struct Bad {};

// An absent key gives an undefined value, and an explicit null is refused the same way. false, 0
// and an empty string are values and pass.
QJsonValue need(const QJsonObject& o, const char* key) {
  QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) throw Bad{};
  return v;
}

QString text(const QJsonValue& v) {
  if (!v.isString()) throw Bad{};
  return v.toString();
}

// JSON has one number type, so wholeness is tested by value: 2 and 2.0 pass, 2.5 does not. The
// bound of 9.0e15 lies under 2^53, about 9.007e15, so the double holds each accepted number
// exactly and the cast cannot overflow.
qint64 integer(const QJsonValue& v) {
  if (!v.isDouble()) throw Bad{};
  const double d = v.toDouble();
  if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > 9.0e15) throw Bad{};
  return qint64(d);
}

// An internet date-time with a zone designator and no fraction of a second.
QDateTime date(const QJsonValue& v) {
  static const QRegularExpression form(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
  const QString t = text(v);
  if (!form.match(t).hasMatch()) throw Bad{};
  const QDateTime d = QDateTime::fromString(t, Qt::ISODate);
  // The pattern checks the shape only: a month 13 matches it and is stopped here. The result is in
  // UTC, so 10:00:00+02:00 comes back as 08:00:00.
  if (!d.isValid()) throw Bad{};
  return d.toUTC();
}

}  // namespace

// progressLabel is left out too. The fields are listed by hand, unlike in the defaulted
// operator==, so a new field counts here only once it is added.
bool WidgetSnapshot::sameContent(const WidgetSnapshot& o) const {
  return event == o.event && title == o.title && level == o.level && headline == o.headline && lines == o.lines &&
         disks == o.disks;
}

QByteArray WidgetSnapshot::encode() const {
  QJsonArray linesJson, disksJson;
  for (const Line& l : lines)
    linesJson.append(QJsonObject{{QStringLiteral("text"), l.text}, {QStringLiteral("level"), l.level}});
  for (const Disk& d : disks)
    disksJson.append(QJsonObject{{QStringLiteral("role"), d.role},
                                 {QStringLiteral("name"), d.name},
                                 {QStringLiteral("free"), d.free},
                                 {QStringLiteral("level"), d.level}});
  // This format writes no zone, so the time is first moved to UTC and the Z added by hand; date
  // refuses text without one. Milliseconds are dropped, so a decoded snapshot can differ from the
  // encoded one under operator==.
  QJsonObject o{{QStringLiteral("event"), event},
                {QStringLiteral("title"), title},
                {QStringLiteral("level"), level},
                {QStringLiteral("headline"), headline},
                {QStringLiteral("lines"), linesJson},
                {QStringLiteral("disks"), disksJson},
                {QStringLiteral("updated"),
                 updated.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z')}};
  // An unset optional writes no key, which decode reads back as unset. A progress of 1.2 is
  // written as 1.
  if (progress) o.insert(QStringLiteral("progress"), std::clamp(*progress, 0.0, 1.0));
  if (progressLabel) o.insert(QStringLiteral("progressLabel"), *progressLabel);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<WidgetSnapshot> WidgetSnapshot::decode(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const QJsonObject o = doc.object();
  try {
    WidgetSnapshot s;
    const QJsonValue ev = need(o, "event");
    if (!ev.isBool()) throw Bad{};
    s.event = ev.toBool();
    s.title = text(need(o, "title"));
    s.level = integer(need(o, "level"));
    s.headline = text(need(o, "headline"));
    // An optional key may be absent or null, but one present with the wrong type refuses the whole
    // snapshot.
    if (const QJsonValue p = o.value(QStringLiteral("progress")); !p.isUndefined() && !p.isNull()) {
      if (!p.isDouble() || !std::isfinite(p.toDouble())) throw Bad{};
      s.progress = p.toDouble();
    }
    if (const QJsonValue l = o.value(QStringLiteral("progressLabel")); !l.isUndefined() && !l.isNull())
      s.progressLabel = text(l);
    const QJsonValue lines = need(o, "lines"), disks = need(o, "disks");
    if (!lines.isArray() || !disks.isArray()) throw Bad{};
    for (const auto& v : lines.toArray()) {
      if (!v.isObject()) throw Bad{};
      const QJsonObject l = v.toObject();
      s.lines.append({text(need(l, "text")), integer(need(l, "level"))});
    }
    for (const auto& v : disks.toArray()) {
      if (!v.isObject()) throw Bad{};
      const QJsonObject d = v.toObject();
      s.disks.append({text(need(d, "role")), text(need(d, "name")), text(need(d, "free")), integer(need(d, "level"))});
    }
    s.updated = date(need(o, "updated"));
    return s;
  } catch (const Bad&) {
    return std::nullopt;
  }
}

QString WidgetSnapshot::url() { return AppPaths::appSupport() + QStringLiteral("/widget.json"); }

void WidgetSnapshot::save() const {
  const QString file = url();
  // Nothing is left in the empty folder of a disk that is not plugged in; the first save once it is back writes it.
  if (!AppPaths::mayWriteIn(AppPaths::appSupport()))
    throw VantelError(QStringLiteral("Widget non enregistré : le disque de la mémoire de l'app n'est pas branché"));
  if (!QDir().mkpath(QFileInfo(file).absolutePath()))
    throw VantelError(QStringLiteral("Dossier du widget impossible à créer : ") + QFileInfo(file).absolutePath());
  // Written beside the file and renamed over it: the widget reads the old file or the new one, whole.
  QString why;
  if (!FileIO::replaceWhole(file, encode(), &why)) throw VantelError(QStringLiteral("Widget non enregistré : ") + why);
}

// Built at the first call and shared afterwards, so updated keeps the time of that call.
const WidgetSnapshot& WidgetSnapshot::placeholder() {
  static const WidgetSnapshot p = [] {
    WidgetSnapshot s;
    s.title = QStringLiteral("Vantel Studio");
    s.level = -1;
    s.headline = QStringLiteral("Ouvre Vantel Studio une fois");
    s.updated = QDateTime::currentDateTimeUtc();
    return s;
  }();
  return p;
}
