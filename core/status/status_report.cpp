/*
 * Turns a status record into compact JSON and derives some of the values it shows. Each nested
 * record writes its own fields through its toJson; the file-local helpers convert dates, lists and
 * optional values, so the report's toJson assembles the whole tree from the leaves up. The
 * encoding step runs that assembly on a shortened copy, again after each cut, until the bytes fit
 * a given size. The remaining functions compute role, alert texts, a change signature, redacted
 * text and a remaining time from their inputs or the record alone, with no shared mutable state.
 */
#include "core/status/status_report.h"

#include "common/json_optional.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace {

// Converts to UTC before formatting, because the "Z" is appended by hand and would be untrue for a
// local time. Fractions of a second are dropped: 14:30:05.900 at UTC+2 becomes "12:30:05Z".
QString date(const QDateTime& d) {
  return d.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('Z');
}

template <class T>
QJsonArray array(const QList<T>& list) {
  QJsonArray a;
  for (const T& item : list) a.append(item.toJson());
  return a;
}

// The report's own forms: dates as ISO text, numbers as they are (integers stay integers), records and lists of
// records through their toJson.
QJsonValue reported(const QDateTime& v) { return date(v); }
template <class T>
QJsonValue reported(const T& v) {
  // Decided at compile time: a record goes through its toJson, while a number, bool or string
  // converts directly. The QDateTime and QList overloads are better matches for their types, so
  // neither reaches this branch.
  if constexpr (requires { v.toJson(); })
    return v.toJson();
  else
    return v;
}
template <class T>
QJsonValue reported(const QList<T>& v) {
  return array(v);
}

// Shared by the records' optional fields, so dates, lists and nested records all get the same form
// whichever record holds them.
template <class T>
void put(QJsonObject& o, const char* key, const std::optional<T>& v) {
  JsonOptional::put(o, QLatin1String(key), v, [](const T& value) { return reported(value); });
}

// Sorted keys at every level: QJsonObject keeps its keys sorted, so the compact form is already sorted.
QByteArray compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

}  // namespace

QJsonObject StatusReport::Shoot::toJson() const {
  return {{QStringLiteral("project"), project}, {QStringLiteral("event"), event}};
}

QJsonObject StatusReport::Transfer::toJson() const {
  QJsonObject o{{QStringLiteral("card"), card},
                {QStringLiteral("project"), project},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("doneBytes"), doneBytes},
                {QStringLiteral("totalBytes"), totalBytes},
                {QStringLiteral("state"), state}};
  // Goes to JsonOptional directly, since this field needs its own conversion: an estimate that has
  // run below zero, say -3, is written as 0.
  JsonOptional::put(o, QLatin1String("etaSeconds"), etaSeconds, [](qint64 s) { return std::max<qint64>(s, 0); });
  return o;
}

QJsonObject StatusReport::Card::toJson() const {
  return {{QStringLiteral("name"), name}, {QStringLiteral("light"), light}, {QStringLiteral("note"), note}};
}

QJsonObject StatusReport::Sync::toJson() const {
  QJsonObject o{{QStringLiteral("text"), text}};
  put(o, "lastAt", lastAt);
  put(o, "conflicts", conflicts);
  return o;
}

// finishedAt is not optional here, so it is formatted with date() directly and its key is always
// written.
QJsonObject StatusReport::RecentImport::toJson() const {
  return {{QStringLiteral("card"), card},         {QStringLiteral("project"), project},
          {QStringLiteral("camera"), camera},     {QStringLiteral("files"), files},
          {QStringLiteral("bytes"), bytes},       {QStringLiteral("finishedAt"), date(finishedAt)},
          {QStringLiteral("verified"), verified}, {QStringLiteral("copies"), copies},
          {QStringLiteral("light"), light}};
}

QJsonObject StatusReport::Backups::toJson() const {
  QJsonObject o{{QStringLiteral("pending"), pending}};
  put(o, "lastAt", lastAt);
  return o;
}

QJsonObject StatusReport::DiskProject::toJson() const {
  return {{QStringLiteral("name"), name}, {QStringLiteral("bytes"), bytes}};
}

QJsonObject StatusReport::Disk::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("role"), role}, {QStringLiteral("mounted"), mounted}};
  put(o, "freeBytes", freeBytes);
  put(o, "totalBytes", totalBytes);
  put(o, "lastSeenAt", lastSeenAt);
  put(o, "mac", mac);
  put(o, "sleeping", sleeping);
  put(o, "team", team);
  put(o, "projects", projects);
  return o;
}

QJsonObject StatusReport::Project::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name},
                {QStringLiteral("active"), active},
                {QStringLiteral("files"), files},
                {QStringLiteral("bytes"), bytes},
                {QStringLiteral("analysisDone"), analysisDone},
                {QStringLiteral("analysisTotal"), analysisTotal}};
  put(o, "lastImportAt", lastImportAt);
  return o;
}

QJsonObject StatusReport::Event::toJson() const {
  QJsonObject o{{QStringLiteral("active"), active}};
  put(o, "name", name);
  put(o, "startedAt", startedAt);
  return o;
}

QJsonObject StatusReport::Analysis::toJson() const {
  return {{QStringLiteral("done"), done}, {QStringLiteral("total"), total}};
}

QJsonObject StatusReport::Team::Computer::toJson() const {
  QJsonObject o{{QStringLiteral("name"), name}, {QStringLiteral("role"), role}, {QStringLiteral("me"), me}};
  put(o, "vantel", vantel);
  return o;
}

// Without progress the five share counts stay absent. With 1500 thumbs of which 200 are sent, 1300
// are left and thumbMinutesLeft becomes 6.
StatusReport::Team::Team(QString state, std::optional<QDateTime> lastSync, QList<Computer> computers,
                         std::optional<Progress> progress)
    : state(std::move(state)), lastSync(std::move(lastSync)), computers(std::move(computers)) {
  // `this->` is required: the parameter of the same name has already been moved from, and the
  // member holds the list.
  if (this->computers.size() > 10) this->computers.resize(10);
  if (progress) {
    files = progress->files;
    filesSent = progress->filesSent;
    thumbs = progress->thumbs;
    thumbsSent = progress->thumbsSent;
    thumbMinutesLeft = thumbMinutes(progress->thumbs - progress->thumbsSent);
  }
}

QJsonObject StatusReport::Team::toJson() const {
  QJsonObject o{{QStringLiteral("state"), state}, {QStringLiteral("computers"), array(computers)}};
  put(o, "lastSync", lastSync);
  put(o, "files", files);
  put(o, "filesSent", filesSent);
  put(o, "thumbs", thumbs);
  put(o, "thumbsSent", thumbsSent);
  put(o, "thumbMinutesLeft", thumbMinutesLeft);
  return o;
}

QString StatusReport::keyName(Keys key) {
  // Indexed by the enum's value, so the names must stay in the exact order of Keys, with one entry
  // for each enumerator.
  static const char* names[] = {"mac",   "role",   "sentAt",     "shoot",    "transfers",     "cards",
                                "sync",  "alerts", "appVersion", "project",  "recentImports", "backups",
                                "disks", "event",  "analysis",   "projects", "team"};
  return QString::fromLatin1(names[int(key)]);
}

std::optional<StatusReport::Keys> StatusReport::key(const QString& name) {
  // The scan ends at Keys::team, which must therefore remain the last enumerator. The comparison
  // is case-sensitive, and an unknown name gives nullopt.
  for (int i = 0; i <= int(Keys::team); ++i)
    if (keyName(Keys(i)) == name) return Keys(i);
  return std::nullopt;
}

// Takes only the values whose keys are always written; the optional fields after them start absent
// and are set on the object afterwards.
StatusReport::StatusReport(QString mac, QString role, QDateTime sentAt, std::optional<Shoot> shoot,
                           QList<Transfer> transfers, QList<Card> cards, std::optional<Sync> sync, QStringList alerts)
    : mac(std::move(mac)),
      role(std::move(role)),
      sentAt(std::move(sentAt)),
      shoot(std::move(shoot)),
      transfers(std::move(transfers)),
      cards(std::move(cards)),
      sync(std::move(sync)),
      alerts(std::move(alerts)) {}

// Insertion order has no effect on the output, as QJsonObject sorts its keys. A new optional field
// needs its own put here to appear in the JSON.
QJsonObject StatusReport::toJson() const {
  QJsonObject o{{QStringLiteral("mac"), mac},
                {QStringLiteral("role"), role},
                {QStringLiteral("sentAt"), date(sentAt)},
                {QStringLiteral("shoot"), shoot ? QJsonValue(shoot->toJson()) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("transfers"), array(transfers)},
                {QStringLiteral("cards"), array(cards)},
                {QStringLiteral("sync"), sync ? QJsonValue(sync->toJson()) : QJsonValue(QJsonValue::Null)},
                {QStringLiteral("alerts"), QJsonArray::fromStringList(alerts)}};
  put(o, "appVersion", appVersion);
  put(o, "project", project);
  put(o, "recentImports", recentImports);
  put(o, "backups", backups);
  put(o, "disks", disks);
  put(o, "event", event);
  put(o, "analysis", analysis);
  put(o, "projects", projects);
  put(o, "team", team);
  return o;
}

// The first match wins: archiveStation outranks everything, and centralSwitch counts only while no
// event is active. So eventRole 0 gives "central" during an event, but "seul" outside one with the
// switch off.
QString StatusReport::roleFor(bool archiveStation, bool eventActive, int eventRole, bool centralSwitch) {
  if (archiveStation) return QStringLiteral("archive");
  if (eventActive) {
    if (eventRole == 1) return QStringLiteral("poste");
    if (eventRole == 0) return QStringLiteral("central");
    return QStringLiteral("seul");
  }
  if (centralSwitch) return QStringLiteral("central");
  return eventRole == 1 ? QStringLiteral("poste") : QStringLiteral("seul");
}

// General alerts come before the per-card ones. As encoded() shortens this list from its end,
// failed cards are dropped first: with both flags set, its limit of 10 leaves room for 8 cards.
QStringList StatusReport::alertsFor(bool hasError, bool hasSyncMessage, const QStringList& failedCards) {
  QStringList out;
  if (hasError) out << PlatformWords::apply(QStringLiteral("Erreur sur ce Mac : à regarder dans l'app"));
  if (hasSyncMessage) out << QStringLiteral("Synchronisation des postes : à regarder dans l'app");
  for (const QString& title : failedCards)
    out << QStringLiteral("Carte ") + title + QStringLiteral(" : import en erreur");
  return out;
}

QByteArray StatusReport::encoded(qsizetype maxBytes) const {
  // Cuts are made on a copy, so the report itself keeps its full lists.
  StatusReport r = *this;
  if (r.alerts.size() > 10) r.alerts.resize(10);
  if (r.disks && r.disks->size() > 40) r.disks->resize(40);
  if (r.projects && r.projects->size() > 20) r.projects->resize(20);
  if (r.recentImports && r.recentImports->size() > 10) r.recentImports->resize(10);
  QByteArray bytes = compact(r.toJson());
  // The size is known only after encoding, so each pass makes one cut and encodes again. The
  // branches run from the first thing to give up to the last: recent imports, long per-disk
  // project lists, projects, disks, cards, transfers, alerts.
  while (bytes.size() > maxBytes) {
    bool cut = false;
    // The threshold must match the resize to 10 below. Once trimmed, no disk satisfies it and
    // later passes move on; a lower threshold would select this branch forever.
    auto manyProjects = [](const Disk& d) { return d.projects && d.projects->size() > 10; };
    if (r.recentImports && !r.recentImports->isEmpty()) {
      r.recentImports->removeLast();
      cut = true;
    } else if (r.disks && std::any_of(r.disks->begin(), r.disks->end(), manyProjects)) {
      for (Disk& d : *r.disks)
        if (manyProjects(d)) d.projects->resize(10);
      cut = true;
    } else if (r.projects && r.projects->size() > 5) {
      // Removal stops at 5 projects, and likewise at 8 disks below, so those entries survive even
      // when cards, transfers and alerts are emptied.
      r.projects->removeLast();
      cut = true;
    } else if (r.disks && r.disks->size() > 8) {
      r.disks->removeLast();
      cut = true;
    } else if (!r.cards.isEmpty()) {
      r.cards.removeLast();
      cut = true;
    } else if (!r.transfers.isEmpty()) {
      r.transfers.removeLast();
      cut = true;
    } else if (!r.alerts.isEmpty()) {
      r.alerts.removeLast();
      cut = true;
    }
    // Nothing is left to cut, so the result is returned even though it is still longer than
    // maxBytes.
    if (!cut) break;
    bytes = compact(r.toJson());
  }
  return bytes;
}

// Leaves out sentAt, byte counts and estimates, so a copy that merely advances keeps the same
// signature. A card A turned green and imported with a green light gives "A:green|imp:A:green".
// List order counts too.
QString StatusReport::signature() const {
  QStringList parts;
  for (const Card& c : cards) parts << c.name + u':' + c.light;
  if (recentImports)
    for (const RecentImport& i : *recentImports) parts << QStringLiteral("imp:") + i.card + u':' + i.light;
  for (const Transfer& t : transfers)
    if (t.state == QLatin1String("error")) parts << QStringLiteral("err:") + t.card;
  parts << alerts;
  return parts.join(u'|');
}

QString StatusReport::redact(const QString& text) {
  // A full stop, 2 to 5 ASCII letters or digits, then closing marks to the end of the piece.
  static const QRegularExpression extension(QStringLiteral("\\.[A-Za-z0-9]{2,5}[\\x{00BB}\"',.:;)]*$"));
  // Empty parts are kept so that runs of spaces survive the join. "Erreur sur clip.mov, fini."
  // becomes "Erreur sur … fini.": the comma is among the closing marks, while the last full stop
  // has no letters after it.
  QStringList pieces = text.split(u' ', Qt::KeepEmptyParts);
  for (QString& piece : pieces)
    if (piece.contains(u'/') || extension.match(piece).hasMatch()) piece = QStringLiteral("…");
  return pieces.join(u' ');
}

std::optional<qint64> StatusReport::thumbMinutes(qint64 left) {
  if (left <= 0) return std::nullopt;
  // Adding 599 rounds up to whole rounds: 1 and 600 both give 2 minutes, 601 gives 4.
  return (left + 599) / 600 * 2;
}
