#include "core/team/team_sync.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "platform/file_io.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>

#include <algorithm>
#include <future>
#include <limits>
#include <memory>

namespace {

QHash<QString, qint64> readSequences(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QHash<QString, qint64> out;
    Query q = c.prepare("SELECT computerID, last FROM teamSequence");
    while (q.step()) out.insert(q.text(0), q.int64(1));
    return out;
  });
}

void saveSequencesIn(DatabaseConnection& c, const QHash<QString, qint64>& sequences) {
  for (auto it = sequences.cbegin(); it != sequences.cend(); ++it)
    c.prepare(
         "INSERT INTO teamSequence(computerID, last) VALUES (?, ?) ON CONFLICT(computerID) DO UPDATE SET last = "
         "MAX(last, excluded.last)")
        .bind(it.key(), it.value())
        .run();
}

void saveSequences(AppDatabase& db, const QHash<QString, qint64>& sequences) {
  if (sequences.isEmpty()) return;
  db.queue().write([&](DatabaseConnection& c) { saveSequencesIn(c, sequences); });
}

// The first sequence of `count` packets this computer seals now, kept before they leave: above every one it sealed
// before and, should its library come back from a copy, above those too through the clock.
qint64 reserveSequences(AppDatabase& db, const QString& me, qint64 count) {
  const qint64 first = std::max(readSequences(db).value(me) + 1, QDateTime::currentMSecsSinceEpoch());
  saveSequences(db, {{me, first + count - 1}});
  return first;
}

// --- The team's key and list of members

QByteArray boxBinding(const QString& team, qint64 generation, const QString& issuer, const QString& recipient) {
  return "vantel-equipe-cle\n" + team.toUtf8() + '\n' + QByteArray::number(generation) + '\n' + issuer.toUtf8() + '\n' +
         recipient.toUtf8();
}
QByteArray listBinding(const QString& team, qint64 generation, const QString& issuer) {
  return "vantel-equipe-membres\n" + team.toUtf8() + '\n' + QByteArray::number(generation) + '\n' + issuer.toUtf8();
}
QByteArray listText(QStringList members) {
  members.sort();
  return members.join(u'\n').toUtf8();
}

QByteArray adminsBinding(const QString& team, qint64 generation, const QString& issuer) {
  return "vantel-equipe-administrateurs\n" + team.toUtf8() + '\n' + QByteArray::number(generation) + '\n' +
         issuer.toUtf8();
}
QByteArray adminsText(const QMap<QString, QByteArray>& admins) {
  return QJsonDocument(TeamSeal::adminsJson(admins)).toJson(QJsonDocument::Compact);
}

// The public keys of the members as first read from their packets, those of the administrators known here put
// over them: a key read from the directory never stands for an administrator's.
QHash<QString, QByteArray> readPublicKeys(AppDatabase& db, const std::optional<QMap<QString, QByteArray>>& admins) {
  QHash<QString, QByteArray> out = db.queue().read([](DatabaseConnection& c) {
    QHash<QString, QByteArray> read;
    Query q = c.prepare("SELECT computerID, publicKey FROM teamMemberKey");
    while (q.step()) read.insert(q.text(0), QByteArray::fromBase64(q.text(1).toLatin1()));
    return read;
  });
  if (admins)
    for (auto it = admins->cbegin(); it != admins->cend(); ++it)
      if (it.key() != QLatin1String(TeamSync::rescueAdmin)) out.insert(it.key(), it.value());
  return out;
}

// The list of the latest change of key read here, and its generation; none before the first change.
struct Roster {
  qint64 generation = 0;
  QSet<QString> members;
  QSet<QString> boxed;
  std::optional<QSet<QString>> left;  // the computers removed when it was sealed; none for a list that does not say
};

Roster readRoster(DatabaseConnection& c) {
  Roster r;
  Query g = c.prepare("SELECT max(generation) FROM teamRoster");
  if (!g.step() || g.isNull(0)) return r;
  r.generation = g.int64(0);
  Query q = c.prepare("SELECT computerID, boxed FROM teamRoster WHERE generation = ?");
  q.bind(r.generation);
  while (q.step()) {
    r.members.insert(q.text(0));
    if (q.int64(1) != 0) r.boxed.insert(q.text(0));
  }
  Query left = c.prepare("SELECT computerID FROM teamRosterLeft WHERE generation = ?");
  left.bind(r.generation);
  while (left.step()) {
    if (!r.left) r.left.emplace();
    if (!left.text(0).isEmpty()) r.left->insert(left.text(0));
  }
  return r;
}

void saveLeft(DatabaseConnection& c, qint64 generation, const QStringList& left) {
  const QStringList rows = QStringList(left) << QString();
  for (const QString& id : rows)
    c.prepare("INSERT OR IGNORE INTO teamRosterLeft(generation, computerID) VALUES (?, ?)").bind(generation, id).run();
}

void saveRoster(DatabaseConnection& c, qint64 generation, const QStringList& members, const QStringList& boxed) {
  for (const QString& id : members)
    c.prepare(
         "INSERT INTO teamRoster(generation, computerID, boxed) VALUES (?, ?, ?) ON CONFLICT(generation, computerID)"
         " DO UPDATE SET boxed = max(boxed, excluded.boxed)")
        .bind(generation, id, qint64(boxed.contains(id) ? 1 : 0))
        .run();
}

// The keys a packet may be sealed with, the current one first.
struct Keys {
  qint64 generation = 0;
  QList<std::pair<qint64, TeamKey>> newestFirst;
};

struct Opened {
  TeamBatch batch;
  qint64 generation = 0;  // of the key it opened with
};

// A change of key read from its JSON form; nothing for one of another form.
struct Rotation {
  qint64 generation = 0;
  QStringList members;
  QHash<QString, QByteArray> boxes;
  QByteArray list;
  std::optional<QStringList> left;   // absent from the lists of builds before it
  std::optional<QByteArray> admins;  // the administrators sealed with the new key; absent before them
  bool rescue = false;               // sealed with the rescue sheet's key
};

std::optional<Rotation> readRotation(const QJsonObject& o) {
  Rotation r;
  const QVariant g = o.value(QLatin1String("generation")).toVariant();
  if (g.typeId() != QMetaType::LongLong || g.toLongLong() <= 0) return std::nullopt;
  r.generation = g.toLongLong();
  const QJsonValue members = o.value(QLatin1String("membres"));
  if (!members.isArray()) return std::nullopt;
  for (const QJsonValue& m : members.toArray()) {
    if (!m.isString() || m.toString().isEmpty()) return std::nullopt;
    r.members << m.toString();
  }
  const auto decode = [](const QJsonValue& v) -> std::optional<QByteArray> {
    if (!v.isString()) return std::nullopt;
    auto raw = QByteArray::fromBase64Encoding(v.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw) return std::nullopt;
    return *raw;
  };
  const QJsonObject boxes = o.value(QLatin1String("boites")).toObject();
  for (auto it = boxes.constBegin(); it != boxes.constEnd(); ++it) {
    const auto box = decode(it.value());
    if (!box) return std::nullopt;
    r.boxes.insert(it.key(), *box);
  }
  const auto list = decode(o.value(QLatin1String("liste")));
  if (!list) return std::nullopt;
  r.list = *list;
  if (const QJsonValue left = o.value(QLatin1String("retires")); !left.isUndefined()) {
    if (!left.isArray()) return std::nullopt;
    r.left.emplace();
    for (const QJsonValue& id : left.toArray()) {
      if (!id.isString() || id.toString().isEmpty()) return std::nullopt;
      *r.left << id.toString();
    }
  }
  if (const QJsonValue admins = o.value(QLatin1String("administrateurs")); !admins.isUndefined()) {
    r.admins = decode(admins);
    if (!r.admins) return std::nullopt;
  }
  if (const QJsonValue rescue = o.value(QLatin1String("secours")); !rescue.isUndefined()) {
    if (!rescue.isBool()) return std::nullopt;
    r.rescue = rescue.toBool();
  }
  return r;
}

QJsonObject rotationJson(qint64 generation, const QStringList& members, const QHash<QString, QByteArray>& boxes,
                         const QByteArray& list, const std::optional<QStringList>& left = std::nullopt,
                         const std::optional<QByteArray>& admins = std::nullopt, bool rescue = false) {
  QJsonObject sealed;
  for (auto it = boxes.cbegin(); it != boxes.cend(); ++it)
    sealed.insert(it.key(), QString::fromLatin1(it.value().toBase64()));
  QStringList sorted = members;
  sorted.sort();
  QJsonObject o{{QStringLiteral("generation"), generation},
                {QStringLiteral("membres"), QJsonArray::fromStringList(sorted)},
                {QStringLiteral("boites"), sealed},
                {QStringLiteral("liste"), QString::fromLatin1(list.toBase64())}};
  if (left) {
    QStringList out = *left;
    out.sort();
    o.insert(QStringLiteral("retires"), QJsonArray::fromStringList(out));
  }
  if (admins) o.insert(QStringLiteral("administrateurs"), QString::fromLatin1(admins->toBase64()));
  if (rescue) o.insert(QStringLiteral("secours"), true);
  return o;
}

// --- Records without a sequence

// How far ahead of this computer's clock a record may be dated and still be taken as dated on a sound clock.
constexpr qint64 recordAheadMs = 15 * 60 * 1000;

// What was read of one file from one sender: every record taken lies at or below `below`, or between `first` and
// `latest` (the records read dated ahead of our clock, when some were). Without such records, `below` is `latest`.
struct RecordDates {
  qint64 latest = std::numeric_limits<qint64>::min();
  qint64 below = std::numeric_limits<qint64>::min();
  std::optional<qint64> first;

  // Newer than the file's last record, or, from a sender whose clock was set back since it dated records ahead,
  // between those read on a sound clock and those.
  bool takes(qint64 date) const { return date > latest || (first && date > below && date < *first); }
  void add(qint64 date, bool ahead) {
    if (ahead && !first) below = latest;
    latest = std::max(latest, date);
    if (ahead) {
      first = std::min(first.value_or(date), date);
    } else {
      below = std::max(below, date);
      // Past the records dated ahead: they are below it now.
      if (first && below >= *first) first.reset();
    }
  }
};

// The file and keyword records of a packet without a sequence that are newer than every record of the same file
// read before from the same sender: its packets handed over again cannot take a file back to an older state. Records
// of one packet do not pass each other over.
QList<TeamChange> newerRecords(DatabaseConnection& c, const QString& from, const QList<TeamChange>& changes,
                               int& dropped) {
  const auto dated = [](const TeamChange& ch) {
    return (ch.kind == TeamChange::Kind::file || ch.kind == TeamChange::Kind::gone ||
            ch.kind == TeamChange::Kind::keywords) &&
           ch.volume && ch.path;
  };
  const qint64 aheadFrom = QDateTime::currentMSecsSinceEpoch() + recordAheadMs;
  QHash<std::pair<QString, QString>, RecordDates> before, after;
  QList<TeamChange> kept;
  kept.reserve(changes.size());
  for (const TeamChange& ch : changes) {
    if (!dated(ch)) {
      kept << ch;
      continue;
    }
    const std::pair<QString, QString> at{*ch.volume, *ch.path};
    auto it = before.constFind(at);
    if (it == before.cend()) {
      Query q = c.prepare(
          "SELECT d.date, l.below, l.first FROM teamRecordDate d LEFT JOIN teamRecordLeap l ON l.computerID = "
          "d.computerID AND l.volumeUUID = d.volumeUUID AND l.relativePath = d.relativePath WHERE d.computerID = ? "
          "AND d.volumeUUID = ? AND d.relativePath = ?");
      q.bind(from, at.first, at.second);
      RecordDates read;
      if (q.step()) {
        read.latest = read.below = q.int64(0);
        if (!q.isNull(1) && !q.isNull(2)) {
          read.below = q.int64(1);
          read.first = q.int64(2);
        }
      }
      it = before.insert(at, read);
    }
    const qint64 date = ch.date.toMSecsSinceEpoch();
    if (!it->takes(date)) {
      ++dropped;
      continue;
    }
    auto next = after.find(at);
    if (next == after.end()) next = after.insert(at, *it);
    next->add(date, date > aheadFrom);
    kept << ch;
  }
  for (auto it = after.cbegin(); it != after.cend(); ++it) {
    const auto& [volume, path] = it.key();
    c.prepare(
         "INSERT INTO teamRecordDate(computerID, volumeUUID, relativePath, date) VALUES (?, ?, ?, ?)"
         " ON CONFLICT(computerID, volumeUUID, relativePath) DO UPDATE SET date = max(date, excluded.date)")
        .bind(from, volume, path, it->latest)
        .run();
    if (it->first)
      c.prepare(
           "INSERT INTO teamRecordLeap(computerID, volumeUUID, relativePath, below, first) VALUES (?, ?, ?, ?, ?)"
           " ON CONFLICT(computerID, volumeUUID, relativePath) DO UPDATE SET below = excluded.below,"
           " first = excluded.first")
          .bind(from, volume, path, it->below, *it->first)
          .run();
    else if (before.value(it.key()).first)
      c.prepare("DELETE FROM teamRecordLeap WHERE computerID = ? AND volumeUUID = ? AND relativePath = ?")
          .bind(from, volume, path)
          .run();
  }
  return kept;
}

}  // namespace

void TeamSync::rotate(AppDatabase& db, const QStringList& members, const QStringList& left,
                      const std::optional<QMap<QString, QByteArray>>& chosen) const {
  const QByteArray mine = TeamSeal::publicOf(secret);
  if (mine.isEmpty()) throw TeamError(TeamError::Kind::badPacket);
  qint64 next = generation + 1;
  const TeamKey fresh = TeamKey::random();
  const QHash<QString, QByteArray> keys = readPublicKeys(db, admins);
  QStringList list = members;
  if (!list.contains(me)) list << me;
  const QLatin1String rescueId(rescueAdmin);
  const bool rescue = rescuing();
  // The sheet's key may have been replaced many times since it was printed, by generations this computer cannot
  // read: the clock's seconds stand above them.
  if (rescue) next = std::max(next, QDateTime::currentSecsSinceEpoch());
  QMap<QString, QByteArray> carried;
  if (chosen) {
    carried = *chosen;
  } else {
    carried = admins.value_or(QMap<QString, QByteArray>{{me, mine}});
    for (auto it = carried.begin(); it != carried.end();)
      it = list.contains(it.key()) || it.key() == rescueId ? std::next(it) : carried.erase(it);
    if (rescue) carried.insert(me, mine);
  }
  const QByteArray& issuer = rescue ? rescueSecret : secret;
  QHash<QString, QByteArray> boxes;
  for (const QString& id : list) {
    const QByteArray recipient = id == me ? mine : keys.value(id);
    // A member still on a build without keys gets the new key once it says its public key (TeamSync::run).
    if (!recipient.isEmpty())
      boxes.insert(id, TeamSeal::seal(fresh, issuer, recipient, boxBinding(team, next, me, id)));
  }
  TeamBatch batch;
  batch.sender = me;
  batch.publicKey = mine;
  batch.sequence = reserveSequences(db, me, 1);
  batch.generation = generation;
  batch.rotation = rotationJson(next, list, boxes, fresh.seal(listText(list), listBinding(team, next, me)), left,
                                fresh.seal(adminsText(carried), adminsBinding(team, next, me)), rescue);
  client.push({TeamBatch::sealBatch(batch, key, team)});
}

bool TeamSync::rescuing() const {
  const QLatin1String rescueId(rescueAdmin);
  // Not on the list by its own id, the computer the rescue sheet joined seals with the sheet's key.
  return admins && !admins->contains(me) && admins->contains(rescueId) && !rescueSecret.isEmpty() &&
         TeamSeal::publicOf(rescueSecret) == admins->value(rescueId);
}

namespace {

// The directory's computers as the next list: its members, and those it says removed.
std::pair<QStringList, QStringList> membersOf(const QList<TeamClient::Computer>& computers) {
  QStringList members, left;
  for (const TeamClient::Computer& c : computers) (c.removed ? left : members) << c.id;
  return {members, left};
}

}  // namespace

bool TeamSync::changeAdmins(AppDatabase& db, const QList<TeamClient::Computer>& computers, const QString& computer,
                            bool admin) const {
  const QMap<QString, QByteArray> held = admins.value_or(QMap<QString, QByteArray>{{me, TeamSeal::publicOf(secret)}});
  QMap<QString, QByteArray> wanted = held;
  if (admin) {
    const QByteArray key = readPublicKeys(db, admins).value(computer);
    if (key.isEmpty()) {
      if (log)
        log(QStringLiteral("Administrateurs de l'équipe : %1 n'a pas encore envoyé sa clé publique").arg(computer));
      return false;
    }
    wanted.insert(computer, key);
  } else {
    wanted.remove(computer);
  }
  if (admins && wanted == held) return false;
  const auto [members, left] = membersOf(computers);
  rotate(db, members, left, wanted);
  if (log) log(QStringLiteral("Clé de l'équipe changée : liste des administrateurs modifiée"));
  return true;
}

void TeamSync::changeRescue(AppDatabase& db, const QList<TeamClient::Computer>& computers,
                            const QByteArray& rescuePublic) const {
  QMap<QString, QByteArray> wanted = admins.value_or(QMap<QString, QByteArray>{{me, TeamSeal::publicOf(secret)}});
  wanted.insert(QString::fromLatin1(rescueAdmin), rescuePublic);
  const auto [members, left] = membersOf(computers);
  rotate(db, members, left, wanted);
  if (log) log(QStringLiteral("Clé de l'équipe changée : nouvelle fiche de secours"));
}

bool TeamSync::rotateOnRemovals(AppDatabase& db, const QList<TeamClient::Computer>& computers) const {
  const Roster roster = db.queue().read([](DatabaseConnection& c) { return readRoster(c); });
  // Until this computer holds the key of the latest list it cannot seal the next one.
  if (roster.generation > generation) return false;
  QStringList members, left;
  bool stale = false;
  for (const TeamClient::Computer& c : computers) {
    if (!c.removed) {
      members << c.id;
      continue;
    }
    left << c.id;
    // On the list, or neither on it nor left out by it: invited after it, with its key. A list that does not say
    // whom it left out is changed for one that does.
    if (c.id != me &&
        (roster.generation == 0 || roster.members.contains(c.id) || !roster.left || !roster.left->contains(c.id)))
      stale = true;
  }
  if (!stale && !rescuing()) return false;
  // A first list of administrators, from an administrator that holds none (a build before them): itself and
  // those the directory names, under the keys their packets gave.
  std::optional<QMap<QString, QByteArray>> first;
  if (!admins) {
    const QHash<QString, QByteArray> keys = readPublicKeys(db, admins);
    first.emplace(QMap<QString, QByteArray>{{me, TeamSeal::publicOf(secret)}});
    for (const TeamClient::Computer& c : computers)
      if (!c.removed && c.role == TeamRole::admin && !keys.value(c.id).isEmpty()) first->insert(c.id, keys.value(c.id));
  }
  rotate(db, members, left, first);
  if (log) log(QStringLiteral("Clé de l'équipe changée : un ordinateur retiré la connaissait"));
  return true;
}

void TeamSync::grantLatecomers(AppDatabase& db, const TeamKeyring& held) const {
  if (held.previous.isEmpty() || TeamSeal::publicOf(held.secret).isEmpty()) return;
  const Roster roster = db.queue().read([](DatabaseConnection& c) { return readRoster(c); });
  if (roster.generation != held.generation || !roster.members.contains(me)) return;
  const QHash<QString, QByteArray> keys = readPublicKeys(db, admins);
  QHash<QString, QByteArray> boxes;
  for (const QString& id : roster.members)
    if (!roster.boxed.contains(id) && !keys.value(id).isEmpty())
      boxes.insert(id, TeamSeal::seal(held.current, held.secret, keys.value(id),
                                      boxBinding(team, held.generation, me, id)));
  if (boxes.isEmpty()) return;
  const QStringList members(roster.members.cbegin(), roster.members.cend());
  TeamBatch batch;
  batch.sender = me;
  batch.publicKey = TeamSeal::publicOf(held.secret);
  batch.sequence = reserveSequences(db, me, 1);
  batch.generation = held.previous.lastKey();
  batch.rotation = rotationJson(held.generation, members, boxes,
                                held.current.seal(listText(members), listBinding(team, held.generation, me)));
  // Sealed with the key before: the one such a member still holds.
  client.push({TeamBatch::sealBatch(batch, held.previous.last(), team)});
  db.queue().write([&](DatabaseConnection& c) { saveRoster(c, held.generation, boxes.keys(), boxes.keys()); });
  if (log) log(QStringLiteral("Clé de l'équipe scellée pour %1 ordinateur(s) de plus").arg(boxes.size()));
}

namespace {

// The keys a keyring opens packets with, the current one first.
std::shared_ptr<const Keys> keysOf(const TeamKeyring& k) {
  auto out = std::make_shared<Keys>();
  out->generation = k.generation;
  out->newestFirst << std::pair{k.generation, k.current};
  for (auto it = k.previous.cend(); it != k.previous.cbegin();) {
    --it;
    out->newestFirst << std::pair{it.key(), *it};
  }
  return std::shared_ptr<const Keys>(std::move(out));
}

// A packet's batch and the generation of the key it opened with, or nothing when it does not open: a pure step, run
// on another thread for the next packet while this one is applied.
std::optional<Opened> openItem(const TeamClient::Page::Item& item, const std::shared_ptr<const Keys>& with,
                               const QString& team) {
  const std::optional<QByteArray> decoded = TeamBatch::fromBase64(item.packet);
  if (!decoded) return std::nullopt;
  for (const auto& [generation, k] : with->newestFirst) {
    try {
      return Opened{TeamBatch::openBatch(*decoded, k, team, item.from), generation};
    } catch (const TeamError&) {
    }
  }
  return std::nullopt;
}

// Every page starts past the cursor and goes up; one that says more follows holds something.
void checkOrder(const TeamClient::Page& page, qint64 cursor) {
  qint64 previous = cursor;
  for (const TeamClient::Page::Item& item : page.changes) {
    if (item.n <= previous) throw TeamError::server(200, "reponse-illisible");
    previous = item.n;
  }
  if (page.more && page.changes.isEmpty()) throw TeamError::server(200, "reponse-illisible");
}

// What was read of one sender's numbered packets, as RecordDates keeps the dates of one file: a sender whose clock
// sealed packets far ahead and whose library then came back from a copy made before them numbers its next ones
// between those and the ones read on a sound clock, never read here.
RecordDates sequenceOf(qint64 last, const std::optional<std::pair<qint64, qint64>>& leap) {
  RecordDates d;
  d.latest = d.below = last;
  if (leap) {
    d.below = leap->first;
    d.first = leap->second;
  }
  return d;
}

QHash<QString, RecordDates> readSequenceDates(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QHash<QString, RecordDates> out;
    Query q = c.prepare(
        "SELECT s.computerID, s.last, l.below, l.first FROM teamSequence s LEFT JOIN teamSequenceLeap l ON "
        "l.computerID = s.computerID");
    while (q.step()) {
      std::optional<std::pair<qint64, qint64>> leap;
      if (!q.isNull(2) && !q.isNull(3)) leap.emplace(q.int64(2), q.int64(3));
      out.insert(q.text(0), sequenceOf(q.int64(1), leap));
    }
    return out;
  });
}

// One pull as its steps: each page is checked, read and applied in one write transaction, then kept. What a page
// changes of the cycle's state (the keys held, the team's list, the senders' sequences) is kept only once its
// transaction has committed.
class Pull {
 public:
  Pull(const TeamSync& sync, AppDatabase& db, qint64 since, const std::optional<QString>& thumbnails)
      : sync_(sync),
        db_(db),
        thumbnails_(thumbnails),
        since_(since),
        cursor_(since),
        sequences_(readSequenceDates(db)),
        publicKeys_(readPublicKeys(db, sync.admins)),
        roster_(db.queue().read([](DatabaseConnection& c) { return readRoster(c); })),
        held_(sync.keyring()),
        keys_(keysOf(held_)) {
    result_.last = since;
  }

  TeamSync::Result run() {
    // Pictures whose page committed before a crash stopped their renames: their packets are not read again.
    if (thumbnails_) lostPictures(TeamLibrary::ThumbnailWrites::finishCommitted(db_, *thumbnails_));
    for (int pages = 0;; ++pages) {
      if (pages >= TeamSync::pagesPerCycle) throw TeamError::server(200, "trop-de-pages");
      const TeamClient::Page page = sync_.client.pull(cursor_);
      checkOrder(page, cursor_);
      if (restartsNumbering(page)) continue;
      if (page.resend) result_.resend = true;
      PageRead read(page);
      if (thumbnails_) read.pictures.emplace(*thumbnails_);
      db_.queue().write([&](DatabaseConnection& c) {
        apply(c, read);
        // The rows never commit before their pictures' bytes are on the disk.
        if (read.pictures) read.pictures->flush(c);
      });
      keep(read);
      if (read.rewind && *read.rewind < cursor_) {
        cursor_ = *read.rewind;
        continue;
      }
      if (!page.more) return result_;
    }
  }

 private:
  // What one page read changes, kept once its transaction has committed.
  struct PageRead {
    explicit PageRead(const TeamClient::Page& p) : page(p) {}
    const TeamClient::Page& page;
    TeamSync::Result result;
    QHash<QString, RecordDates> read;  // the sequences read of each sender, those before included
    // Each numbered packet read: where it is, its sender and sequence, and whether that was ahead of our clock.
    struct Numbered {
      qint64 n = 0;
      QString from;
      qint64 sequence = 0;
      bool ahead = false;
    };
    QList<Numbered> numbered;
    QHash<QString, QByteArray> pinned;  // the public keys read for the first time
    // The page's pictures follow its transaction: a row rolled back gives its id to another file.
    std::optional<TeamLibrary::ThumbnailWrites> pictures;
    std::optional<TeamKeyring> adopted;  // the keys held once this page took a key or a key's generation
    std::optional<Roster> roster;
    std::optional<qint64> rewind;  // where packets sealed with a key this page brought begin
  };

  // What the transaction reads and changes while it goes through the page's packets.
  struct InPage {
    int others = 0;
    int othersUnreadable = 0;
    int opens = 0;
    TeamKeyring held;
    Roster list;
    std::shared_ptr<const Keys> keys;
    // The newest key an administrator's change said this computer should get, its list unread: not sealed here yet.
    qint64 awaited = 0;
    // The generation whose key packets that do not open may be sealed with.
    qint64 expected() const { return std::max(list.generation, awaited); }
  };

  // The directory restarted its numbering: what this library recorded of the team no longer holds. The team's
  // tables go with the first page from the start found sound, so that a directory answering one it cannot back does
  // not have this library forget the team.
  bool restartsNumbering(const TeamClient::Page& page) {
    if (page.last >= cursor_) return false;
    // Once a cycle: a directory that keeps restarting would have this library forget the team again and again.
    if (restarted_) throw TeamError::server(200, "reponse-illisible");
    restarted_ = true;
    forgetFirst_ = true;
    cursor_ = 0;
    return true;
  }

  void apply(DatabaseConnection& c, PageRead& read) {
    // Undone with the page when it is refused.
    if (forgetFirst_) TeamLibrary::forgetIn(c);
    InPage at{0, 0, 0, held_, roster_, keys_};
    Query awaited = c.prepare("SELECT max(generation) FROM teamKeyWait");
    if (awaited.step() && !awaited.isNull(0)) at.awaited = awaited.int64(0);
    const QList<TeamClient::Page::Item>& items = read.page.changes;
    std::future<std::optional<Opened>> next;
    std::shared_ptr<const Keys> nextKeys;
    const auto openNext = [&](qsizetype i) {
      if (i >= items.size()) return;
      nextKeys = at.keys;
      next = std::async(std::launch::async, openItem, std::cref(items[i]), nextKeys, std::cref(sync_.team));
    };
    openNext(0);
    for (qsizetype i = 0; i < items.size(); ++i) {
      std::optional<Opened> opened = next.get();
      // Opened before the key changed: again with the keys held now.
      if (nextKeys != at.keys) opened = openItem(items[i], at.keys, sync_.team);
      openNext(i + 1);
      applyItem(c, read, at, items[i], opened);
    }
    finishPage(c, read, at);
  }

  void applyItem(DatabaseConnection& c, PageRead& read, InPage& at, const TeamClient::Page::Item& item,
                 const std::optional<Opened>& opened) {
    const bool mine = item.from == sync_.me;
    if (!mine) ++at.others;
    if (!opened) {
      unreadable(c, read, at, item);
      return;
    }
    ++at.opens;
    const TeamBatch& batch = opened->batch;
    // The rescue sheet's holder joined with the key the sheet was printed with, maybe long replaced: its change of
    // key, whose boxes only the sheet's key opens, is read whatever key it came under, and alone.
    if (!mine && at.held.admins && batch.rotation && batch.rotation->value(QLatin1String("secours")).toBool() &&
        opened->generation != at.held.generation) {
      // Its public key is believed only once the sheet's key opened the change: anyone holding an old key can send
      // this form in a computer's name before that computer's first packet.
      const qint64 was = at.held.generation;
      takeKeyChange(c, read, at, item, *batch.rotation);
      if (at.held.generation != was) pinPublicKey(read, item, batch);
      return;
    }
    if (!mine && fromRemoved(at, item, *opened)) {
      ++read.result.refused;
      say(QStringLiteral("Paquet d'équipe %1 de %2, qui n'est plus de l'équipe : ignoré").arg(item.n).arg(item.from));
      return;
    }
    // A packet at or below its sender's highest sequence was read already, and one without a sequence from a sender
    // that has them is older than all of its numbered ones: applying it again would undo later changes. Past a
    // sender's sequences sealed ahead of our clock, those between them and the ones read before were never read.
    const RecordDates sequences = read.read.value(item.from, sequences_.value(item.from, sequenceOf(0, {})));
    const qint64 highest = sequences.latest;
    if (!mine && highest > 0 && (batch.sequence <= 0 || !sequences.takes(batch.sequence))) {
      ++read.result.replayed;
      say(QStringLiteral("Paquet d'équipe %1 déjà lu (%2) : ignoré").arg(item.n).arg(item.from));
      return;
    }
    if (!mine && batch.sequence > 0) {
      const bool ahead = batch.sequence > aheadFrom_;
      RecordDates next = sequences;
      next.add(batch.sequence, ahead);
      read.read.insert(item.from, next);
      read.numbered.append({item.n, item.from, batch.sequence, ahead});
    }
    pinPublicKey(read, item, batch);
    learnGeneration(read, at, *opened);
    if (batch.rotation && opened->generation == at.held.generation) takeKeyChange(c, read, at, item, *batch.rotation);
    QList<TeamChange> kept;
    const QList<TeamChange>* changes = &batch.changes;
    // Records without a sequence, from a sender that never numbered its packets: ordered by their dates.
    if (!mine && batch.sequence == 0 && highest == 0) {
      std::optional<QList<TeamChange>> newer = newerRecordsOf(c, read, item, batch.changes);
      if (!newer) return;
      kept = std::move(*newer);
      changes = &kept;
    }
    applyChanges(c, read, item, *changes);
    if (!mine)
      for (const TeamChange& ch : *changes)
        if (ch.kind == TeamChange::Kind::setting) read.result.settings << ch;
  }

  // Sealed, most likely, with a key not yet sealed to this computer: read again once it is.
  void unreadable(DatabaseConnection& c, PageRead& read, InPage& at, const TeamClient::Page::Item& item) {
    ++read.result.unreadable;
    if (item.from == sync_.me) return;
    ++at.othersUnreadable;
    if (at.expected() > at.held.generation)
      c.prepare("INSERT OR IGNORE INTO teamKeyWait(generation, since) VALUES (?, ?)")
          .bind(at.expected(), item.n - 1)
          .run();
  }

  // Sealed with a key the team has replaced: only a member of the team's list since may still use it (its build is
  // older, or it has not read the new key yet); a computer removed knows that key too.
  static bool fromRemoved(const InPage& at, const TeamClient::Page::Item& item, const Opened& opened) {
    return opened.generation < at.list.generation && !at.list.members.contains(item.from);
  }

  // A computer's public key is the first one read from it: another one later is not believed.
  void pinPublicKey(PageRead& read, const TeamClient::Page::Item& item, const TeamBatch& batch) {
    if (batch.publicKey.isEmpty()) return;
    const QByteArray known = publicKeys_.value(item.from);
    if (known.isEmpty()) {
      publicKeys_.insert(item.from, batch.publicKey);
      read.pinned.insert(item.from, batch.publicKey);
    } else if (known != batch.publicKey) {
      say(QStringLiteral("Paquet d'équipe %1 : autre clé publique pour %2, l'ancienne est gardée")
              .arg(item.n)
              .arg(item.from));
    }
  }

  // A computer that joined after a change of key holds that key without its generation: the packets sealed with it
  // tell it (only holders of the key can).
  // A computer that knows its administrators had the generation from its invitation: a removed computer holding
  // the key would otherwise have it jump past the administrators' next change.
  static void learnGeneration(PageRead& read, InPage& at, const Opened& opened) {
    if (!at.held.admins && opened.generation == at.held.generation && opened.batch.generation > at.held.generation &&
        !at.held.previous.contains(opened.batch.generation)) {
      at.held.generation = opened.batch.generation;
      read.adopted = at.held;
      at.keys = keysOf(at.held);
    }
  }

  // A change of key sealed with the key held here. Taken when it comes from a member of the team's latest list who
  // is on the new one; the first list read for a key is the team's: the same key sealed later to a member who had
  // none (TeamSync::run) must come with the same list. A computer that joined since holds the key without its
  // generation. Where the administrators are known, only one of them changes the key, and only a change whose box
  // opens here under that administrator's key says anything of the team's list: the directory and a removed
  // computer know the key the change is sealed with, not an administrator's secret.
  void takeKeyChange(DatabaseConnection& c, PageRead& read, InPage& at, const TeamClient::Page::Item& item,
                     const QJsonObject& json) {
    const std::optional<Rotation> change = readRotation(json);
    const QSet<QString> members =
        change ? QSet<QString>(change->members.cbegin(), change->members.cend()) : QSet<QString>();
    const bool next = change && change->generation > at.held.generation;
    // A change the rescue sheet's key sealed comes from a computer no list has named yet.
    const bool rescue = change && change->rescue && at.held.admins;
    const bool fromMember = rescue || at.list.generation == 0 || at.list.members.contains(item.from);
    const bool sameList = next && (at.list.generation < change->generation ||
                                   (at.list.generation == change->generation && members == at.list.members));
    const QByteArray issuer = change ? issuerOf(at.held, *change, item.from) : QByteArray();
    const auto refuse = [&] {
      say(QStringLiteral("Paquet d'équipe %1 : changement de clé de %2 refusé").arg(item.n).arg(item.from));
    };
    if (!(next && fromMember && sameList && members.contains(item.from)) || (at.held.admins && issuer.isEmpty()))
      return refuse();
    const std::optional<TeamKey> fresh = keyFor(*change, at.held, item.from, issuer);
    // A box to this computer that does not open under the administrator's key was made by someone else.
    if (at.held.admins && !fresh && change->boxes.contains(sync_.me)) return refuse();
    std::optional<QMap<QString, QByteArray>> admins;
    if (fresh && change->admins) {
      admins = adminsOf(*change, *fresh, item.from);
      if (!admins) return refuse();
    }
    const bool mine = item.from == sync_.me;
    if (fresh || !at.held.admins) recordList(c, at, *change, members);
    if (fresh) {
      at.held.previous.insert(at.held.generation, at.held.current);
      at.held.current = *fresh;
      at.held.generation = change->generation;
      // A computer without a list of administrators takes only the one it sealed itself.
      if (admins && (at.held.admins || mine)) {
        at.held.admins = admins;
        for (auto it = admins->cbegin(); it != admins->cend(); ++it)
          if (it.key() != QLatin1String(TeamSync::rescueAdmin)) publicKeys_.insert(it.key(), it.value());
      }
      read.adopted = at.held;
      at.keys = keysOf(at.held);
      say(QStringLiteral("Nouvelle clé de l'équipe reçue de %1 (%2)").arg(item.from).arg(change->generation));
    } else {
      // Its packets sealed with that key are read again once it comes; the list says nothing before then. Only the
      // next key: a change forged in an administrator's name waits no further than the team's next real one.
      if (at.held.admins && members.contains(sync_.me) && change->generation == at.held.generation + 1)
        at.awaited = std::max(at.awaited, change->generation);
      say(members.contains(sync_.me)
              ? QStringLiteral("Nouvelle clé de l'équipe de %1 : pas encore scellée pour cet ordinateur").arg(item.from)
              : QStringLiteral("Nouvelle clé de l'équipe de %1 : cet ordinateur n'est plus sur la liste")
                    .arg(item.from));
    }
  }

  // The change's list becomes the team's: saved, and the one the rest of the page is read against.
  static void recordList(DatabaseConnection& c, InPage& at, const Rotation& change, const QSet<QString>& members) {
    const QStringList boxed = change.boxes.keys();
    if (at.list.generation < change.generation && change.left) saveLeft(c, change.generation, *change.left);
    saveRoster(c, change.generation, change.members, boxed);
    if (at.list.generation < change.generation)
      at.list.left =
          change.left ? std::optional(QSet<QString>(change.left->cbegin(), change.left->cend())) : std::nullopt;
    at.list.generation = change.generation;
    at.list.members = members;
    for (const QString& id : boxed) at.list.boxed.insert(id);
  }

  // The key a change's boxes must open under: its sender's, the one the administrators' list gives where this
  // computer holds one (the rescue sheet's for a change sealed with it); empty for a sender that is not one.
  QByteArray issuerOf(const TeamKeyring& held, const Rotation& change, const QString& from) const {
    if (!held.admins) return publicKeys_.value(from);
    return held.admins->value(change.rescue ? QString::fromLatin1(TeamSync::rescueAdmin) : from);
  }

  // The administrators a change carries, opened with its new key; nothing when they do not open.
  std::optional<QMap<QString, QByteArray>> adminsOf(const Rotation& change, const TeamKey& fresh,
                                                    const QString& from) const {
    try {
      const QByteArray text = fresh.open(*change.admins, adminsBinding(sync_.team, change.generation, from));
      auto admins = TeamSeal::adminsFrom(QJsonDocument::fromJson(text).object());
      if (!admins || admins->isEmpty()) return std::nullopt;
      return admins;
    } catch (const TeamError&) {
      return std::nullopt;
    }
  }

  // The new key of a change, when it was sealed to this computer under `issuer` and opens the list it came with.
  std::optional<TeamKey> keyFor(const Rotation& change, const TeamKeyring& held, const QString& from,
                                const QByteArray& issuer) const {
    std::optional<TeamKey> fresh;
    if (const auto box = change.boxes.constFind(sync_.me); box != change.boxes.cend())
      fresh = TeamSeal::open(*box, held.secret, issuer, boxBinding(sync_.team, change.generation, from, sync_.me));
    if (!fresh) return std::nullopt;
    try {
      if (fresh->open(change.list, listBinding(sync_.team, change.generation, from)) != listText(change.members))
        return std::nullopt;
    } catch (const TeamError&) {
      return std::nullopt;
    }
    return fresh;
  }

  // The records of an unnumbered packet newer than those read before; nothing when every one of them was, the
  // packet then counted as read already.
  std::optional<QList<TeamChange>> newerRecordsOf(DatabaseConnection& c, PageRead& read,
                                                  const TeamClient::Page::Item& item,
                                                  const QList<TeamChange>& changes) const {
    int dropped = 0;
    QList<TeamChange> kept = newerRecords(c, item.from, changes, dropped);
    if (dropped > 0 && kept.isEmpty()) {
      ++read.result.replayed;
      say(QStringLiteral("Paquet d'équipe %1 déjà lu (%2) : ignoré").arg(item.n).arg(item.from));
      return std::nullopt;
    }
    if (dropped > 0) {
      say(QStringLiteral("Paquet d'équipe %1 (%2) : %3 fiche(s) plus ancienne(s) que celles déjà lues, ignorée(s)")
              .arg(item.n)
              .arg(item.from)
              .arg(dropped));
    }
    return kept;
  }

  // Only a thumbnail's file can fail a packet alone. A savepoint has the full-text index write what it holds: the
  // other packets go without one.
  void applyChanges(DatabaseConnection& c, PageRead& read, const TeamClient::Page::Item& item,
                    const QList<TeamChange>& changes) const {
    const bool carries = std::any_of(changes.cbegin(), changes.cend(),
                                     [](const TeamChange& ch) { return ch.kind == TeamChange::Kind::thumbnail; });
    if (carries) c.execute("SAVEPOINT packet");
    auto& pictures = read.pictures;
    const qsizetype mark = pictures ? pictures->mark() : 0;
    try {
      // A directory that restarted its numbering hands over packets of any age.
      const std::optional<QDateTime> madeAfter =
          !restarted_ && item.n > since_ ? sync_.readBefore : std::optional<QDateTime>();
      read.result.received +=
          TeamLibrary::applyIn(c, changes, item.from, sync_.me, pictures ? &*pictures : nullptr, madeAfter);
      if (carries) c.execute("RELEASE packet");
    } catch (const FileError& e) {
      if (!carries) throw;
      c.execute("ROLLBACK TO packet");
      c.execute("RELEASE packet");
      if (pictures) pictures->undoTo(mark);
      // A thumbnail that cannot be written: the packet is passed over and said, not read again forever.
      say(QStringLiteral("Paquet d'équipe %1 non appliqué : %2").arg(item.n).arg(e.description()));
    }
  }

  // The page's checks once every packet is read, then what it read saved with it.
  void finishPage(DatabaseConnection& c, PageRead& read, const InPage& at) const {
    // Behind the team's key, packets that do not open are expected until it comes: they are read again then.
    if (at.others > 0 && at.othersUnreadable == at.others && at.expected() <= at.held.generation)
      throw TeamError(TeamError::Kind::badPacket);
    // Before forgetting, at least one packet of the page opens, whoever says it sent it.
    if (forgetFirst_ && !read.page.changes.isEmpty() && at.opens == 0) throw TeamError(TeamError::Kind::badPacket);
    if (read.adopted) {
      Query q = c.prepare("SELECT min(since) FROM teamKeyWait WHERE generation <= ?");
      q.bind(read.adopted->generation);
      if (q.step() && !q.isNull(0)) read.rewind = q.int64(0);
      c.prepare("DELETE FROM teamKeyWait WHERE generation <= ?").bind(read.adopted->generation).run();
    }
    // Read again from the rewind on, the packets there count then: the sender of the key, whose packets sealed with
    // it came before, would have them refused as read already.
    if (read.rewind && !read.page.changes.isEmpty() && *read.rewind < read.page.changes.last().n) {
      read.read.clear();
      for (const PageRead::Numbered& p : read.numbered) {
        if (p.n > *read.rewind) continue;
        auto it = read.read.find(p.from);
        if (it == read.read.end()) it = read.read.insert(p.from, sequences_.value(p.from, sequenceOf(0, {})));
        it->add(p.sequence, p.ahead);
      }
    }
    saveSequenceDates(c, read.read);
    for (auto it = read.pinned.cbegin(); it != read.pinned.cend(); ++it)
      c.prepare("INSERT OR IGNORE INTO teamMemberKey(computerID, publicKey) VALUES (?, ?)")
          .bind(it.key(), QString::fromLatin1(it.value().toBase64()))
          .run();
    read.roster = at.list;
  }

  // The committed page becomes the cycle's state.
  void keep(PageRead& read) {
    if (forgetFirst_) {
      forgetFirst_ = false;
      result_.serverReset = true;
      result_.last = 0;
    }
    if (read.pictures) {
      const qsizetype written = read.pictures->names();
      const QStringList lost = read.pictures->commit(&db_);
      result_.picturesKept += int(std::max<qsizetype>(0, written - lost.size()));
      lostPictures(lost);
    }
    for (auto it = read.read.cbegin(); it != read.read.cend(); ++it) sequences_.insert(it.key(), it.value());
    if (read.roster) roster_ = *read.roster;
    if (read.adopted) {
      held_ = *read.adopted;
      keys_ = keysOf(held_);
      result_.rotated = held_;
    }
    result_.received += read.result.received;
    result_.replayed += read.result.replayed;
    result_.refused += read.result.refused;
    result_.unreadable += read.result.unreadable;
    result_.settings << read.result.settings;
    if (!read.page.changes.isEmpty()) {
      cursor_ = read.page.changes.last().n;
      result_.last = cursor_;
    }
  }

  void say(const QString& line) const {
    if (sync_.log) sync_.log(line);
  }

  void lostPictures(const QStringList& names) {
    for (const QString& name : names) say(QStringLiteral("Vignette d'équipe %1 non mise en place").arg(name));
    result_.picturesLost += int(names.size());
  }

  // What the page read of each sender's sequences, saved with it.
  void saveSequenceDates(DatabaseConnection& c, const QHash<QString, RecordDates>& read) const {
    QHash<QString, qint64> highest;
    for (auto it = read.cbegin(); it != read.cend(); ++it) {
      highest.insert(it.key(), it->latest);
      if (it->first)
        c.prepare(
             "INSERT INTO teamSequenceLeap(computerID, below, first) VALUES (?, ?, ?) ON CONFLICT(computerID) DO "
             "UPDATE SET below = excluded.below, first = excluded.first")
            .bind(it.key(), it->below, *it->first)
            .run();
      else if (sequences_.value(it.key()).first)
        c.prepare("DELETE FROM teamSequenceLeap WHERE computerID = ?").bind(it.key()).run();
    }
    saveSequencesIn(c, highest);
  }

  const TeamSync& sync_;
  AppDatabase& db_;
  const std::optional<QString>& thumbnails_;
  TeamSync::Result result_;
  const qint64 since_;
  qint64 cursor_;
  bool restarted_ = false;
  bool forgetFirst_ = false;
  QHash<QString, RecordDates> sequences_;
  // A sequence is its sender's clock when it sealed, in milliseconds: one past ours by more came from a clock set
  // ahead.
  const qint64 aheadFrom_ = QDateTime::currentMSecsSinceEpoch() + recordAheadMs;
  QHash<QString, QByteArray> publicKeys_;
  Roster roster_;
  TeamKeyring held_;
  std::shared_ptr<const Keys> keys_;
};

}  // namespace

void TeamSync::keepReadBefore(AppDatabase& db, const QString& team, qint64 since, const QDateTime& began) {
  db.queue().write([&](DatabaseConnection& c) {
    c.prepare(
         "INSERT INTO teamReadBefore(team, since, began) VALUES (?, ?, ?) ON CONFLICT(team) DO UPDATE SET since = "
         "excluded.since, began = excluded.began")
        .bind(team, since, began.toMSecsSinceEpoch())
        .run();
  });
}

std::optional<QDateTime> TeamSync::keptReadBefore(AppDatabase& db, const QString& team, qint64 since,
                                                  const QDateTime& now) {
  const std::optional<qint64> began = db.queue().read([&](DatabaseConnection& c) -> std::optional<qint64> {
    Query q = c.prepare("SELECT began FROM teamReadBefore WHERE team = ? AND since = ?");
    q.bind(team, since);
    if (!q.step()) return std::nullopt;
    return q.int64(0);
  });
  if (!began || *began > now.toMSecsSinceEpoch()) return std::nullopt;
  return QDateTime::fromMSecsSinceEpoch(*began, QTimeZone::utc());
}

TeamSync::Result TeamSync::pull(AppDatabase& db, qint64 since, const std::optional<QString>& thumbnails) const {
  return Pull(*this, db, since, thumbnails).run();
}

TeamSync::Result TeamSync::run(AppDatabase& db, qint64 since, const QString& person, const QString& computerName,
                               const QMap<QString, TeamLocalDisk>& mounted, bool canWrite,
                               const std::optional<QString>& thumbnails, bool skipUnchanged,
                               const QList<TeamChange>& settings,
                               const std::optional<QSet<QString>>& sharedDisks) const {
  Result r = pull(db, since, thumbnails);
  if (!canWrite) return r;
  const TeamKeyring held = r.rotated.value_or(keyring());
  const TeamKey& sealing = held.current;
  const QByteArray publicKey = TeamSeal::publicOf(held.secret);
  grantLatecomers(db, held);
  if (r.resend) TeamLibrary::forgetSent(db, me);
  TeamPending pending =
      TeamLibrary::pendingChanges(db, me, person, computerName, mounted, skipUnchanged, settings, sharedDisks);
  if (!pending.changes.isEmpty()) {
    const int count = int(pending.changes.size());
    QList<TeamChange> others, named;
    others.reserve(pending.changes.size());
    for (TeamChange& c : pending.changes)
      (c.kind == TeamChange::Kind::project || c.kind == TeamChange::Kind::setting ? named : others) << std::move(c);
    pending.changes.clear();
    // Cut first: the packets' numbers are taken before they are sealed.
    const QList<QByteArray> otherRuns = TeamBatch::cut(others, changesPerPacket);
    const QList<QByteArray> namedRuns = TeamBatch::cut(named, changesPerPacket);
    const qint64 next = reserveSequences(db, me, otherRuns.size() + namedRuns.size());
    QList<QByteArray> packets = TeamBatch::seal(otherRuns, sealing, team, me, next, publicKey, held.generation);
    packets << TeamBatch::seal(namedRuns, sealing, team, me, next + packets.size(), publicKey, held.generation);
    client.push(packets);
    // Project names and settings leave nothing to record.
    TeamLibrary::markSent(db, others, me);
    r.sent = count;
  }
  TeamLibrary::saveStamps(db, pending.stamps);
  if (thumbnails) {
    const QList<TeamChange> thumbs =
        TeamLibrary::pendingThumbnails(db, me, *thumbnails, thumbnailsPerCycle, sharedDisks);
    if (!thumbs.isEmpty()) {
      const QList<QByteArray> runs = TeamBatch::cut(thumbs, thumbnailsPerPacket);
      const qint64 first = reserveSequences(db, me, runs.size());
      client.push(TeamBatch::seal(runs, sealing, team, me, first, publicKey, held.generation));
      TeamLibrary::markSent(db, thumbs, me);
      r.sent += int(thumbs.size());
    }
  }
  return r;
}
