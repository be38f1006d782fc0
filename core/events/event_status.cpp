/*
 * Encodes and decodes the status files that the central computer and the editing stations
 * exchange, and interprets them once read. Decoding is strict about structure: small readers check
 * each value and throw Bad, which fromJson turns into an absent status. Texts are neutralised and
 * numbers clamped on the way in, so later code works with bounded values. readStations gathers the
 * stations' files from the exchange folder, PeerClock estimates how far a peer's clock is from
 * ours, and onOurClock applies that to every date of a status. A field added to a toJson needs its
 * counterpart in the matching fromJson.
 */
#include "core/events/event_status.h"

#include "core/database/index_share.h"
#include "core/events/exchange_date.h"
#include "core/events/exchange_reads.h"
#include "core/events/json_field.h"
#include "core/events/json_file.h"
#include "common/json_optional.h"
#include "platform/fs_name.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Beyond 2^53 a JSON number is no longer a whole number for sure.
constexpr double maxWhole = 9007199254740992.0;

// Thrown inside a decoder when a required key is missing or a key has the wrong type; the whole file is then
// absent.
struct Bad {};

QJsonValue required(const QJsonObject& o, const char* key) {
  QJsonValue v = o.value(QLatin1String(key));
  // A null counts as missing, as it does in optional().
  if (v.isUndefined() || v.isNull()) throw Bad{};
  return v;
}

// Missing or null: absent. Present: must have the type.
std::optional<QJsonValue> optional(const QJsonObject& o, const char* key) {
  // The type is left to the reader the caller applies next, such as text() or date(), which throws
  // Bad if it is wrong.
  const QJsonValue v = o.value(QLatin1String(key));
  if (v.isUndefined() || v.isNull()) return std::nullopt;
  return v;
}

// Every text another computer wrote reaches the screens and the status page neutralised.
QString text(const QJsonValue& v) {
  if (!v.isString()) throw Bad{};
  return EventExchange::neutralised(v.toString());
}

bool flag(const QJsonValue& v) {
  // No conversion is made: 0, 1 or "true" is refused.
  if (!v.isBool()) throw Bad{};
  return v.toBool();
}

QDateTime date(const QJsonValue& v) {
  const auto d = ExchangeDate::read(v);
  if (!d) throw Bad{};
  return *d;
}

// A JSON integer from another computer: a whole number, clamped into [min, max] (a negative size is 0, a size
// beyond 2^53 is 2^53) before it becomes an integer.
qint64 whole(const QJsonValue& v, qint64 min = 0, qint64 max = qint64(maxWhole)) {
  // Numbers sent as text are refused, not converted.
  if (!v.isDouble()) throw Bad{};
  const double d = v.toDouble();
  if (std::isnan(d)) throw Bad{};
  // A fraction such as 12.5 is refused, while an infinity passes this test and is clamped below.
  if (std::isfinite(d) && d != std::floor(d)) throw Bad{};
  // The limits are compared as doubles, before the cast, because casting a double outside the
  // integer's range is undefined. With the default limits -3 gives 0 and 1e300 gives 2^53.
  if (d <= double(min)) return min;
  if (d >= double(max)) return max;
  return qint64(d);
}

// Every element must be an object. Bad thrown by the item reader passes straight through, so one
// bad element rejects the whole file and not just itself.
template <class T, class F>
QList<T> list(const QJsonValue& v, F&& item) {
  if (!v.isArray()) throw Bad{};
  QList<T> out;
  const QJsonArray a = v.toArray();
  out.reserve(a.size());
  for (const auto& e : a) {
    if (!e.isObject()) throw Bad{};
    out.append(item(e.toObject()));
  }
  return out;
}

// The exchange files' own forms: dates as ISO text, whole numbers as the doubles other computers read.
QJsonValue exchanged(const QString& v) { return v; }
QJsonValue exchanged(bool v) { return v; }
QJsonValue exchanged(const QDateTime& v) { return ExchangeDate::write(v); }
QJsonValue exchanged(qint64 v) { return double(v); }
QJsonValue exchanged(const QStringList& v) { return QJsonArray::fromStringList(v); }

// The overload of exchanged() follows from the optional's value type, so a field of a new type
// needs an overload above.
template <class T>
void put(QJsonObject& o, const char* key, const std::optional<T>& v) {
  JsonOptional::put(o, QLatin1String(key), v, [](const T& value) { return exchanged(value); });
}

// Both kinds of status use this form. The speed is clamped here as well as on reading: Qt writes
// NaN and infinity as null, which required() would refuse, and the receiver would then lose the
// whole status over one speed.
QJsonObject transferJson(const EventStatus::Transfer& t) {
  QJsonObject o{{QStringLiteral("label"), t.label},
                {QStringLiteral("done"), double(t.done)},
                {QStringLiteral("total"), double(t.total)},
                {QStringLiteral("speed"), EventExchange::clampSpeed(t.speed)}};
  put(o, "finishAt", t.finishAt);
  return o;
}

EventStatus::Transfer transferFrom(const QJsonObject& o) {
  EventStatus::Transfer t;
  t.label = text(required(o, "label"));
  // The two counts are clamped separately and not compared, so done may exceed total.
  t.done = whole(required(o, "done"));
  t.total = whole(required(o, "total"));
  const QJsonValue speed = required(o, "speed");
  // A speed may have a fraction, so it does not go through whole().
  if (!speed.isDouble()) throw Bad{};
  t.speed = EventExchange::clampSpeed(speed.toDouble());
  if (const auto v = optional(o, "finishAt")) t.finishAt = date(*v);
  return t;
}

QJsonObject logJson(const EventLogEntry& e) {
  return {{QStringLiteral("id"), e.id.toString(QUuid::WithoutBraces).toUpper()},
          {QStringLiteral("date"), ExchangeDate::write(e.date)},
          {QStringLiteral("text"), e.text},
          {QStringLiteral("level"), e.level}};
}

EventLogEntry logFrom(const QJsonObject& o) {
  EventLogEntry e;
  e.id = QUuid(text(required(o, "id")));
  // QUuid turns malformed text into the null id, so this test also refuses an id that cannot be
  // parsed.
  if (e.id.isNull()) throw Bad{};
  e.date = date(required(o, "date"));
  e.text = text(required(o, "text"));
  const QJsonValue level = required(o, "level");
  if (!level.isDouble() || level.toDouble() != std::floor(level.toDouble())) throw Bad{};
  // Clamped so that it fits an int: a level of 5000 becomes 1000, which is still none of the known
  // levels.
  e.level = int(whole(level, -1000, 1000));
  return e;
}

// Settles the syntax first: the field readers run only on a complete JSON object.
std::optional<QJsonObject> parse(const QByteArray& bytes) {
  QJsonParseError error{};
  const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
  return doc.object();
}

}  // namespace

// Texts go out as they are; the computer that reads them neutralises them. The keys in the object
// literals are the ones fromJson requires, and those added with put() may be absent.
QJsonObject EventStatus::toJson() const {
  QJsonArray cardsJson, foldersJson, transfersJson, disksJson, logJsonArray;
  for (const Card& c : cards) {
    QJsonObject o{{QStringLiteral("label"), c.label},
                  {QStringLiteral("camera"), c.camera},
                  {QStringLiteral("files"), double(c.files)},
                  {QStringLiteral("bytes"), double(c.bytes)},
                  {QStringLiteral("state"), c.state},
                  {QStringLiteral("canFormat"), c.canFormat},
                  {QStringLiteral("importedAt"), ExchangeDate::write(c.importedAt)}};
    put(o, "op", c.op);
    cardsJson.append(o);
  }
  for (const Folder& f : folders)
    foldersJson.append(QJsonObject{{QStringLiteral("id"), f.id},
                                   {QStringLiteral("files"), double(f.files)},
                                   {QStringLiteral("onMirror"), double(f.onMirror)}});
  for (const Transfer& t : transfers) transfersJson.append(transferJson(t));
  for (const Disk& d : disks)
    disksJson.append(QJsonObject{{QStringLiteral("role"), d.role},
                                 {QStringLiteral("name"), d.name},
                                 {QStringLiteral("free"), double(d.free)}});
  for (const EventLogEntry& e : log) logJsonArray.append(logJson(e));
  QJsonObject o{{QStringLiteral("central"), central},
                {QStringLiteral("project"), project},
                {QStringLiteral("updated"), ExchangeDate::write(updated)},
                {QStringLiteral("cards"), cardsJson},
                {QStringLiteral("folders"), foldersJson},
                {QStringLiteral("transfers"), transfersJson},
                {QStringLiteral("disks"), disksJson},
                {QStringLiteral("log"), logJsonArray}};
  // fromJson reads each of these through optional(), so a status without them still decodes.
  put(o, "resolveReachable", resolveReachable);
  put(o, "lastSync", lastSync);
  put(o, "resolveHost", resolveHost);
  put(o, "resolveLibrary", resolveLibrary);
  put(o, "machine", machine);
  put(o, "backupDisk", backupDisk);
  put(o, "receiptKey", receiptKey);
  put(o, "syncProblem", syncProblem);
  return o;
}

QByteArray EventStatus::encode() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

// Bad may come from any depth, including the readers passed to list(). The catch drops the
// half-filled status, so a caller gets all of it or nothing.
std::optional<EventStatus> EventStatus::fromJson(const QJsonObject& o) {
  try {
    EventStatus s;
    s.central = text(required(o, "central"));
    s.project = text(required(o, "project"));
    s.updated = date(required(o, "updated"));
    s.cards = list<Card>(required(o, "cards"), [](const QJsonObject& c) {
      Card card;
      card.label = text(required(c, "label"));
      card.camera = text(required(c, "camera"));
      if (const auto v = optional(c, "op")) card.op = text(*v);
      card.files = whole(required(c, "files"));
      card.bytes = whole(required(c, "bytes"));
      // Taken as free text, not checked against known states, so a state that this computer does
      // not know does not reject the file.
      card.state = text(required(c, "state"));
      card.canFormat = flag(required(c, "canFormat"));
      card.importedAt = date(required(c, "importedAt"));
      return card;
    });
    s.folders = list<Folder>(required(o, "folders"), [](const QJsonObject& f) {
      return Folder{text(required(f, "id")), whole(required(f, "files")), whole(required(f, "onMirror"))};
    });
    s.transfers = list<Transfer>(required(o, "transfers"), transferFrom);
    s.disks = list<Disk>(required(o, "disks"), [](const QJsonObject& d) {
      return Disk{text(required(d, "role")), text(required(d, "name")), whole(required(d, "free"))};
    });
    s.log = list<EventLogEntry>(required(o, "log"), logFrom);
    if (const auto v = optional(o, "resolveReachable")) s.resolveReachable = flag(*v);
    if (const auto v = optional(o, "lastSync")) s.lastSync = date(*v);
    if (const auto v = optional(o, "resolveHost")) s.resolveHost = text(*v);
    if (const auto v = optional(o, "resolveLibrary")) s.resolveLibrary = text(*v);
    if (const auto v = optional(o, "machine")) s.machine = text(*v);
    if (const auto v = optional(o, "backupDisk")) s.backupDisk = text(*v);
    if (const auto v = optional(o, "receiptKey")) s.receiptKey = text(*v);
    if (const auto v = optional(o, "syncProblem")) s.syncProblem = text(*v);
    return s;
  } catch (const Bad&) {
    return std::nullopt;
  }
}

std::optional<EventStatus> EventStatus::decode(const QByteArray& bytes) {
  const auto o = parse(bytes);
  return o ? fromJson(*o) : std::nullopt;
}

QJsonObject StationStatus::toJson() const {
  QJsonArray transfersJson, importsJson;
  for (const EventStatus::Transfer& t : transfers) transfersJson.append(transferJson(t));
  for (const Import& i : imports)
    importsJson.append(QJsonObject{{QStringLiteral("title"), i.title},
                                   {QStringLiteral("date"), ExchangeDate::write(i.date)},
                                   {QStringLiteral("ok"), i.ok}});
  QJsonObject o{{QStringLiteral("name"), name},
                {QStringLiteral("updated"), ExchangeDate::write(updated)},
                {QStringLiteral("transfers"), transfersJson},
                {QStringLiteral("imports"), importsJson}};
  put(o, "project", project);
  put(o, "workDisk", workDisk);
  put(o, "workFree", workFree);
  put(o, "resolveReachable", resolveReachable);
  put(o, "workUUID", workUUID);
  put(o, "subProjects", subProjects);
  put(o, "machine", machine);
  // Written by hand because exchanged() has no form for this pair of numbers.
  if (lacking)
    o.insert(QStringLiteral("lacking"), QJsonObject{{QStringLiteral("files"), double(lacking->files)},
                                                    {QStringLiteral("bytes"), double(lacking->bytes)}});
  // Written only when set; without the key the reader keeps the field's default.
  if (sharedFile) o.insert(QStringLiteral("sharedFile"), true);
  return o;
}

QByteArray StationStatus::encode() const { return QJsonDocument(toJson()).toJson(QJsonDocument::Compact); }

std::optional<StationStatus> StationStatus::fromJson(const QJsonObject& o) {
  try {
    StationStatus s;
    s.name = text(required(o, "name"));
    s.updated = date(required(o, "updated"));
    if (const auto v = optional(o, "project")) s.project = text(*v);
    if (const auto v = optional(o, "workDisk")) s.workDisk = text(*v);
    if (const auto v = optional(o, "workFree")) s.workFree = whole(*v);
    s.transfers = list<EventStatus::Transfer>(required(o, "transfers"), transferFrom);
    s.imports = list<Import>(required(o, "imports"), [](const QJsonObject& i) {
      return Import{text(required(i, "title")), date(required(i, "date")), flag(required(i, "ok"))};
    });
    if (const auto v = optional(o, "resolveReachable")) s.resolveReachable = flag(*v);
    if (const auto v = optional(o, "workUUID")) s.workUUID = text(*v);
    // An empty array gives a list that is present but empty, which is not the same as a missing
    // key.
    if (const auto v = optional(o, "subProjects")) {
      if (!v->isArray()) throw Bad{};
      QStringList names;
      for (const auto& e : v->toArray()) names.append(text(e));
      s.subProjects = names;
    }
    if (const auto v = optional(o, "machine")) s.machine = text(*v);
    if (const auto v = optional(o, "lacking")) {
      if (!v->isObject()) throw Bad{};
      const QJsonObject l = v->toObject();
      // The object may be missing, but once present it needs both numbers, or the whole station
      // status is refused.
      s.lacking = Lacking{whole(required(l, "files")), whole(required(l, "bytes"))};
    }
    if (const auto v = optional(o, "sharedFile")) s.sharedFile = flag(*v);
    return s;
  } catch (const Bad&) {
    return std::nullopt;
  }
}

std::optional<StationStatus> StationStatus::decode(const QByteArray& bytes) {
  const auto o = parse(bytes);
  return o ? fromJson(*o) : std::nullopt;
}

namespace EventExchange {

QString folder(const QString& sharedIndexFolder) {
  return sharedIndexFolder + u'/' + IndexShare::folderName() + QStringLiteral("/evenement");
}

// Separators and control characters become hyphens: "Poste 1/2" gives "Poste 1-2.json".
// readStations applies this to the name inside a file to check the file's own name, so a change
// here must suit files already written.
QString stationFileName(const QString& stationName) {
  QString safe;
  safe.reserve(stationName.size());
  for (const QChar c : stationName)
    safe.append(c == u'/' || c == u':' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f ? u'-' : c);
  // Cut on a character boundary so that the stem and ".json" fit in a file name.
  return FsName::cutToBytes(safe, FsName::maxNameBytes - 5) + QStringLiteral(".json");
}

QString stationFile(const QString& stationName) { return QStringLiteral("postes/") + stationFileName(stationName); }

// Lists the candidates, limits their number, decodes each one, and keeps those whose content
// agrees with their file name. A file that fails is skipped without stopping the others.
QList<StationStatus> readStations(const QString& exchangeFolder, QList<std::pair<QString, QString>>* misnamed,
                                  ExchangeReads* reads) {
  const QString folder = exchangeFolder + QStringLiteral("/postes");
  // Hidden files are included because a station name may begin with a dot, which stationFileName
  // keeps.
  const QStringList names =
      QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  struct Found {
    QString name;
    QString path;
    ExchangeReads::Version version;
  };
  QList<Found> found;
  for (const QString& name : names) {
    if (QFileInfo(name).suffix() != QLatin1String("json")) continue;  // exactly: "JSON" is another extension
    const QString path = folder + QLatin1Char('/') + name;
    if (const std::optional<ExchangeReads::Version> version = ExchangeReads::versionOf(path))
      found.append({name, path, *version});
  }
  // Above the limit the most recently modified files are kept. The second sort brings back the
  // name order, so the result does not shuffle each time a station writes.
  if (found.size() > maxStationFiles) {
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.version.modifiedNs > b.version.modifiedNs; });
    found.resize(maxStationFiles);
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.name < b.name; });
  }
  QSet<QString> looked;
  // One budget serves the whole pass and is handed to each cached read. Without `reads`, only the
  // size limit of each file applies.
  qint64 budget = stationBytesPerPass;
  QList<StationStatus> out;
  for (const Found& f : found) {
    // Noted before decoding, so a file that cannot be read still counts as looked at when
    // keepStations is called.
    looked.insert(f.path);
    std::optional<StationStatus> station;
    if (reads) {
      station = reads->station(f.path, f.version, budget);
    } else if (const auto bytes = JsonFile::read(f.path, JsonFile::statusMaxBytes)) {
      station = StationStatus::decode(*bytes);
    }
    if (!station) continue;
    // The name was neutralised when read: the file name is compared in the same form.
    const auto form = [](QString name) { return neutralised(name).replace(QChar(0xFFFD), QLatin1Char('-')); };
    // If the writer's name ends in control character 7, the file is "Poste-.json" but the name
    // read from it ends in U+FFFD. Turning U+FFFD into a hyphen on both sides makes them equal
    // again.
    if (form(stationFileName(station->name)) != form(f.name)) {
      // The caller may learn of the mismatch, but the status is not returned, so a copy under
      // another file name does not list its station twice.
      if (misnamed) misnamed->append({f.name, station->name});
      continue;
    }
    out.append(std::move(*station));
  }
  // Called after the loop, once the set holds every path of this pass.
  if (reads) reads->keepStations(looked);
  return out;
}

// Both limits are exclusive. A date slightly ahead of `now` is accepted, because two computers'
// clocks may differ by up to clockDriftSeconds.
bool connected(const QDateTime& updated, const QDateTime& now) {
  if (!updated.isValid() || !now.isValid()) return false;
  const qint64 age = updated.msecsTo(now);
  return age < connectedSeconds * 1000 && age > -clockDriftSeconds * 1000;
}

// Estimates the clock offset from the moment a new write is first seen, when the file's date and
// our time should nearly agree. The first call just records the date, since that file may have
// been lying there for long. Reading an unchanged file again changes nothing, so its growing age
// is not taken for an offset.
void PeerClock::heard(const QDateTime& updated, const QDateTime& now) {
  if (!updated.isValid() || !now.isValid()) return;
  // Positive when the peer's clock is behind ours.
  const qint64 apart = updated.msecsTo(now);
  // Only a later time than the last one read is a write seen: one dated back may be an old file put back.
  if (last_.isValid() && updated > last_) {
    settled_ = true;
    // Small changes are ignored so that dates do not jitter. Were the tolerance 5 s, a gap of 60 s
    // would set the offset to 60 s, a later 62 s would leave it there, and a gap of 1 s would
    // bring it back to 0.
    if (std::abs(apart - offsetMs_) > toleranceMs) offsetMs_ = std::abs(apart) > toleranceMs ? apart : 0;
  }
  // Stored even when the date went back: after 12:00 then 11:00, a write dated 11:01 counts as
  // new. A peer whose clock was set back is thus followed again from its next write.
  last_ = updated;
}

namespace {

void transfersOnOurClock(QList<EventStatus::Transfer>& transfers, const PeerClock& clock) {
  for (EventStatus::Transfer& t : transfers) t.finishAt = clock.ours(t.finishAt);
}

}  // namespace

// Moves every date the peer wrote, so a new date field must be added here too. heard() measures
// the peer's own dates and needs the status as it was read, not this result. The argument is a
// copy, so the caller's status stays unchanged.
EventStatus onOurClock(EventStatus status, const PeerClock& clock) {
  status.updated = clock.ours(status.updated);
  status.lastSync = clock.ours(status.lastSync);
  for (EventStatus::Card& c : status.cards) c.importedAt = clock.ours(c.importedAt);
  for (EventLogEntry& line : status.log) line.date = clock.ours(line.date);
  transfersOnOurClock(status.transfers, clock);
  return status;
}

StationStatus onOurClock(StationStatus station, const PeerClock& clock) {
  station.updated = clock.ours(station.updated);
  for (StationStatus::Import& i : station.imports) i.date = clock.ours(i.date);
  transfersOnOurClock(station.transfers, clock);
  return station;
}

// Replaces characters one for one, so the length stays the same. U+FFFD is itself left alone, so a
// second pass changes nothing, which lets readStations apply it to names already neutralised.
QString neutralised(const QString& text) {
  QString out = text;
  for (QChar& c : out) {
    const char16_t u = c.unicode();
    // These are Unicode's invisible direction marks, embeddings, overrides and isolates, which can
    // make a text display in another order than it is stored.
    const bool bidi =
        u == 0x061C || u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
    // The line and paragraph separators are tested by value because they are not in the control
    // category; tabs and line feeds are, so they are replaced too.
    if (bidi || u == 0x2028 || u == 0x2029 || c.category() == QChar::Other_Control) c = QChar(0xFFFD);
  }
  return out;
}

// The project must match exactly, and a station that names none does not count. Unlike
// connected(), this sets no limit on dates ahead of `now`: their age is negative and passes.
bool counts(const StationStatus& station, const QString& project, const QDateTime& now) {
  if (!station.project || *station.project != project) return false;
  return station.updated.msecsTo(now) < stationFreshSeconds * 1000;
}

// The journal runs oldest first, so the tail holds the newest lines, still in their order. With a
// limit of 50, a journal of 120 would keep entries 70 to 119.
QList<EventLogEntry> publishedLog(const QList<EventLogEntry>& log) {
  return log.size() <= publishedLogLines ? log : log.mid(log.size() - publishedLogLines);
}

double clampSpeed(double bytesPerSecond) {
  // NaN needs its own test: it compares false with everything, so both `<= 0` and std::min would
  // let it through. Negative speeds give 0, and infinity gives maxWhole.
  if (std::isnan(bytesPerSecond) || bytesPerSecond <= 0) return 0;
  return std::min(bytesPerSecond, maxWhole);
}

}  // namespace EventExchange
