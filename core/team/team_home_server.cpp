/*
 * Answers a team directory's requests from one SQLite file: teams, their computers, invitations,
 * the packets they exchange and the tasks they hand to one another. A request enters by handle,
 * which counts it, parses its body and turns whatever is thrown into a status and a short JSON
 * error; route then picks the operation, after auth has matched the bearer token to a computer for
 * all but the open routes. The operations share the database and the table of request counters.
 * Times are kept as fixed-width text and compared as text, and tokens, codes and invitation keys
 * are stored as hashes. Pulling moves a computer's read mark, and pushing deletes old packets up
 * to the lowest of those marks.
 */
#include "core/team/team_home_server.h"

#include "core/database/database_migrator.h"
#include "core/database/database_queue.h"
#include "core/team/compact_json.h"
#include "core/team/team_change.h"
#include "core/team/team_key.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUuid>

#include <SQLiteCpp/Exception.h>
#include <sqlite3.h>

#include <algorithm>
#include <sys/stat.h>

namespace {

using Failure = TeamHomeServer::Failure;

// Compared as text with the values of stamp, where the year alone decides: it sorts after any
// present-day time, so a rescue invitation does not lapse and forgetOldInvitations leaves it in
// place.
const QString rescueExpiry = QStringLiteral("9999-12-31T00:00:00.000Z");
// Sizes of decoded bytes, not of the text on the wire: base64 adds a third, so a full page of
// 3,145,728 bytes travels as 4,194,304 characters.
constexpr qint64 maxPacket = 1048576, maxPage = 3145728, maxTaskPayload = 262144;

bool isRole(const QString& r) {
  return r == QLatin1String("admin") || r == QLatin1String("membre") || r == QLatin1String("lecture");
}

// Base64 of the standard alphabet with padding; nothing for anything else. Read as the packets are read on the
// computers' side: a push is mostly its packets' text.
std::optional<QByteArray> base64(const QJsonValue& v) {
  if (!v.isString()) return std::nullopt;
  return TeamBatch::fromBase64(v.toString());
}

QString b64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray written(const QJsonObject& answer) { return QJsonDocument(answer).toJson(QJsonDocument::Compact); }

// A fraction, a string or a missing value gives nothing instead of being rounded or converted, and
// the caller picks its own default.
std::optional<qint64> integerOf(const QJsonValue& v) {
  const QVariant var = v.toVariant();
  if (var.typeId() == QMetaType::LongLong) return var.toLongLong();
  return std::nullopt;
}

// Empty pieces are dropped, so "/v1//etat/" reads as "/v1/etat". isOpen and route both split this
// way and so agree on which route a path is.
QStringList pieces(const QString& path) { return path.split(QLatin1Char('/'), Qt::SkipEmptyParts); }

// The route's name when the method and path are one of the protocol's, else nothing.
enum class Route {
  state,
  createTeam,
  invite,
  join,
  push,
  pull,
  computers,
  remove,
  setRole,
  addTasks,
  takeTasks,
  saveResults,
  doneTasks,
  ackTasks
};
// The number of pieces is settled before an index is read, so p[2] and p[3] exist wherever they
// are used. DELETE on "/v1/ordinateurs/abc" has three pieces and gives remove, with the id left in
// p[2] for route to pass on. A known path with another method gives nothing, hence a 404.
std::optional<Route> routeOf(const QString& method, const QStringList& p) {
  if (p.size() < 2 || p[0] != QLatin1String("v1")) return std::nullopt;
  const QString& a = p[1];
  if (p.size() == 2) {
    if (method == QLatin1String("GET") && a == QLatin1String("etat")) return Route::state;
    if (method == QLatin1String("POST") && a == QLatin1String("equipes")) return Route::createTeam;
    if (method == QLatin1String("POST") && a == QLatin1String("invitations")) return Route::invite;
    if (method == QLatin1String("POST") && a == QLatin1String("rejoindre")) return Route::join;
    if (method == QLatin1String("POST") && a == QLatin1String("changements")) return Route::push;
    if (method == QLatin1String("GET") && a == QLatin1String("changements")) return Route::pull;
    if (method == QLatin1String("GET") && a == QLatin1String("ordinateurs")) return Route::computers;
    if (method == QLatin1String("POST") && a == QLatin1String("taches")) return Route::addTasks;
  }
  if (p.size() == 3 && a == QLatin1String("ordinateurs") && method == QLatin1String("DELETE")) return Route::remove;
  if (p.size() == 4 && a == QLatin1String("ordinateurs") && p[3] == QLatin1String("role") &&
      method == QLatin1String("POST"))
    return Route::setRole;
  if (p.size() == 3 && a == QLatin1String("taches")) {
    if (method == QLatin1String("POST") && p[2] == QLatin1String("prendre")) return Route::takeTasks;
    if (method == QLatin1String("POST") && p[2] == QLatin1String("resultats")) return Route::saveResults;
    if (method == QLatin1String("GET") && p[2] == QLatin1String("faites")) return Route::doneTasks;
    if (method == QLatin1String("POST") && p[2] == QLatin1String("recues")) return Route::ackTasks;
  }
  return std::nullopt;
}

// The code is put between the quotes without escaping, so it must hold no quote, backslash or
// control character. The codes passed here are fixed words.
QByteArray errorBody(const QString& code) { return R"({"erreur":")" + code.toUtf8() + "\"}"; }

// The items of a task or result list: 1 to 50 objects, each with an id and a payload of 1 to 262,144 bytes.
QList<std::pair<QString, QByteArray>> items(const QJsonObject& body, const QString& name) {
  // The list's name makes the error code: "taches" gives "taches-invalides", "resultats" gives
  // "resultats-invalides". One bad item refuses the whole list, before the caller writes anything.
  const Failure bad(400, name + QStringLiteral("-invalides"));
  const QJsonValue list = body.value(name);
  if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > 50) throw bad;
  QList<std::pair<QString, QByteArray>> out;
  for (const auto& v : list.toArray()) {
    if (!v.isObject()) throw bad;
    const QJsonObject o = v.toObject();
    if (!TeamHomeServer::isID(o.value(QLatin1String("id")))) throw bad;
    const auto payload = base64(o.value(QLatin1String("paquet")));
    if (!payload || payload->isEmpty() || payload->size() > maxTaskPayload) throw bad;
    out.append({o.value(QLatin1String("id")).toString(), *payload});
  }
  return out;
}

}  // namespace

TeamHomeServer::TeamHomeServer(const QString& folder) {
  // The mode is set on a folder that already exists too, so that other accounts of the machine
  // cannot enter it. This comes before the database is opened, so the file is not created in a
  // folder still open to them.
  if (!QDir().mkpath(folder) || ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
    throw std::runtime_error("le dossier de l'annuaire ne peut pas être créé");
  db_ = DatabaseQueue::pool(folder + QStringLiteral("/annuaire.sqlite"));
  DatabaseMigrator m;
  // The later migrations alter or correct the tables made here, so the order of registration
  // matters. A change of schema belongs in a new migration: a directory already in use has been
  // through these.
  m.registerMigration(QStringLiteral("v1"), [](DatabaseConnection& db) {
    db.execute("CREATE TABLE installCode (hash TEXT PRIMARY KEY, created TEXT NOT NULL, usedBy TEXT)");
    db.execute("CREATE TABLE team (id TEXT PRIMARY KEY, created TEXT NOT NULL)");
    db.execute(
        "CREATE TABLE computer (tokenHash TEXT PRIMARY KEY, id TEXT NOT NULL, team TEXT NOT NULL, role TEXT NOT NULL, "
        "added TEXT NOT NULL, lastSeen TEXT, revoked TEXT)");
    db.execute(
        "CREATE TABLE invitation (lookupHash TEXT PRIMARY KEY, team TEXT NOT NULL, role TEXT NOT NULL, paquet TEXT NOT "
        "NULL, expires TEXT NOT NULL, usedBy TEXT, secours INTEGER NOT NULL DEFAULT 0)");
    // AUTOINCREMENT keeps SQLite from giving a deleted row's number again. Without it, a packet
    // pushed after a clean-up could take a number the computers have already read past, and they
    // would miss it. The numbers run over all teams, so one team's sequence has gaps.
    db.execute(
        "CREATE TABLE change (n INTEGER PRIMARY KEY AUTOINCREMENT, team TEXT NOT NULL, computer TEXT NOT NULL, at TEXT "
        "NOT NULL, paquet BLOB NOT NULL)");
  });
  m.registerMigration(QStringLiteral("v2-taches"), [](DatabaseConnection& db) {
    // The nullable columns hold a task's state: waiting while leaseUntil is null or past, taken
    // while it lies ahead, done once resultat is set.
    db.execute(
        "CREATE TABLE tache (id TEXT PRIMARY KEY, team TEXT NOT NULL, owner TEXT NOT NULL, created TEXT NOT NULL, "
        "paquet BLOB NOT NULL, leasedBy TEXT, leaseUntil TEXT, resultat BLOB)");
  });
  m.registerMigration(QStringLiteral("v3-garde"), [](DatabaseConnection& db) {
    // How far each computer has read, whether it must send its whole library again, and the team's highest
    // number ever given (kept when old packets go).
    db.execute("ALTER TABLE computer ADD COLUMN lu INTEGER NOT NULL DEFAULT 0");
    // Set by addComputer on the others when a newcomer can no longer read the whole history; pull
    // reports it and clears it.
    db.execute("ALTER TABLE computer ADD COLUMN renvoyer INTEGER NOT NULL DEFAULT 0");
    db.execute("ALTER TABLE team ADD COLUMN plancher INTEGER NOT NULL DEFAULT 0");
  });
  m.registerMigration(QStringLiteral("v4-un-ordinateur-par-id"), [](DatabaseConnection& db) {
    // A computer id once joined a second time (by an invitee taking a member's id); the first to join it keeps
    // it, the later records are removed.
    db.execute(
        "UPDATE computer SET revoked = COALESCE(revoked, added) WHERE EXISTS (SELECT 1 FROM computer AS first "
        "WHERE first.team = computer.team AND lower(first.id) = lower(computer.id) AND (first.added < computer.added "
        "OR (first.added = computer.added AND first.rowid < computer.rowid)))");
  });
  m.migrate(*db_);
  // Also done by invite, so stale invitations go at each start and whenever a new one is made.
  db_->write([this](DatabaseConnection& db) { forgetOldInvitations(db); });
}

TeamHomeServer::~TeamHomeServer() = default;

// ---- helpers ----

bool TeamHomeServer::isOpen(const Request& request) {
  // A path that is no route counts as open, so handle charges it to the address before the 404.
  // For the other routes auth does the counting, by token or, when the token is unknown, by
  // address.
  const auto route = routeOf(request.method, pieces(request.path));
  return !route || *route == Route::state || *route == Route::createTeam || *route == Route::join;
}

bool TeamHomeServer::isID(const QJsonValue& value) {
  if (!value.isString()) return false;
  const QString s = value.toString();
  if (s.size() < 8 || s.size() > 64) return false;
  // ASCII only, which suits the duplicate check in addComputer: SQLite's own lower() folds ASCII
  // letters and no others.
  return std::all_of(s.cbegin(), s.cend(), [](QChar c) {
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
  });
}

bool TeamHomeServer::isToken(const QJsonValue& value) {
  return value.isString() && value.toString().size() >= 32 && value.toString().size() <= 128;
}

QString TeamHomeServer::normalizeCode(const QString& code) {
  QString out;
  // What a person types may differ in case, spaces and dashes: "vs-abcd efgh 2345" becomes
  // "VSABCDEFGH2345". The "VS" prefix stays part of the hashed text, so it must be typed as well.
  for (QChar c : code.toUpper()) {
    const char16_t u = c.unicode();
    if ((u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')) out += c;
  }
  return out;
}

// The hex text is the key of the stored rows for tokens, codes and invitations. Another encoding
// or letter case here would leave the existing rows impossible to find.
QString TeamHomeServer::sha(const QString& text) {
  return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString TeamHomeServer::stamp(const QDateTime& time) {
  // UTC, with every field padded to a fixed width, so that text order is time order:
  // "2030-01-05T09:00:00.000" sorts before "2030-01-05T10:00:00.000". The SQL conditions on dates
  // and the checks in createTeam and join rely on it.
  return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

void TeamHomeServer::limit(const QString& key, int maximum) {
  const QDateTime t = now();
  // The table is swept when it has grown past 10,000 keys, so that a stream of new addresses does
  // not make it grow for good. The windows dropped have run out or start in the future; such a key
  // would begin again from zero anyway.
  if (hits_.size() > 10000) {
    for (auto it = hits_.begin(); it != hits_.end();)
      it = it->start > t || it->start.secsTo(t) >= windowSeconds ? hits_.erase(it) : std::next(it);
  }
  Window w = hits_.value(key, Window{t, 0});
  // A window started ahead of the clock (it was set back) would refuse the key until the clock caught up.
  if (w.start > t || w.start.msecsTo(t) > qint64(windowSeconds) * 1000) w = Window{t, 0};
  // Counted before the comparison, so a refused call counts too, but it does not move the window's
  // start. With a maximum of 3, calls 1 to 3 pass and the fourth is refused, as are those after it
  // until the window has run out.
  ++w.n;
  hits_.insert(key, w);
  if (w.n > maximum) throw Failure(429, QStringLiteral("trop-de-requetes"));
}

QString TeamHomeServer::newInstallCode() {
  // Thirty characters, without I, L, O, U, 0 and 1, which are easily misread or mistyped. The draw
  // below depends on that count: 240 is 8 times 30, and a byte of 61 gives index 1, "B".
  static const char alphabet[] = "ABCDEFGHJKMNPQRSTVWXYZ23456789";
  QString drawn;
  while (drawn.size() < 12) {
    // Bytes above the largest multiple of 30 are drawn again, so every character is as likely.
    for (char b : teamRandomBytes(16)) {
      const auto v = static_cast<unsigned char>(b);
      if (v < 240 && drawn.size() < 12) drawn += QLatin1Char(alphabet[v % 30]);
    }
  }
  QString code = QStringLiteral("VS-%1-%2-%3").arg(drawn.mid(0, 4), drawn.mid(4, 4), drawn.mid(8, 4));
  // The row keeps just the hash, so the returned text is the one copy of the code. It is
  // normalized before hashing exactly as createTeam does; if the two differed, no code would be
  // found.
  db_->write([&](DatabaseConnection& db) {
    db.prepare("INSERT INTO installCode (hash, created) VALUES (?, ?)")
        .bind(sha(normalizeCode(code)), stamp(now()))
        .run();
  });
  return code;
}

// ---- one request ----

TeamHomeServer::Response TeamHomeServer::handle(const Request& request) {
  try {
    // Inside the try, so that going over the limit becomes a 429 answer like any other failure. It
    // comes before the body is parsed, so a refused address costs no parsing.
    if (isOpen(request)) limit(QStringLiteral("ip:") + request.ip, addressLimit);
    if (request.body.size() > maxBody) throw Failure(413, QStringLiteral("requete-trop-grosse"));
    QJsonObject body;
    // An empty body stands for an empty object, as a GET has none; an operation that needs a field
    // then finds it missing and refuses. A body that is present must be a JSON object, whatever
    // the route.
    if (!request.body.isEmpty()) {
      QJsonParseError error;
      const QJsonDocument doc = QJsonDocument::fromJson(request.body, &error);
      if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Failure(400, QStringLiteral("json-invalide"));
      body = doc.object();
    }
    return {200, route(request, body)};
  } catch (const Failure& f) {
    return {f.status, errorBody(f.code)};
  } catch (const SQLite::Exception& e) {
    // A primary key already there means the client sent a token or an invitation key that is
    // already stored. That is a conflict it can act on, so it gets 409 and not the 500 of other
    // database errors.
    if (e.getExtendedErrorCode() == SQLITE_CONSTRAINT_PRIMARYKEY) return {409, errorBody(QStringLiteral("deja-connu"))};
    return {500, errorBody(QStringLiteral("erreur-serveur"))};
  } catch (...) {
    return {500, errorBody(QStringLiteral("erreur-serveur"))};
  }
}

QByteArray TeamHomeServer::route(const Request& request, const QJsonObject& body) {
  const QStringList p = pieces(request.path);
  const auto route = routeOf(request.method, p);
  if (!route) throw Failure(404, QStringLiteral("introuvable"));
  switch (*route) {
    case Route::state:
      return written({{QStringLiteral("ok"), true}, {QStringLiteral("version"), QStringLiteral("1.0.0-mac")}});
    case Route::createTeam: return written(createTeam(body));
    case Route::join: return written(join(body));
    default: break;
  }
  // The cases above have returned by now, so everything below runs for a known computer that has
  // not been removed. A new route that needs a member belongs in the second switch.
  const Caller caller = auth(request);
  switch (*route) {
    case Route::invite: return written(invite(caller, body));
    case Route::push: return written(push(caller, body));
    case Route::pull: {
      // A missing or unreadable number counts as 0, which asks for the team's packets from the
      // first one still kept.
      QString since = request.query.value(QStringLiteral("depuis"));
      if (since.startsWith(QLatin1Char('+'))) since.remove(0, 1);
      bool ok = false;
      const qint64 n = since.toLongLong(&ok);
      return pull(caller, ok ? n : 0);
    }
    case Route::computers: return written(computers(caller));
    case Route::remove: return written(remove(caller, p[2]));
    case Route::setRole: return written(setRole(caller, p[2], body));
    case Route::addTasks: return written(addTasks(caller, body));
    case Route::takeTasks: return written(takeTasks(caller, body));
    case Route::saveResults: return written(saveResults(caller, body));
    case Route::doneTasks: return written(doneTasks(caller));
    case Route::ackTasks: return written(ackTasks(caller, body));
    default: break;
  }
  throw Failure(404, QStringLiteral("introuvable"));
}

TeamHomeServer::Caller TeamHomeServer::auth(const Request& request) {
  std::optional<QString> hash;
  if (request.authorization && request.authorization->startsWith(QLatin1String("Bearer ")))
    hash = sha(request.authorization->mid(7));
  std::optional<Caller> caller;
  bool revoked = false;
  // The row is read even when the computer is revoked: a removed computer then gets 403 and can
  // tell its removal from an unknown token, which gets 401.
  if (hash) {
    db_->read([&](DatabaseConnection& db) {
      Query q = db.prepare("SELECT id, team, role, revoked FROM computer WHERE tokenHash = ?");
      q.bind(*hash);
      if (!q.step()) return;
      revoked = !q.isNull(3);
      caller = Caller{*hash, q.text(0), q.text(1), q.text(2)};
    });
  }
  if (!caller) {
    limit(QStringLiteral("ip:") + request.ip, addressLimit);
    throw Failure(401, QStringLiteral("non-connecte"));
  }
  // A removed computer's token is counted too: it must not call without end.
  limit(QStringLiteral("t:") + *hash, tokenLimit);
  if (revoked) throw Failure(403, QStringLiteral("ordinateur-retire"));
  // Reached after both refusals, so "vu" in the list of computers is the last accepted request,
  // not the last attempt.
  db_->write([&](DatabaseConnection& db) {
    db.prepare("UPDATE computer SET lastSeen = ? WHERE tokenHash = ?").bind(stamp(now()), *hash).run();
  });
  return *caller;
}

// ---- membership ----

void TeamHomeServer::addComputer(DatabaseConnection& db, const QString& team, const QJsonValue& id,
                                 const QJsonValue& token, const QString& role) {
  // Called inside the write of createTeam or join, so that the search for the id and the insertion
  // belong to the same piece of work. The role is not checked here: it is "admin" or was checked
  // by invite.
  if (!isID(id) || !isToken(token)) throw Failure(400, QStringLiteral("ordinateur-invalide"));
  // Every member opens a packet as its sender's and removes by id: an id already in the team, even a removed one
  // or in another case, would make the newcomer that computer.
  Query taken = db.prepare("SELECT 1 FROM computer WHERE team = ? AND lower(id) = lower(?) LIMIT 1");
  taken.bind(team, id.toString());
  if (taken.step()) throw Failure(409, QStringLiteral("deja-connu"));
  db.prepare("INSERT INTO computer (tokenHash, id, team, role, added) VALUES (?, ?, ?, ?, ?)")
      .bind(sha(token.toString()), id.toString(), team, role, stamp(now()))
      .run();
  // Old packets of this team are gone: the others send their whole library again for the newcomer.
  Query floor = db.prepare("SELECT plancher FROM team WHERE id = ?");
  floor.bind(team);
  // The floor is 0 until keepWithinRetention has deleted something; up to then the newcomer can
  // read the whole history itself and nobody has to send anything again. Its own read mark starts
  // at 0, which holds back further deletions until it has pulled.
  if (floor.step() && floor.int64(0) > 0)
    db.prepare("UPDATE computer SET renvoyer = 1 WHERE team = ? AND id <> ? AND revoked IS NULL")
        .bind(team, id.toString())
        .run();
}

// With read marks of 40, 25 and 60, packets up to 25 may go. If 18 is the highest of those past
// the retention, packets up to 18 are deleted and the floor becomes 18.
void TeamHomeServer::keepWithinRetention(DatabaseConnection& db, const QString& team) {
  // Packets every current computer of the team has read and older than the retention go; the highest number
  // given stays known, so nobody takes the directory for a new one.
  Query read = db.prepare("SELECT MIN(lu) FROM computer WHERE team = ? AND revoked IS NULL");
  read.bind(team);
  // MIN over no rows is null: a team with no current computer keeps its packets.
  if (!read.step() || read.isNull(0)) return;
  const qint64 upTo = read.int64(0);
  Query gone = db.prepare("SELECT MAX(n) FROM change WHERE team = ? AND n <= ? AND at < ?");
  gone.bind(team, upTo, stamp(now().addDays(-retentionDays)));
  if (!gone.step() || gone.isNull(0)) return;
  const qint64 last = gone.int64(0);
  // Deletes by number alone. A packet below `last` with a later date, as after a clock change,
  // goes too, but everyone has read it.
  db.prepare("DELETE FROM change WHERE team = ? AND n <= ?").bind(team, last).run();
  db.prepare("UPDATE team SET plancher = MAX(plancher, ?) WHERE id = ?").bind(last, team).run();
}

// Must run before the change, in the same write, since it counts the others as they stand. An
// admin with two plain members gives 0 admins among 2 others and is refused; an admin alone gives
// 0 and 0 and may leave.
void TeamHomeServer::keepsAnAdmin(DatabaseConnection& db, const QString& team, const QString& target) {
  Query isAdmin =
      db.prepare("SELECT COUNT(*) FROM computer WHERE team = ? AND id = ? AND role = 'admin' AND revoked IS NULL");
  isAdmin.bind(team, target);
  isAdmin.step();
  // A target that is unknown, removed or no admin takes no admin away; the caller's own update
  // then reports an unknown id.
  if (isAdmin.int64(0) == 0) return;
  // CASE without ELSE gives null for the other roles, and COUNT skips nulls, so the first number
  // counts admins and the second counts everybody else in the team.
  Query others = db.prepare(
      "SELECT COUNT(DISTINCT CASE WHEN role = 'admin' THEN id END), COUNT(DISTINCT id) FROM computer "
      "WHERE team = ? AND id <> ? AND revoked IS NULL");
  others.bind(team, target);
  others.step();
  if (others.int64(0) == 0 && others.int64(1) > 0) throw Failure(409, QStringLiteral("dernier-admin"));
}

void TeamHomeServer::forgetOldInvitations(DatabaseConnection& db) {
  // A used invitation loses its packet but keeps its row, so its key stays taken and cannot serve
  // for a new invitation.
  db.execute("UPDATE invitation SET paquet = '' WHERE usedBy IS NOT NULL AND paquet <> ''");
  db.prepare("DELETE FROM invitation WHERE usedBy IS NULL AND expires < ?").bind(stamp(now())).run();
}

QJsonObject TeamHomeServer::createTeam(const QJsonObject& body) {
  const QJsonValue code = body.value(QLatin1String("code"));
  const QString hash = sha(normalizeCode(code.isString() ? code.toString() : QString()));
  QString team;
  db_->write([&](DatabaseConnection& db) {
    Query q = db.prepare("SELECT created, usedBy FROM installCode WHERE hash = ?");
    q.bind(hash);
    // 604,800 seconds are seven days: an install code made earlier than that is refused, as is one
    // that is unknown or already used.
    const QString oldest = stamp(now().addSecs(-604800));
    if (!q.step() || !q.isNull(1) || q.text(0) < oldest)
      throw Failure(403, QStringLiteral("code-installation-invalide"));
    team = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    db.prepare("INSERT INTO team (id, created) VALUES (?, ?)").bind(team, stamp(now())).run();
    addComputer(db, team, body.value(QLatin1String("ordinateur")), body.value(QLatin1String("jeton")),
                QStringLiteral("admin"));
    // Marked after the computer is added: a bad id or token throws before this line, and the code
    // is not spent on it.
    db.prepare("UPDATE installCode SET usedBy = ? WHERE hash = ?").bind(team, hash).run();
  });
  return {{QStringLiteral("equipe"), team}, {QStringLiteral("role"), QStringLiteral("admin")}};
}

QJsonObject TeamHomeServer::invite(const Caller& caller, const QJsonObject& body) {
  if (caller.role != QLatin1String("admin")) throw Failure(403, QStringLiteral("reserve-admin"));
  const Failure bad(400, QStringLiteral("invitation-invalide"));
  // Takes the JSON value true and nothing else; 1 or "true" makes an ordinary invitation. A rescue
  // is for an admin whatever role the body names, while an ordinary one without a role is for
  // "membre".
  const bool rescue = body.value(QLatin1String("secours")) == QJsonValue(true);
  const QJsonValue roleValue = body.value(QLatin1String("role"));
  const QString role =
      rescue ? QStringLiteral("admin") : (roleValue.isString() ? roleValue.toString() : QStringLiteral("membre"));
  if (!isRole(role)) throw bad;
  const QJsonValue lookup = body.value(QLatin1String("cle")), packet = body.value(QLatin1String("paquet"));
  // The packet is stored and handed back as text without being decoded, so its limit of 4,096
  // counts characters. The key is kept as a hash, and the invitee must send the same text to join.
  if (!lookup.isString() || lookup.toString().size() < 32 || !packet.isString() || packet.toString().size() > 4096)
    throw bad;
  const QString expires = rescue ? rescueExpiry : stamp(now().addSecs(86400));
  db_->write([&](DatabaseConnection& db) {
    forgetOldInvitations(db);
    // A team has at most one unused rescue invitation: a new one replaces it. The deletion comes
    // before the insertion, as it would otherwise take the new row as well.
    if (rescue)
      db.prepare("DELETE FROM invitation WHERE team = ? AND secours = 1 AND usedBy IS NULL").bind(caller.team).run();
    db.prepare("INSERT INTO invitation (lookupHash, team, role, paquet, expires, secours) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(sha(lookup.toString()), caller.team, role, packet.toString(), expires, rescue ? 1 : 0)
        .run();
  });
  return {{QStringLiteral("expire"), expires}};
}

QJsonObject TeamHomeServer::join(const QJsonObject& body) {
  const QJsonValue lookup = body.value(QLatin1String("cle"));
  const QString hash = sha(lookup.isString() ? lookup.toString() : QString());
  QJsonObject answer;
  db_->write([&](DatabaseConnection& db) {
    Query q = db.prepare("SELECT team, role, paquet, expires, usedBy FROM invitation WHERE lookupHash = ?");
    q.bind(hash);
    // Unknown, used and expired all get the same 404, so the answer does not tell which it was.
    if (!q.step() || !q.isNull(4) || q.text(3) < stamp(now()))
      throw Failure(404, QStringLiteral("invitation-inconnue"));
    // Copied out before the update below empties the packet. The answer is its one delivery: a
    // second call with the same key finds usedBy set.
    const QString team = q.text(0), role = q.text(1), packet = q.text(2);
    const QJsonValue id = body.value(QLatin1String("ordinateur"));
    addComputer(db, team, id, body.value(QLatin1String("jeton")), role);
    db.prepare("UPDATE invitation SET usedBy = ?, paquet = '' WHERE lookupHash = ?").bind(id.toString(), hash).run();
    answer = {{QStringLiteral("equipe"), team}, {QStringLiteral("role"), role}, {QStringLiteral("paquet"), packet}};
  });
  return answer;
}

QJsonObject TeamHomeServer::push(const Caller& caller, const QJsonObject& body) {
  if (caller.role == QLatin1String("lecture")) throw Failure(403, QStringLiteral("lecture-seule"));
  const Failure bad(400, QStringLiteral("paquets-invalides"));
  const QJsonValue list = body.value(QLatin1String("paquets"));
  if (!list.isArray() || list.toArray().isEmpty() || list.toArray().size() > 200) throw bad;
  QList<QByteArray> packets;
  // All packets are decoded and measured before the write begins, so a bad one refuses the push
  // without storing those ahead of it.
  for (const auto& v : list.toArray()) {
    const auto bytes = base64(v);
    if (!bytes || bytes->isEmpty()) throw bad;
    if (bytes->size() > maxPacket) throw Failure(413, QStringLiteral("paquet-trop-gros"));
    packets.append(*bytes);
  }
  qint64 last = 0;
  db_->write([&](DatabaseConnection& db) {
    for (const QByteArray& p : packets) {
      Query q = db.prepare("INSERT INTO change (team, computer, at, paquet) VALUES (?, ?, ?, ?)");
      q.bind(caller.team, caller.id, stamp(now()));
      q.raw().bind(4, p.constData(), int(p.size()));
      q.run();
      last = db.lastInsertRowid();
    }
    // The caller's own new packets do not count as read by it: the mark moves when it pulls.
    // Pushing alone therefore holds back the deletion of what it has not asked past.
    keepWithinRetention(db, caller.team);
  });
  return {{QStringLiteral("dernier"), last}};
}

QByteArray TeamHomeServer::pull(const Caller& caller, qint64 since) {
  // A page is mostly its packets' base64: written straight as the JSON writer would write it, keys in order,
  // without a value per packet.
  CompactJson page(4096);
  page.name("changements");
  page.open('[');
  qint64 last = 0, highest = 0, count = 0;
  bool resend = false;
  // A write, although the request is a GET: it moves the read mark and clears the resend flag. MAX
  // keeps the mark from going back when a computer asks again from an earlier number.
  db_->write([&](DatabaseConnection& db) {
    // What the caller has read is what it asks after.
    db.prepare("UPDATE computer SET lu = MAX(lu, ?) WHERE tokenHash = ?")
        .bind(std::max<qint64>(0, since), caller.tokenHash)
        .run();
    Query flag = db.prepare("SELECT renvoyer FROM computer WHERE tokenHash = ?");
    flag.bind(caller.tokenHash);
    resend = flag.step() && flag.int64(0) != 0;
    if (resend) db.prepare("UPDATE computer SET renvoyer = 0 WHERE tokenHash = ?").bind(caller.tokenHash).run();
    // The caller's own packets are not left out: "de" names the sender, and the numbers move on
    // past them.
    Query q = db.prepare("SELECT n, computer, paquet FROM change WHERE team = ? AND n > ? ORDER BY n LIMIT 500");
    q.bind(caller.team, std::max<qint64>(0, since));
    qint64 total = 0;
    while (q.step()) {
      const SQLite::Column blob = q.raw().getColumn(2);
      const qint64 size = blob.getBytes();
      // The first packet goes out whatever its size, so a page always makes progress. With
      // 3,000,000 bytes on the page, a packet of 200,000 would pass 3,145,728 and waits for the
      // next one; `last` is set after this test and so stays on the last packet sent.
      if (count > 0 && total + size > maxPage) break;
      total += size;
      last = q.int64(0);
      page.name(nullptr);
      page.open('{');
      page.text("de", q.text(1));
      page.integer("n", last);
      // fromRawData does not copy, and the column's memory is good until the next step; the
      // encoding makes its own copy at once.
      page.plain("paquet", QByteArray::fromRawData(static_cast<const char*>(blob.getBlob()), int(size)).toBase64());
      page.close('}');
      ++count;
    }
    // The floor counts too, so that a team whose packets have all been deleted still reports its
    // highest number and not 0. The two COALESCE are needed because SQLite's MAX of several values
    // is null as soon as one of them is.
    Query top = db.prepare(
        "SELECT MAX(COALESCE((SELECT MAX(n) FROM change WHERE team = ?1), 0), COALESCE((SELECT plancher FROM team "
        "WHERE id = ?1), 0))");
    top.bind(caller.team);
    top.step();
    highest = top.int64(0);
  });
  page.close(']');
  page.integer("dernier", highest);
  if (resend) page.boolean("renvoyer", true);
  // If the page ends at 120 and the highest number is 150, the client asks again from 120. An
  // empty page says false whatever the highest number is, so a client does not loop on it.
  page.boolean("suite", count > 0 && last < highest);
  return page.finish();
}

QJsonObject TeamHomeServer::computers(const Caller& caller) {
  QJsonArray list;
  db_->read([&](DatabaseConnection& db) {
    // Removed computers are listed as well, with the date in "retire"; for a current one that
    // field is null.
    Query q = db.prepare("SELECT id, role, added, lastSeen, revoked FROM computer WHERE team = ? ORDER BY added");
    q.bind(caller.team);
    auto orNull = [&](int i) { return q.isNull(i) ? QJsonValue(QJsonValue::Null) : QJsonValue(q.text(i)); };
    while (q.step())
      list.append(QJsonObject{{QStringLiteral("id"), q.text(0)},
                              {QStringLiteral("role"), q.text(1)},
                              {QStringLiteral("ajoute"), q.text(2)},
                              {QStringLiteral("vu"), orNull(3)},
                              {QStringLiteral("retire"), orNull(4)}});
  });
  return {{QStringLiteral("moi"), caller.id}, {QStringLiteral("ordinateurs"), list}};
}

QJsonObject TeamHomeServer::setRole(const Caller& caller, const QString& target, const QJsonObject& body) {
  if (caller.role != QLatin1String("admin")) throw Failure(403, QStringLiteral("reserve-admin"));
  const QJsonValue role = body.value(QLatin1String("role"));
  if (!role.isString() || !isRole(role.toString())) throw Failure(400, QStringLiteral("role-invalide"));
  db_->write([&](DatabaseConnection& db) {
    // Making someone an admin cannot leave the team without one, so the check is for the other
    // roles. It shares the write with the update, so the count it rests on is still true when the
    // role changes.
    if (role.toString() != QLatin1String("admin")) keepsAnAdmin(db, caller.team, target);
    Query q = db.prepare("UPDATE computer SET role = ? WHERE team = ? AND id = ? AND revoked IS NULL");
    q.bind(role.toString(), caller.team, target);
    q.run();
    // No row changed means the id is not in the caller's team or its computer was removed: a
    // removed computer's role cannot be changed.
    if (q.changes() == 0) throw Failure(404, QStringLiteral("ordinateur-inconnu"));
  });
  return {{QStringLiteral("role"), role}};
}

QJsonObject TeamHomeServer::remove(const Caller& caller, const QString& target) {
  // Any computer may remove itself, whatever its role; removing another takes an admin.
  if (caller.role != QLatin1String("admin") && caller.id != target) throw Failure(403, QStringLiteral("reserve-admin"));
  db_->write([&](DatabaseConnection& db) {
    keepsAnAdmin(db, caller.team, target);
    // The row stays, marked with a date: auth needs it to answer 403, and addComputer needs it to
    // refuse the id to a newcomer.
    Query q = db.prepare("UPDATE computer SET revoked = ? WHERE team = ? AND id = ? AND revoked IS NULL");
    q.bind(stamp(now()), caller.team, target);
    q.run();
    if (q.changes() == 0) throw Failure(404, QStringLiteral("ordinateur-inconnu"));
  });
  return {{QStringLiteral("retire"), target}};
}

// ---- remote tasks ----

QJsonObject TeamHomeServer::addTasks(const Caller& caller, const QJsonObject& body) {
  if (caller.role == QLatin1String("lecture")) throw Failure(403, QStringLiteral("lecture-seule"));
  const auto list = items(body, QStringLiteral("taches"));
  db_->write([&](DatabaseConnection& db) {
    for (const auto& [id, payload] : list) {
      // A task sent again, say after a lost answer, is skipped by its id: the first payload stays,
      // along with any lease or result, and the answer is still ok.
      Query q = db.prepare("INSERT OR IGNORE INTO tache (id, team, owner, created, paquet) VALUES (?, ?, ?, ?, ?)");
      q.bind(id, caller.team, caller.id, stamp(now()));
      q.raw().bind(5, payload.constData(), int(payload.size()));
      q.run();
    }
  });
  return {{QStringLiteral("ok"), true}};
}

QJsonObject TeamHomeServer::takeTasks(const Caller& caller, const QJsonObject& body) {
  // Missing or not a whole number counts as 1; 0 becomes 1 and 50 becomes 10.
  const qint64 max = std::clamp<qint64>(integerOf(body.value(QLatin1String("max"))).value_or(1), 1, 10);
  // 900 seconds are fifteen minutes: a task taken at 10:00 can be given to another computer just
  // after 10:15 if no result has come.
  const QString leaseEnd = stamp(now().addSecs(900));
  QJsonArray taken;
  db_->write([&](DatabaseConnection& db) {
    // 1,209,600 seconds are fourteen days from creation. The age alone decides, so a finished task
    // whose owner has not fetched the result goes too.
    db.prepare("DELETE FROM tache WHERE created < ?").bind(stamp(now().addSecs(-1209600))).run();
    // A computer is not given its own tasks. A lease that has run out makes a task available
    // again, and the update below then names the new holder.
    Query q = db.prepare(
        "SELECT id, owner, paquet FROM tache WHERE team = ? AND owner <> ? AND resultat IS NULL AND "
        "(leaseUntil IS NULL OR leaseUntil < ?) ORDER BY created LIMIT ?");
    q.bind(caller.team, caller.id, stamp(now()), max);
    // The ids are gathered first and the leases written after the walk, so that the updates do not
    // change rows the open query is still reading.
    QStringList ids;
    while (q.step()) {
      const SQLite::Column blob = q.raw().getColumn(2);
      ids.append(q.text(0));
      taken.append(QJsonObject{{QStringLiteral("id"), q.text(0)},
                               {QStringLiteral("de"), q.text(1)},
                               {QStringLiteral("paquet"),
                                b64(QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes()))}});
    }
    for (const QString& id : ids)
      db.prepare("UPDATE tache SET leasedBy = ?, leaseUntil = ? WHERE id = ?").bind(caller.id, leaseEnd, id).run();
  });
  return {{QStringLiteral("taches"), taken}};
}

QJsonObject TeamHomeServer::saveResults(const Caller& caller, const QJsonObject& body) {
  const auto list = items(body, QStringLiteral("resultats"));
  qint64 stored = 0;
  db_->write([&](DatabaseConnection& db) {
    for (const auto& [id, payload] : list) {
      // The result is taken from the current holder and once. After the lease has run out it is
      // still accepted as long as nobody else has taken the task; once another has, leasedBy no
      // longer matches and nothing is stored.
      Query q =
          db.prepare("UPDATE tache SET resultat = ? WHERE id = ? AND team = ? AND leasedBy = ? AND resultat IS NULL");
      // The payload is the first parameter here, so the others are bound by their numbers instead
      // of in one call.
      q.raw().bind(1, payload.constData(), int(payload.size()));
      q.bindOne(2, id);
      q.bindOne(3, caller.team);
      q.bindOne(4, caller.id);
      q.run();
      // Adds 1 or 0 per item, so the client learns how many were kept: of 10 results with 2 leases
      // passed to others, the answer is 8.
      stored += q.changes();
    }
  });
  return {{QStringLiteral("enregistres"), stored}};
}

QJsonObject TeamHomeServer::doneTasks(const Caller& caller) {
  QJsonArray done;
  db_->read([&](DatabaseConnection& db) {
    // Reading does not remove anything: the results are offered again until the owner acknowledges
    // them, so a lost answer costs nothing. Past 200, the rest can appear once some have been
    // acknowledged.
    Query q =
        db.prepare("SELECT id, resultat FROM tache WHERE team = ? AND owner = ? AND resultat IS NOT NULL LIMIT 200");
    q.bind(caller.team, caller.id);
    while (q.step()) {
      const SQLite::Column blob = q.raw().getColumn(1);
      done.append(QJsonObject{{QStringLiteral("id"), q.text(0)},
                              {QStringLiteral("paquet"),
                               b64(QByteArray(static_cast<const char*>(blob.getBlob()), blob.getBytes()))}});
    }
  });
  return {{QStringLiteral("resultats"), done}};
}

QJsonObject TeamHomeServer::ackTasks(const Caller& caller, const QJsonObject& body) {
  QStringList ids;
  // A missing or wrong "ids" gives an empty array, and malformed ids are passed over without an
  // error; from the 201st good one on they are ignored.
  for (const auto& v : body.value(QLatin1String("ids")).toArray())
    if (isID(v) && ids.size() < 200) ids.append(v.toString());
  db_->write([&](DatabaseConnection& db) {
    // The owner condition keeps a computer from deleting another's tasks. The state is not looked
    // at, so an owner can also withdraw a task still waiting or taken; a result sent for it later
    // finds no row and is not counted.
    for (const QString& id : ids)
      db.prepare("DELETE FROM tache WHERE id = ? AND team = ? AND owner = ?").bind(id, caller.team, caller.id).run();
  });
  return {{QStringLiteral("supprimes"), qint64(ids.size())}};
}
