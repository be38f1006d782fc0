// TeamController: the settings the team shares, archive marks and disk-check dates, the later date winning per key.
#include "app/state/app_settings.h"
#include "app/team/team_controller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QTimeZone>

namespace {

// The prefix decides how a value is read on receipt: an archive key carries a JSON object and the
// rest of the key names the project, while a check key carries a bare JSON string and the rest
// names the disk. A key with neither prefix is passed over.
const QString archivePrefix = QStringLiteral("archive|");
const QString checkPrefix = QStringLiteral("verif|");

// A peer's clock may run ahead by this much; a date beyond it would hold the key against every later real date.
constexpr qint64 aheadAllowed = qint64(24) * 3600;

// Fractions of a second are dropped: 10:00:05.900 is written as 10:00:05Z. When a computer's own
// entry comes back to it, the date read is therefore never later than the one it holds, and
// nothing changes.
QString isoSeconds(const QDateTime& date) {
  return date.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + u'Z';
}

// Besides being a valid ISO date, the text must end in Z, so a time with an offset such as
// 10:00:00+02:00, or with no zone at all, is refused rather than converted.
std::optional<QDateTime> fromIso(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  const QString text = v.toString();
  if (!text.endsWith(u'Z')) return std::nullopt;
  QDateTime d = QDateTime::fromString(text, Qt::ISODate);
  if (!d.isValid()) return std::nullopt;
  return d.toUTC();
}

// Compact JSON with sorted keys (QJsonObject keeps its keys sorted).
QString encode(const QJsonValue& v) {
  // Callers pass a string or an object. Any other kind of value would fall through to toObject()
  // and come out as {}.
  if (v.isString()) {
    // A bare JSON string: the document form wraps it in an array, so cut the brackets off.
    const QByteArray a = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(a.mid(1, a.size() - 2));
  }
  return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

TeamChange setting(const QString& key, const QString& value, const QDateTime& date) {
  TeamChange c = TeamChange::of(TeamChange::Kind::setting);
  c.settingKey = key;
  c.settingValue = value;
  c.date = date;
  return c;
}

// A mark is taken whole or not at all: one missing or mistyped field gives nullopt, so a half-read
// mark never replaces a good one.
std::optional<ArchiveMark> markFrom(const QByteArray& bytes) {
  QJsonParseError e;
  const auto doc = QJsonDocument::fromJson(bytes, &e);
  if (e.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  const auto o = doc.object();
  const auto date = fromIso(o.value(u"date"));
  // isDouble() holds for every JSON number, so the round trip through qint64 is what refuses
  // fractions: 2026 stays 2026 and passes, 12.5 becomes 12 and fails.
  const auto integer = [](const QJsonValue& v) { return v.isDouble() && v.toDouble() == double(qint64(v.toDouble())); };
  if (!date || !o.value(u"disk").isString() || !integer(o.value(u"year")) || !integer(o.value(u"files")) ||
      !o.value(u"changedSince").isBool())
    return std::nullopt;
  // The disk's UUID may be absent, which leaves the field unset, but a null or a number there
  // refuses the whole mark.
  if (o.contains(u"diskUUID") && !o.value(u"diskUUID").isString()) return std::nullopt;
  ArchiveMark m;
  m.date = *date;
  m.disk = o.value(u"disk").toString();
  m.year = qint64(o.value(u"year").toDouble());
  m.files = qint64(o.value(u"files").toDouble());
  m.changedSince = o.value(u"changedSince").toBool();
  if (o.contains(u"diskUUID")) m.diskUUID = o.value(u"diskUUID").toString();
  return m;
}

std::optional<QDateTime> checkFrom(const QByteArray& bytes) {
  QJsonParseError e;
  // The reverse of encode() for a bare string: the brackets are put back to make a document. The
  // size test then refuses text such as "a","b", which would parse as two elements.
  const auto doc = QJsonDocument::fromJson(QByteArray("[") + bytes + "]", &e);
  if (e.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return std::nullopt;
  return fromIso(doc.array().at(0));
}

// What a held date counts for: one beyond the allowed lead (sent by a clock far ahead) holds nothing back.
QDateTime held(const std::optional<QDateTime>& date, const QDateTime& limit) {
  // Year 1 sorts before any real date, so a missing, invalid or too distant date loses to whatever
  // arrives. With now at 1 May 10:00 the limit is 2 May 10:00, and a held date in 2030 gives way
  // to a mark made today.
  static const QDateTime distantPast(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
  if (!date || !date->isValid() || *date > limit) return distantPast;
  return *date;
}

}  // namespace

QList<TeamChange> TeamController::sharedSettings(const AppSettings& settings) {
  QList<TeamChange> out;
  for (auto it = settings.archivedProjects.begin(); it != settings.archivedProjects.end(); ++it) {
    const ArchiveMark& m = it.value();
    if (!m.date.isValid()) continue;
    QJsonObject o{{"changedSince", m.changedSince},
                  {"date", isoSeconds(m.date)},
                  {"disk", m.disk},
                  {"files", m.files},
                  {"year", m.year}};
    if (m.diskUUID) o.insert("diskUUID", *m.diskUUID);
    out.append(setting(archivePrefix + it.key(), encode(o), m.date));
  }
  for (auto it = settings.diskChecked.begin(); it != settings.diskChecked.end(); ++it) {
    // An entry without a valid date could not be ranked against another computer's, so it is not
    // sent.
    if (!it.value().isValid()) continue;
    out.append(setting(checkPrefix + it.key(), encode(QJsonValue(isoSeconds(it.value()))), it.value()));
  }
  return out;
}

bool TeamController::applySharedSettings(AppSettings& settings, const QList<TeamChange>& changes,
                                         const QDateTime& now) {
  const QDateTime limit = now.addSecs(aheadAllowed);
  bool changed = false;
  for (const TeamChange& c : changes) {
    if (!c.settingKey || !c.settingValue) continue;
    const QString& key = *c.settingKey;
    const QByteArray bytes = c.settingValue->toUtf8();
    if (key.startsWith(archivePrefix)) {
      const auto mark = markFrom(bytes);
      // A malformed or too distant entry is skipped alone; the rest of the batch still applies.
      if (!mark || mark->date > limit) continue;
      const QString project = key.mid(archivePrefix.size());
      const auto current = settings.archivedProjects.contains(project)
                               ? std::optional(settings.archivedProjects.value(project).date)
                               : std::nullopt;
      // The comparison is strict: an equal date keeps the local value and leaves `changed` false,
      // so receiving the same batch twice reports no change the second time. Two changes for one
      // key in a batch are settled the same way, since the second is compared with what the first
      // inserted.
      if (held(current, limit) < mark->date) {
        settings.archivedProjects.insert(project, *mark);
        changed = true;
      }
    } else if (key.startsWith(checkPrefix)) {
      const auto date = checkFrom(bytes);
      if (!date || *date > limit) continue;
      const QString disk = key.mid(checkPrefix.size());
      const auto current =
          settings.diskChecked.contains(disk) ? std::optional(settings.diskChecked.value(disk)) : std::nullopt;
      if (held(current, limit) < *date) {
        settings.diskChecked.insert(disk, *date);
        changed = true;
      }
    }
  }
  return changed;
}

QList<TeamChange> TeamController::sharedSettings() const {
  if (!hasHost_ || !host_.settings) return {};
  return sharedSettings(host_.settings());
}

void TeamController::applySharedSettings(const QList<TeamChange>& changes) {
  if (!hasHost_ || !host_.settings || !host_.changeSettings || changes.isEmpty()) return;
  // The merge runs on a copy, so a batch that brings nothing newer ends without calling
  // changeSettings.
  AppSettings copy = host_.settings();
  if (!applySharedSettings(copy, changes, now())) return;
  // One assignment: observers see the old record or the merged one.
  host_.changeSettings([&copy](AppSettings& s) {
    // Just the two merged maps are assigned; the other settings in the record stay untouched.
    s.archivedProjects = copy.archivedProjects;
    s.diskChecked = copy.diskChecked;
  });
}
