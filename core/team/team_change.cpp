#include "core/team/team_change.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimeZone>

#include <cmath>

namespace {

// Dates are seconds since 2001-01-01T00:00:00Z, as numbers with their fraction.
const qint64 reference = QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch();

double dateNumber(const QDateTime& d) { return double(d.toMSecsSinceEpoch() - reference) / 1000.0; }

const QStringList& kindNames() {
  static const QStringList n{QStringLiteral("computer"), QStringLiteral("volume"),   QStringLiteral("file"),
                             QStringLiteral("gone"),     QStringLiteral("keywords"), QStringLiteral("thumbnail"),
                             QStringLiteral("project"),  QStringLiteral("setting")};
  return n;
}
const QStringList& diskRoleNames() {
  static const QStringList n{QStringLiteral("travail"), QStringLiteral("sauvegarde"), QStringLiteral("archive")};
  return n;
}
const QStringList& roleNames() {
  static const QStringList n{QStringLiteral("admin"), QStringLiteral("membre"), QStringLiteral("lecture")};
  return n;
}

// A reader that fails the whole change on the first value of the wrong type.
struct Reader {
  const QJsonObject& o;
  bool ok = true;

  QJsonValue at(const char* key) const { return o.value(QLatin1String(key)); }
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
  void number(const char* key, std::optional<double>& out) {
    const QJsonValue v = at(key);
    if (absent(v)) return;
    if (!v.isDouble())
      ok = false;
    else
      out = v.toDouble();
  }
  void date(const char* key, std::optional<QDateTime>& out) {
    std::optional<double> n;
    number(key, n);
    if (!n) return;
    if (!std::isfinite(*n) || std::abs(*n) > 1e13) {
      ok = false;
      return;
    }
    out = QDateTime::fromMSecsSinceEpoch(reference + qint64(std::llround(*n * 1000)), QTimeZone::utc());
  }
};

}  // namespace

QString toString(TeamDiskRole role) { return diskRoleNames().value(int(role)); }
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

QJsonObject TeamChange::toJson() const {
  QJsonObject o;
  o.insert(QStringLiteral("kind"), toString(kind));
  o.insert(QStringLiteral("date"), dateNumber(date));
  auto text = [&](const char* key, const std::optional<QString>& v) {
    if (v) o.insert(QLatin1String(key), *v);
  };
  auto integer = [&](const char* key, const std::optional<qint64>& v) {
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
  if (!r.ok) return std::nullopt;
  return c;
}

QJsonObject TeamBatch::toJson() const {
  QJsonArray list;
  for (const TeamChange& c : changes) list.append(c.toJson());
  QJsonObject o{{QStringLiteral("version"), version}, {QStringLiteral("changes"), list}};
  if (!sender.isEmpty()) o.insert(QStringLiteral("sender"), sender);
  if (sequence > 0) o.insert(QStringLiteral("sequence"), sequence);
  return o;
}

std::optional<TeamBatch> TeamBatch::fromJson(const QJsonObject& o) {
  TeamBatch b;
  const QVariant version = o.value(QLatin1String("version")).toVariant();
  const QJsonValue list = o.value(QLatin1String("changes"));
  if (version.typeId() != QMetaType::LongLong || !list.isArray()) return std::nullopt;
  b.version = version.toLongLong();
  const QJsonValue sender = o.value(QLatin1String("sender"));
  if (sender.isString())
    b.sender = sender.toString();
  else if (!sender.isUndefined() && !sender.isNull())
    return std::nullopt;
  const QJsonValue sequence = o.value(QLatin1String("sequence"));
  if (!sequence.isUndefined()) {
    const QVariant n = sequence.toVariant();
    if (n.typeId() != QMetaType::LongLong || n.toLongLong() <= 0) return std::nullopt;
    b.sequence = n.toLongLong();
  }
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) return std::nullopt;
    auto c = TeamChange::fromJson(v.toObject());
    if (!c) return std::nullopt;
    b.changes.append(*c);
  }
  return b;
}

QByteArray TeamBatch::associated(const QString& team, const QString& sender) {
  return "vantel-equipe\n" + team.toUtf8() + '\n' + sender.toUtf8();
}

QList<QByteArray> TeamBatch::seal(const QList<TeamChange>& changes, const TeamKey& key, int perPacket,
                                  const QString& team, const QString& sender, qint64 firstSequence) {
  const qsizetype run = std::max(1, perPacket);
  QList<QByteArray> packets;
  for (qsizetype at = 0; at < changes.size(); at += run) {
    const TeamBatch batch{1, sender, changes.mid(at, run), firstSequence > 0 ? firstSequence + packets.size() : 0};
    packets.append(key.seal(QJsonDocument(batch.toJson()).toJson(QJsonDocument::Compact), associated(team, sender)));
  }
  return packets;
}

QList<TeamChange> TeamBatch::open(const QByteArray& packet, const TeamKey& key, const QString& team,
                                  const QString& sender) {
  return openBatch(packet, key, team, sender).changes;
}

TeamBatch TeamBatch::openBatch(const QByteArray& packet, const TeamKey& key, const QString& team,
                               const QString& sender) {
  const QByteArray plain = key.open(packet, associated(team, sender));
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(plain, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) throw TeamError(TeamError::Kind::badPacket);
  const auto batch = fromJson(doc.object());
  if (!batch || batch->sender != sender) throw TeamError(TeamError::Kind::badPacket);
  TeamBatch out = *batch;
  if (out.version != 1) out.changes.clear();
  return out;
}
