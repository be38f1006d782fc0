#include "core/team/team_library.h"

#include "core/team/compact_json.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/library_date.h"
#include "core/ingest/media_kind.h"
#include "platform/file_io.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>
#include <QTimeZone>

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// The longest remote texts the library takes: a change beyond them is skipped, never stored cut.
constexpr int longestPath = 4096;
constexpr int longestName = 1024;
constexpr int longestKeyword = 256;
constexpr int mostKeywords = 1000;

std::optional<QDateTime> dateOf(const Query& q, int column) {
  const std::optional<QString> text = q.optionalText(column);
  if (!text) return std::nullopt;
  return LibraryDate::fromText(QStringView(*text));
}

// One rendering of a column value that tells NULL apart from every value.
QString rendered(const Query& q, int column) {
  if (q.isNull(column)) return QStringLiteral("\u2205");
  return QStringLiteral("=") + q.text(column);
}

QString stampString(Query& q, bool found, int n) {
  QStringList parts;
  for (int i = 0; i < n; ++i) parts << (found ? rendered(q, i) : QStringLiteral("-"));
  return parts.join(QLatin1Char('|'));
}

QString volumeStamp(DatabaseConnection& c, const QString& uuid) {
  Query q = c.prepare(
      "SELECT COUNT(*), TOTAL(size), TOTAL(missing), TOTAL(duration), COUNT(camera), COUNT(xxh64),"
      " COUNT(captureDate), MAX(modified), TOTAL(LENGTH(relativePath)), TOTAL(projectID), COUNT(codec), TOTAL(width),"
      " (SELECT COUNT(*) || '/' || TOTAL(fk.keywordID) FROM fileKeyword fk JOIN file f2 ON f2.id = fk.fileID"
      "  WHERE f2.volumeUUID = ?1),"
      " (SELECT COUNT(*) || '/' || COUNT(goneSince) || '/' || COUNT(meta) FROM teamSent WHERE volumeUUID = ?1)"
      " FROM file WHERE volumeUUID = ?1");
  q.bind(uuid);
  const bool found = q.step();
  return stampString(q, found, 14);
}

QString keywordsStampOf(DatabaseConnection& c) {
  Query q = c.prepare(
      "SELECT (SELECT COUNT(*) || '/' || TOTAL(keywordID) || '/' || TOTAL(fileID) FROM fileKeyword),"
      " (SELECT COUNT(*) FROM removedKeyword),"
      " (SELECT COUNT(*) || '/' || COUNT(words) FROM teamSent)");
  const bool found = q.step();
  return stampString(q, found, 3);
}

QMap<QString, QString> savedStamps(DatabaseConnection& c) {
  QMap<QString, QString> stamps;
  Query q = c.prepare("SELECT \"key\", stamp FROM teamStamp");
  while (q.step()) stamps.insert(q.text(0), q.text(1));
  return stamps;
}

std::optional<QString> savedStamp(DatabaseConnection& c, const QString& key) {
  Query q = c.prepare("SELECT stamp FROM teamStamp WHERE \"key\" = ?");
  q.bind(key);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

QStringList splitWords(const std::optional<QString>& joined) {
  if (!joined) return {};
  QStringList words = joined->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return words;
}

QString wordsText(const QStringList& words) {
  QStringList lower;
  lower.reserve(words.size());
  for (const QString& w : words) lower << w.toLower();
  std::sort(lower.begin(), lower.end());
  return lower.join(QLatin1Char('\n'));
}

// The columns the pending file queries read, in this order; the keywords' column comes last, in the queries that
// read it.
#define TEAM_FILE_FIELDS                                                                                   \
  "f.id, f.volumeUUID, f.relativePath, p.folderName, f.kind, f.size, f.modified, f.captureDate, f.camera," \
  " f.duration, f.width, f.height, f.fps, f.codec, f.xxh64, f.missing, s.meta, s.words, s.goneSince,"      \
  " s.relativePath"
#define TEAM_FILE_FROM                                     \
  " FROM file f LEFT JOIN project p ON p.id = f.projectID" \
  " LEFT JOIN teamSent s ON s.volumeUUID = f.volumeUUID AND s.relativePath = f.relativePath"
#define TEAM_FILE_COLUMNS                                                           \
  TEAM_FILE_FIELDS                                                                  \
  ","                                                                               \
  " (SELECT GROUP_CONCAT(t, char(10)) FROM (SELECT k.text AS t FROM fileKeyword fk" \
  " JOIN keyword k ON k.id = fk.keywordID WHERE fk.fileID = f.id ORDER BY k.text))" TEAM_FILE_FROM

// `words`: the file's keyword texts joined by line feeds, in their order, none without keywords.
TeamChange fileChangeOf(const Query& q, const std::optional<QString>& words) {
  TeamChange c = TeamChange::of(TeamChange::Kind::file);
  c.volume = q.text(1);
  c.path = q.text(2);
  c.project = q.optionalText(3);
  c.mediaKind = q.text(4);
  c.size = q.int64(5);
  c.modified = dateOf(q, 6);
  c.captureDate = dateOf(q, 7);
  c.camera = q.optionalText(8);
  if (!q.isNull(9)) c.duration = q.real(9);
  c.width = q.optionalInt64(10);
  c.height = q.optionalInt64(11);
  if (!q.isNull(12)) c.fps = q.real(12);
  c.codec = q.optionalText(13);
  c.xxh64 = q.optionalText(14);
  c.keywords = splitWords(words);
  return c;
}

TeamChange keywordsChange(const TeamChange& file) {
  TeamChange k = TeamChange::of(TeamChange::Kind::keywords);
  k.volume = file.volume;
  k.path = file.path;
  k.keywords = file.keywords;
  return k;
}

void pendingFiles(DatabaseConnection& c, const QString& uuid, QList<TeamChange>& out) {
  {
    // The disk's keywords in one statement, each file's in the order of their texts, as the one-file subquery of
    // the other queries gives them: most files have none, and a subquery per file costs as much as the rest.
    QHash<qint64, QString> words;
    {
      Query k = c.prepare(
          "SELECT fk.fileID, k.text FROM file f JOIN fileKeyword fk ON fk.fileID = f.id JOIN keyword k"
          " ON k.id = fk.keywordID WHERE f.volumeUUID = ? ORDER BY fk.fileID, k.text");
      k.bind(uuid);
      while (k.step()) {
        QString& joined = words[k.int64(0)];
        if (!joined.isEmpty()) joined += QLatin1Char('\n');
        joined += k.text(1);
      }
    }
    Query q = c.prepare("SELECT " TEAM_FILE_FIELDS TEAM_FILE_FROM " WHERE f.volumeUUID = ? ORDER BY f.id");
    q.bind(uuid);
    while (q.step()) {
      const bool known = !q.isNull(19);
      const bool gone = known && !q.isNull(18);
      if (q.int64(15) != 0) {
        if (known && !gone) {
          TeamChange g = TeamChange::of(TeamChange::Kind::gone);
          g.volume = uuid;
          g.path = q.text(2);
          out << g;
        }
        continue;
      }
      const auto joined = words.constFind(q.int64(0));
      TeamChange file = fileChangeOf(q, joined == words.cend() ? std::nullopt : std::optional<QString>(*joined));
      if (!known || gone || q.optionalText(16) != TeamLibrary::digest(file)) {
        out << std::move(file);
      } else if (q.optionalText(17) != TeamLibrary::wordsDigest(*file.keywords)) {
        out << keywordsChange(file);
      }
    }
  }
  Query q = c.prepare(
      "SELECT s.relativePath FROM teamSent s WHERE s.volumeUUID = ? AND s.goneSince IS NULL AND NOT EXISTS"
      " (SELECT 1 FROM file f WHERE f.volumeUUID = s.volumeUUID AND f.relativePath = s.relativePath)");
  q.bind(uuid);
  while (q.step()) {
    TeamChange g = TeamChange::of(TeamChange::Kind::gone);
    g.volume = uuid;
    g.path = q.text(0);
    out << g;
  }
}

QList<TeamChange> pendingProjects(DatabaseConnection& c, const QStringList& owned) {
  QList<TeamChange> out;
  if (owned.isEmpty()) return out;
  QStringList marks;
  for (int i = 0; i < owned.size(); ++i) marks << QStringLiteral("?");
  // Only placeholders are assembled here; the uuids go in as bound values.
  Query q = c.prepareOnce(
      QStringLiteral("SELECT DISTINCT p.folderName, p.name FROM project p WHERE p.validated = 1"
                     " AND p.name <> p.folderName AND EXISTS (SELECT 1 FROM file f WHERE f.projectID = p.id"
                     " AND f.volumeUUID IN (%1)) ORDER BY p.folderName")
          .arg(marks.join(QLatin1Char(','))));
  for (int i = 0; i < owned.size(); ++i) q.bindOne(i + 1, owned[i]);
  while (q.step()) {
    TeamChange p = TeamChange::of(TeamChange::Kind::project);
    p.project = q.text(0);
    p.projectName = q.text(1);
    p.date = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    out << p;
  }
  return out;
}

QList<TeamChange> pendingKeywords(DatabaseConnection& c, const QSet<QString>& owned) {
  QList<TeamChange> out;
  Query q = c.prepare("SELECT " TEAM_FILE_COLUMNS " WHERE f.missing = 0 AND s.relativePath IS NOT NULL");
  while (q.step()) {
    if (owned.contains(q.text(1))) continue;
    const TeamChange file = fileChangeOf(q, q.optionalText(20));
    if (q.optionalText(17) != TeamLibrary::wordsDigest(*file.keywords)) out << keywordsChange(file);
  }
  return out;
}

bool tooLong(const std::optional<QString>& text, int most) { return text && text->size() > most; }

// Remote texts longer than the library keeps: the change is skipped whole.
bool oversized(const TeamChange& c) {
  if (tooLong(c.path, longestPath) || tooLong(c.volume, longestName) || tooLong(c.volumeName, longestName) ||
      tooLong(c.label, longestName) || tooLong(c.person, longestName) || tooLong(c.computerName, longestName) ||
      tooLong(c.project, longestName) || tooLong(c.projectName, longestName) || tooLong(c.camera, longestName) ||
      tooLong(c.codec, longestName) || tooLong(c.xxh64, longestName) || tooLong(c.mediaKind, longestName))
    return true;
  if (c.keywords) {
    if (c.keywords->size() > mostKeywords) return true;
    for (const QString& k : *c.keywords)
      if (k.size() > longestKeyword) return true;
  }
  return false;
}

std::optional<qint64> fileIDAt(DatabaseConnection& c, const std::optional<QString>& volume,
                               const std::optional<QString>& path) {
  if (!volume || !path) return std::nullopt;
  Query q = c.prepare("SELECT id FROM file WHERE volumeUUID = ? AND relativePath = ?");
  q.bind(*volume, *path);
  if (!q.step()) return std::nullopt;
  return q.int64(0);
}

}  // namespace

std::optional<int> TeamShareProgress::thumbMinutesLeft() const {
  const qint64 left = thumbs - thumbsSent;
  if (left <= 0) return std::nullopt;
  return int((left + thumbsPerRound - 1) / thumbsPerRound) * roundMinutes;
}

size_t qHash(const TeamHolder& h, size_t seed) {
  return qHashMulti(seed, h.volumeUUID, h.computerID, h.person.value_or(QString()), h.computerName.value_or(QString()),
                    h.seenAt.toMSecsSinceEpoch(), h.free.value_or(-1), h.role ? int(*h.role) : -1);
}

QString TeamHolder::who(const std::optional<QString>& person, const std::optional<QString>& computerName) {
  const bool hasPerson = person && !person->isEmpty();
  const bool hasName = computerName && !computerName->isEmpty();
  if (hasPerson && hasName) return *person + QStringLiteral(" (") + *computerName + QLatin1Char(')');
  if (hasPerson) return *person;
  if (hasName) return *computerName;
  return QStringLiteral("un autre ordinateur");
}

namespace TeamLibrary {

namespace {

// The first 12 bytes of the SHA-256 of `bytes`, in hexadecimal. One digest per file and sync: the algorithm is
// looked up once per thread, and its context used again.
QString hashed(const QByteArray& bytes) {
  struct Hasher {
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~Hasher() {
      EVP_MD_CTX_free(context);
      EVP_MD_free(md);
    }
  };
  thread_local Hasher h;
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (h.md && h.context && EVP_DigestInit_ex(h.context, h.md, nullptr) == 1 &&
      EVP_DigestUpdate(h.context, bytes.constData(), size_t(bytes.size())) == 1 &&
      EVP_DigestFinal_ex(h.context, out, &size) == 1 && size >= 12) {
    static const char16_t digits[] = u"0123456789abcdef";
    QString hex(24, Qt::Uninitialized);
    char16_t* to = reinterpret_cast<char16_t*>(hex.data());
    for (int i = 0; i < 12; ++i) {
      *to++ = digits[out[i] >> 4];
      *to++ = digits[out[i] & 0xf];
    }
    return hex;
  }
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).left(12).toHex());
}

}  // namespace

QString hash(const QString& text) { return hashed(text.toUtf8()); }

QString digest(const TeamChange& change) {
  // The compact JSON text of the change without its date and keywords, as QJsonDocument writes it (keys sorted,
  // integral numbers as integers), written straight: a digest per file, on every sync.
  if ((change.duration && !std::isfinite(*change.duration)) || (change.fps && !std::isfinite(*change.fps)))
    return hash(QString());
  // One writer per thread, its room kept from one digest to the next.
  thread_local CompactJson json;
  json.restart();
  writeChangeFields(json, change, ChangeText::forDigest);
  json.close('}');
  return hashed(json.bytes());
}

QString wordsDigest(const QStringList& words) {
  // A card's files mostly carry the same words, or none: the last digest is kept for the next file.
  struct Last {
    QStringList words;
    QString digest;
  };
  thread_local std::optional<Last> last;
  if (!last || last->words != words) last = Last{words, hash(wordsText(words))};
  return last->digest;
}

TeamPending pendingChanges(AppDatabase& db, const QString& me, const QString& person, const QString& computerName,
                           const QMap<QString, TeamLocalDisk>& mounted, bool skipUnchanged,
                           const QList<TeamChange>& settings, const std::optional<QSet<QString>>& sharedDisks) {
  return db.queue().read([&](DatabaseConnection& c) {
    TeamPending out;
    const QMap<QString, QString> saved = skipUnchanged ? savedStamps(c) : QMap<QString, QString>();
    const QDateTime now = QDateTime::currentDateTimeUtc();

    {
      Query q = c.prepare("SELECT person, name FROM teamComputer WHERE id = ?");
      q.bind(me);
      const bool same = q.step() && q.optionalText(0) == person && q.optionalText(1) == computerName;
      if (!same) {
        TeamChange ch = TeamChange::of(TeamChange::Kind::computer);
        ch.date = now;
        ch.person = person;
        ch.computerName = computerName;
        out.changes << ch;
      }
    }

    struct Disk {
      QString uuid, name;
      std::optional<QString> label;
      std::optional<qint64> capacity;
      std::optional<QDateTime> lastScan;
      std::optional<QString> computerID, sent, role;
      std::optional<qint64> free;
    };
    QList<Disk> disks;
    {
      Query q = c.prepare(
          "SELECT v.uuid, v.name, v.label, v.capacity, v.lastScan, t.computerID, t.sent, t.free, t.role"
          " FROM volume v LEFT JOIN teamVolume t ON t.uuid = v.uuid"
          " WHERE v.lastScan IS NOT NULL AND SUBSTR(v.uuid, 1, 11) <> 'a-brancher-'"
          " AND (t.uuid IS NULL OR t.computerID = ?1 OR v.lastScan > t.seenAt)"
          " AND NOT EXISTS (SELECT 1 FROM event e WHERE (e.workUUID = v.uuid OR e.mirrorUUID = v.uuid"
          "  OR e.archiveUUID = v.uuid) AND (e.closedAt IS NULL OR e.closedAt >= v.lastScan))"
          " ORDER BY v.uuid");
      q.bind(me);
      while (q.step()) {
        Disk d;
        d.uuid = q.text(0);
        if (sharedDisks && !sharedDisks->contains(d.uuid)) continue;
        d.name = q.text(1);
        d.label = q.optionalText(2);
        d.capacity = q.optionalInt64(3);
        d.lastScan = dateOf(q, 4);
        d.computerID = q.optionalText(5);
        d.sent = q.optionalText(6);
        d.free = q.optionalInt64(7);
        d.role = q.optionalText(8);
        disks << d;
      }
    }

    QStringList owned;
    for (const Disk& d : disks) {
      const bool own = d.computerID == me;
      TeamChange v = TeamChange::of(TeamChange::Kind::volume);
      v.date = now;
      v.volume = d.uuid;
      v.volumeName = d.name;
      v.label = d.label;
      v.capacity = d.capacity;
      v.modified = d.lastScan;
      const auto here = mounted.constFind(d.uuid);
      if (here != mounted.cend() && here->free)
        v.free = here->free;
      else if (own)
        v.free = d.free;
      if (here != mounted.cend() && here->role)
        v.role = here->role;
      else if (own && d.role)
        v.role = teamDiskRoleFromString(*d.role);
      if (!(own && d.sent == digest(v))) out.changes << v;
      const QString stamp = volumeStamp(c, d.uuid);
      out.stamps.insert(d.uuid, stamp);
      if (saved.value(d.uuid) != stamp || !saved.contains(d.uuid)) pendingFiles(c, d.uuid, out.changes);
      owned << d.uuid;
    }

    auto previous = [&](const QString& key) -> std::optional<QString> {
      if (skipUnchanged) {
        const auto it = saved.constFind(key);
        return it == saved.cend() ? std::nullopt : std::optional<QString>(*it);
      }
      return savedStamp(c, key);
    };

    const QList<TeamChange> projects = pendingProjects(c, owned);
    QStringList projectDigests;
    for (const TeamChange& p : projects) projectDigests << digest(p);
    const QString projectsNow = projectDigests.join(QLatin1Char('|'));
    out.stamps.insert(QLatin1String(projectsStamp), projectsNow);
    const std::optional<QString> projectsBefore = previous(QLatin1String(projectsStamp));
    if (!(projectsBefore && *projectsBefore == projectsNow)) out.changes << projects;

    QStringList settingTexts;
    for (const TeamChange& s : settings)
      settingTexts << s.settingKey.value_or(QString()) + QLatin1Char('=') + s.settingValue.value_or(QString());
    std::sort(settingTexts.begin(), settingTexts.end());
    const QString settingsNow = settingTexts.join(QLatin1Char('|'));
    out.stamps.insert(QLatin1String(settingsStamp), settingsNow);
    const std::optional<QString> settingsBefore = previous(QLatin1String(settingsStamp));
    if (!(settingsBefore && *settingsBefore == settingsNow)) out.changes << settings;

    const QString keywordsNow = keywordsStampOf(c);
    out.stamps.insert(QLatin1String(keywordsStamp), keywordsNow);
    const auto kw = saved.constFind(QLatin1String(keywordsStamp));
    if (kw == saved.cend() || *kw != keywordsNow)
      out.changes << pendingKeywords(c, QSet<QString>(owned.begin(), owned.end()));
    return out;
  });
}

QList<TeamChange> pending(AppDatabase& db, const QString& me, const QString& person, const QString& computerName,
                          const QMap<QString, TeamLocalDisk>& mounted,
                          const std::optional<QSet<QString>>& sharedDisks) {
  return pendingChanges(db, me, person, computerName, mounted, false, {}, sharedDisks).changes;
}

void noteSent(DatabaseConnection& c, const TeamChange& change) {
  const std::optional<QString> words =
      change.keywords ? std::optional<QString>(wordsDigest(*change.keywords)) : std::nullopt;
  switch (change.kind) {
    case TeamChange::Kind::file:
      c.prepare(
           "INSERT INTO teamSent(volumeUUID, relativePath, meta, words, goneSince) VALUES (?, ?, ?, ?, NULL)"
           " ON CONFLICT(volumeUUID, relativePath) DO UPDATE SET meta = excluded.meta, words = excluded.words,"
           " goneSince = NULL")
          .bind(change.volume, change.path, digest(change), words)
          .run();
      break;
    case TeamChange::Kind::gone:
      c.prepare(
           "INSERT INTO teamSent(volumeUUID, relativePath, goneSince) VALUES (?, ?, ?)"
           " ON CONFLICT(volumeUUID, relativePath) DO UPDATE SET goneSince = excluded.goneSince")
          .bind(change.volume, change.path, change.date)
          .run();
      break;
    case TeamChange::Kind::keywords:
      c.prepare("UPDATE teamSent SET words = ? WHERE volumeUUID = ? AND relativePath = ?")
          .bind(words, change.volume, change.path)
          .run();
      break;
    case TeamChange::Kind::thumbnail:
      c.prepare("UPDATE teamSent SET thumb = 1 WHERE volumeUUID = ? AND relativePath = ?")
          .bind(change.volume, change.path)
          .run();
      break;
    case TeamChange::Kind::computer:
    case TeamChange::Kind::volume:
    case TeamChange::Kind::project:
    case TeamChange::Kind::setting: break;
  }
}

namespace {

// The upsert of noteSent for files and gone files in one: a row with goneSince is a gone file, which keeps what
// was recorded of the file; a row without is a file, present again. OR FAIL: a statement of many rows that could
// be undone alone would open a savepoint, and with it have the full-text index write out what it holds; a failure
// undoes the caller's whole transaction anyway.
constexpr int sentColumns = 5;
const char* sentStatement(int rows) {
  static const auto make = [](int n) {
    std::string sql = "INSERT OR FAIL INTO teamSent(volumeUUID, relativePath, meta, words, goneSince) VALUES ";
    for (int i = 0; i < n; ++i) sql += i == 0 ? "(?, ?, ?, ?, ?)" : ", (?, ?, ?, ?, ?)";
    sql +=
        " ON CONFLICT(volumeUUID, relativePath) DO UPDATE SET"
        " meta = CASE WHEN excluded.goneSince IS NULL THEN excluded.meta ELSE meta END,"
        " words = CASE WHEN excluded.goneSince IS NULL THEN excluded.words ELSE words END,"
        " goneSince = excluded.goneSince";
    return sql;
  };
  static const std::string many = make(64), some = make(8), one = make(1);
  return rows == 64 ? many.c_str() : rows == 8 ? some.c_str() : one.c_str();
}

}  // namespace

void SentRows::add(const TeamChange& change) {
  switch (change.kind) {
    case TeamChange::Kind::file:
    case TeamChange::Kind::gone: {
      if (!change.volume || !change.path) return;
      Row row{*change.volume, *change.path, std::nullopt, std::nullopt, std::nullopt};
      if (change.kind == TeamChange::Kind::file) {
        row.meta = digest(change);
        if (change.keywords) row.words = wordsDigest(*change.keywords);
      } else {
        row.goneSince = change.date;
      }
      rows_.append(std::move(row));
      if (rows_.size() >= 256) flush();
      return;
    }
    case TeamChange::Kind::keywords:
    case TeamChange::Kind::thumbnail:
      // An update of a row that may still wait here.
      flush();
      noteSent(c_, change);
      return;
    case TeamChange::Kind::computer:
    case TeamChange::Kind::volume:
    case TeamChange::Kind::project:
    case TeamChange::Kind::setting: return;
  }
}

void SentRows::flush() {
  qsizetype at = 0;
  while (at < rows_.size()) {
    const qsizetype left = rows_.size() - at;
    const int n = left >= 64 ? 64 : left >= 8 ? 8 : 1;
    Query q = c_.prepare(sentStatement(n));
    for (int i = 0; i < n; ++i) {
      const Row& r = rows_[at + i];
      const int base = i * sentColumns;
      q.bindOne(base + 1, r.volume);
      q.bindOne(base + 2, r.path);
      q.bindOne(base + 3, r.meta);
      q.bindOne(base + 4, r.words);
      q.bindOne(base + 5, r.goneSince);
    }
    q.run();
    at += n;
  }
  rows_.clear();
}

void markSent(AppDatabase& db, const QList<TeamChange>& changes, const QString& me) {
  db.queue().write([&](DatabaseConnection& c) {
    SentRows sent(c);
    for (const TeamChange& ch : changes) {
      if (ch.kind == TeamChange::Kind::computer) {
        c.prepare(
             "INSERT INTO teamComputer(id, person, name, seenAt) VALUES (?, ?, ?, ?)"
             " ON CONFLICT(id) DO UPDATE SET person = excluded.person, name = excluded.name, seenAt = excluded.seenAt")
            .bind(me, ch.person, ch.computerName, ch.date)
            .run();
      } else if (ch.kind == TeamChange::Kind::volume) {
        const std::optional<QString> role = ch.role ? std::optional<QString>(toString(*ch.role)) : std::nullopt;
        c.prepare(
             "INSERT INTO teamVolume(uuid, computerID, seenAt, free, role, sent) VALUES (?, ?, ?, ?, ?, ?)"
             " ON CONFLICT(uuid) DO UPDATE SET computerID = excluded.computerID, seenAt = excluded.seenAt,"
             " free = excluded.free, role = excluded.role, sent = excluded.sent")
            .bind(ch.volume, me, ch.modified.value_or(ch.date), ch.free, role, digest(ch))
            .run();
      } else {
        sent.add(ch);
      }
    }
    sent.flush();
  });
}

void saveStamps(AppDatabase& db, const QMap<QString, QString>& stamps) {
  db.queue().write([&](DatabaseConnection& c) {
    for (auto it = stamps.cbegin(); it != stamps.cend(); ++it)
      c.prepare(
           "INSERT INTO teamStamp(\"key\", stamp) VALUES (?, ?) ON CONFLICT(\"key\") DO UPDATE SET stamp = "
           "excluded.stamp")
          .bind(it.key(), it.value())
          .run();
  });
}

QHash<QString, TeamHolder> holders(AppDatabase& db, const QString& excluding) {
  return db.queue().read([&](DatabaseConnection& c) {
    QHash<QString, TeamHolder> out;
    Query q = c.prepare(
        "SELECT t.uuid, t.computerID, c.person, c.name, t.seenAt, t.free, t.role FROM teamVolume t"
        " LEFT JOIN teamComputer c ON c.id = t.computerID WHERE t.computerID <> ?");
    q.bind(excluding);
    while (q.step()) {
      TeamHolder h;
      h.volumeUUID = q.text(0);
      h.computerID = q.text(1);
      h.person = q.optionalText(2);
      h.computerName = q.optionalText(3);
      h.seenAt = dateOf(q, 4).value_or(QDateTime());
      h.free = q.optionalInt64(5);
      if (const std::optional<QString> role = q.optionalText(6)) h.role = teamDiskRoleFromString(*role);
      out.insert(h.volumeUUID, h);
    }
    return out;
  });
}

QHash<QString, QString> computerNames(AppDatabase& db, bool people) {
  return db.queue().read([&](DatabaseConnection& c) {
    QHash<QString, QString> out;
    Query q = c.prepare("SELECT id, person, name FROM teamComputer");
    while (q.step())
      out.insert(q.text(0), TeamHolder::who(people ? q.optionalText(1) : std::optional<QString>(), q.optionalText(2)));
    return out;
  });
}

void forget(AppDatabase& db) {
  db.queue().write([](DatabaseConnection& c) { forgetIn(c); });
}

void forgetIn(DatabaseConnection& c) {
  c.execute("DELETE FROM teamComputer");
  c.execute("DELETE FROM teamVolume");
  c.execute("DELETE FROM teamSent");
  c.execute("DELETE FROM teamStamp");
  c.execute("DELETE FROM teamKeyWait");
}

void forgetSent(AppDatabase& db, const QString& me) {
  db.queue().write([&](DatabaseConnection& c) {
    c.prepare("DELETE FROM teamSent WHERE volumeUUID IN (SELECT uuid FROM teamVolume WHERE computerID = ?)")
        .bind(me)
        .run();
    c.prepare("UPDATE teamVolume SET sent = NULL WHERE computerID = ?").bind(me).run();
    c.prepare("DELETE FROM teamComputer WHERE id = ?").bind(me).run();
    c.execute("DELETE FROM teamStamp");
  });
}

QStringList allVolumeUUIDs(AppDatabase& db) {
  return db.queue().read([](DatabaseConnection& c) {
    QStringList out;
    Query q = c.prepare("SELECT uuid FROM volume ORDER BY rowid");
    while (q.step()) out << q.text(0);
    return out;
  });
}

std::optional<qint64> fileID(DatabaseConnection& c, const TeamChange& change) {
  return fileIDAt(c, change.volume, change.path);
}

bool applyVolume(DatabaseConnection& c, const TeamChange& change, const QString& from) {
  if (!change.volume || change.volume->startsWith(QLatin1String("a-brancher-"))) return false;
  const QString uuid = *change.volume;
  const QDateTime stamp = change.modified.value_or(change.date);
  std::optional<QString> holder;
  {
    Query q = c.prepare("SELECT seenAt, computerID FROM teamVolume WHERE uuid = ?");
    q.bind(uuid);
    if (q.step()) {
      const std::optional<QDateTime> seen = dateOf(q, 0);
      if (seen && *seen > stamp) return false;
      holder = q.text(1);
    }
  }
  struct Row {
    QString name;
    std::optional<qint64> capacity;
    std::optional<QDateTime> lastSeen, lastScan;
    std::optional<QString> label;
  };
  std::optional<Row> existing;
  {
    Query q = c.prepare("SELECT name, capacity, lastSeen, lastScan, label FROM volume WHERE uuid = ?");
    q.bind(uuid);
    if (q.step()) existing = Row{q.text(0), q.optionalInt64(1), dateOf(q, 2), dateOf(q, 3), q.optionalText(4)};
  }
  if (existing && existing->lastScan && *existing->lastScan > stamp && holder != from) return false;
  Row row =
      existing.value_or(Row{change.volumeName.value_or(uuid), std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  if (change.volumeName) row.name = *change.volumeName;
  if (!row.label && change.label) row.label = change.label;
  if (change.capacity) row.capacity = change.capacity;
  if (!existing) row.lastSeen = stamp;
  row.lastScan = row.lastScan && *row.lastScan > stamp ? row.lastScan : std::optional<QDateTime>(stamp);
  Query update =
      c.prepare("UPDATE volume SET name = ?, capacity = ?, lastSeen = ?, lastScan = ?, label = ? WHERE uuid = ?");
  update.bind(row.name, row.capacity, row.lastSeen, row.lastScan, row.label, uuid).run();
  if (update.changes() == 0)
    c.prepare("INSERT INTO volume(uuid, name, capacity, lastSeen, lastScan, label) VALUES (?, ?, ?, ?, ?, ?)")
        .bind(uuid, row.name, row.capacity, row.lastSeen, row.lastScan, row.label)
        .run();
  const std::optional<QString> role = change.role ? std::optional<QString>(toString(*change.role)) : std::nullopt;
  c.prepare(
       "INSERT INTO teamVolume(uuid, computerID, seenAt, free, role, sent) VALUES (?, ?, ?, ?, ?, NULL)"
       " ON CONFLICT(uuid) DO UPDATE SET computerID = excluded.computerID, seenAt = excluded.seenAt,"
       " free = excluded.free, role = excluded.role, sent = NULL")
      .bind(uuid, from, stamp, change.free, role)
      .run();
  return true;
}

namespace {

// The file's keywords made `keywords`. `fresh`: a file just added, with no keyword to take away. `known`: the ids of
// keywords already found in this write, by their folded text.
void writeKeywords(DatabaseConnection& c, qint64 fileID, const QString& volume, const QString& path,
                   const QStringList& keywords, bool fresh, QHash<QString, qint64>& known) {
  QSet<QString> wanted;
  for (const QString& k : keywords) wanted.insert(k.toCaseFolded());
  if (!fresh) {
    QStringList old;
    {
      Query q =
          c.prepare("SELECT k.text FROM keyword k JOIN fileKeyword fk ON fk.keywordID = k.id WHERE fk.fileID = ?");
      q.bind(fileID);
      while (q.step()) old << q.text(0);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QString& text : old)
      if (!wanted.contains(text.toCaseFolded()))
        c.prepare("INSERT INTO removedKeyword(volumeUUID, relativePath, text, date) VALUES (?, ?, ?, ?)")
            .bind(volume, path, text, now)
            .run();
    c.prepare("DELETE FROM fileKeyword WHERE fileID = ?").bind(fileID).run();
  }
  for (const QString& text : keywords) {
    if (text.isEmpty()) continue;
    // The library's NOCASE folds ASCII letters only: "MARIÉE" must find "Mariée" too.
    const QString folded = text.toCaseFolded();
    std::optional<qint64> keyword;
    if (const auto it = known.constFind(folded); it != known.cend()) keyword = *it;
    if (!keyword) {
      Query q = c.prepare("SELECT id, text FROM keyword WHERE length(text) = length(?)");
      q.bind(text);
      while (!keyword && q.step())
        if (q.text(1).toCaseFolded() == folded) keyword = q.int64(0);
    }
    if (!keyword) {
      c.prepare("INSERT INTO keyword(text) VALUES (?)").bind(text).run();
      keyword = c.lastInsertRowid();
    }
    known.insert(folded, *keyword);
    c.prepare("INSERT INTO fileKeyword(fileID, keywordID) VALUES (?, ?)").bind(fileID, *keyword).run();
    QList<qint64> lost;
    {
      Query q = c.prepare("SELECT rowid, text FROM removedKeyword WHERE volumeUUID = ? AND relativePath = ?");
      q.bind(volume, path);
      while (q.step())
        if (q.text(1).toCaseFolded() == folded) lost << q.int64(0);
    }
    for (qint64 row : lost) c.prepare("DELETE FROM removedKeyword WHERE rowid = ?").bind(row).run();
  }
}

// Caches of one write: project ids by folder name, keyword ids by folded text.
struct ApplyCaches {
  QHash<QString, qint64> projects;
  QHash<QString, qint64> keywords;
};

// `inserted`, when given, tells a file added by this change from one it updated.
std::optional<qint64> applyFileWith(DatabaseConnection& c, const TeamChange& change, ApplyCaches& caches,
                                    bool* inserted = nullptr) {
  if (!change.volume || !change.path || !change.size || !change.modified || !change.mediaKind) return std::nullopt;
  if (!mediaKindFromString(*change.mediaKind)) return std::nullopt;
  std::optional<qint64> project;
  if (change.project) {
    auto it = caches.projects.constFind(*change.project);
    if (it == caches.projects.cend())
      it = caches.projects.insert(*change.project, AppDatabase::projectID(c, *change.project));
    project = *it;
  }
  // Most files a pull brings are new: the insert alone finds whether the library has the file already, and the
  // known file's row is read only then.
  {
    Query insert = c.prepare(
        "INSERT INTO file(volumeUUID, relativePath, projectID, kind, size, modified, captureDate, camera, duration,"
        " width, height, fps, codec, xxh64, missing, probed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?)"
        " ON CONFLICT(volumeUUID, relativePath) DO NOTHING");
    insert
        .bind(*change.volume, *change.path, project, *change.mediaKind, *change.size, *change.modified,
              change.captureDate, change.camera, change.duration, change.width, change.height, change.fps, change.codec,
              change.xxh64, change.duration.has_value())
        .run();
    if (insert.changes() > 0) {
      const qint64 id = c.lastInsertRowid();
      if (inserted) *inserted = true;
      if (change.keywords) writeKeywords(c, id, *change.volume, *change.path, *change.keywords, true, caches.keywords);
      return id;
    }
  }
  if (inserted) *inserted = false;
  qint64 id = 0;
  bool probed = false;
  struct Kept {
    std::optional<QDateTime> captureDate;
    std::optional<QString> camera;
    std::optional<double> duration;
    std::optional<qint64> width, height;
    std::optional<double> fps;
    std::optional<QString> codec, xxh64;
  } kept;
  {
    Query q = c.prepare(
        "SELECT id, captureDate, camera, duration, width, height, fps, codec, xxh64, probed FROM file"
        " WHERE volumeUUID = ? AND relativePath = ?");
    q.bind(*change.volume, *change.path);
    // The insert found it: it is there.
    if (!q.step()) throw std::logic_error("file row not found");
    id = q.int64(0);
    kept.captureDate = dateOf(q, 1);
    kept.camera = q.optionalText(2);
    if (!q.isNull(3)) kept.duration = q.real(3);
    kept.width = q.optionalInt64(4);
    kept.height = q.optionalInt64(5);
    if (!q.isNull(6)) kept.fps = q.real(6);
    kept.codec = q.optionalText(7);
    kept.xxh64 = q.optionalText(8);
    probed = q.int64(9) != 0;
  }
  auto pick = [](const auto& mine, const auto& theirs) { return mine ? mine : theirs; };
  if (change.duration) probed = true;
  c.prepare(
       "UPDATE file SET projectID = ?, kind = ?, size = ?, modified = ?, captureDate = ?, camera = ?, duration = ?,"
       " width = ?, height = ?, fps = ?, codec = ?, xxh64 = ?, missing = 0, probed = ? WHERE id = ?")
      .bind(project, *change.mediaKind, *change.size, *change.modified, pick(change.captureDate, kept.captureDate),
            pick(change.camera, kept.camera), pick(change.duration, kept.duration), pick(change.width, kept.width),
            pick(change.height, kept.height), pick(change.fps, kept.fps), pick(change.codec, kept.codec),
            pick(change.xxh64, kept.xxh64), probed, id)
      .run();
  c.prepare("DELETE FROM missingSince WHERE fileID = ?").bind(id).run();
  if (change.keywords) writeKeywords(c, id, *change.volume, *change.path, *change.keywords, false, caches.keywords);
  return id;
}

}  // namespace

std::optional<qint64> applyFile(DatabaseConnection& c, const TeamChange& change) {
  ApplyCaches caches;
  return applyFileWith(c, change, caches);
}

void setKeywords(DatabaseConnection& c, qint64 fileID, const QStringList& keywords) {
  QString volume, path;
  {
    Query q = c.prepare("SELECT volumeUUID, relativePath FROM file WHERE id = ?");
    q.bind(fileID);
    if (!q.step()) return;
    volume = q.text(0);
    path = q.text(1);
  }
  QHash<QString, qint64> known;
  writeKeywords(c, fileID, volume, path, keywords, false, known);
}

QString thumbnailName(const QString& volumeUUID, qint64 fileID) {
  QString volume = volumeUUID;
  volume.replace(QLatin1Char('/'), QStringLiteral("%2F"));
  return volume + QLatin1Char('_') + QString::number(fileID) + QStringLiteral("_0.heic");
}

QList<TeamChange> pendingThumbnails(AppDatabase& db, const QString& me, const QString& cacheDir, int limit,
                                    const std::optional<QSet<QString>>& sharedDisks) {
  struct Row {
    qint64 id;
    QString volume, path;
  };
  const QList<Row> rows = db.queue().read([&](DatabaseConnection& c) {
    QList<Row> out;
    Query q = c.prepare(
        "SELECT f.id, f.volumeUUID, f.relativePath FROM file f JOIN teamVolume t ON t.uuid = f.volumeUUID"
        " JOIN teamSent s ON s.volumeUUID = f.volumeUUID AND s.relativePath = f.relativePath"
        " WHERE t.computerID = ? AND f.kind IN ('video', 'photo') AND f.missing = 0 AND s.goneSince IS NULL"
        " AND s.thumb = 0 ORDER BY CASE f.kind WHEN 'video' THEN 0 ELSE 1 END, f.id");
    q.bind(me);
    while (q.step()) {
      Row r{q.int64(0), q.text(1), q.text(2)};
      if (sharedDisks && !sharedDisks->contains(r.volume)) continue;
      out << r;
    }
    return out;
  });
  QList<TeamChange> out;
  const QDir dir(cacheDir);
  for (const Row& r : rows) {
    if (out.size() >= std::max(limit, 1)) break;
    QFile f(dir.filePath(thumbnailName(r.volume, r.id)));
    if (!f.open(QIODevice::ReadOnly) || f.size() <= 0 || f.size() > 65536) continue;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty() || bytes.size() > 65536) continue;
    TeamChange t = TeamChange::of(TeamChange::Kind::thumbnail);
    t.volume = r.volume;
    t.path = r.path;
    t.thumbnail = bytes;
    out << t;
  }
  return out;
}

TeamShareProgress shareProgress(AppDatabase& db, const QString& me, const QString& cacheDir) {
  struct Media {
    QString computer, volume;
    qint64 id;
    bool visual, thumb;
  };
  TeamShareProgress p;
  const QList<Media> files = db.queue().read([&](DatabaseConnection& c) {
    QList<Media> out;
    Query q = c.prepare(
        "SELECT t.computerID, f.volumeUUID, f.id, f.kind IN ('video', 'photo'),"
        " s.relativePath IS NOT NULL AND s.goneSince IS NULL, COALESCE(s.thumb, 0)"
        " FROM file f JOIN teamVolume t ON t.uuid = f.volumeUUID"
        " LEFT JOIN teamSent s ON s.volumeUUID = f.volumeUUID AND s.relativePath = f.relativePath"
        " WHERE f.missing = 0");
    while (q.step()) {
      const bool mine = q.text(0) == me;
      if (mine) {
        ++p.files;
        if (q.int64(4) != 0) ++p.filesSent;
      } else {
        ++p.received[q.text(0)];
      }
      out << Media{q.text(0), q.text(1), q.int64(2), q.int64(3) != 0, q.int64(5) != 0};
    }
    return out;
  });
  const QDir dir(cacheDir);
  for (const Media& m : files) {
    if (!m.visual) continue;
    if (m.computer == me) {
      if (m.thumb) {
        ++p.thumbs;
        ++p.thumbsSent;
      } else if (QFileInfo::exists(dir.filePath(thumbnailName(m.volume, m.id)))) {
        ++p.thumbs;
      }
    } else if (QFileInfo::exists(dir.filePath(thumbnailName(m.volume, m.id)))) {
      ++p.receivedThumbs[m.computer];
    }
  }
  return p;
}

ThumbnailWrites::ThumbnailWrites(QString folder) : folder_(std::move(folder)) {}

ThumbnailWrites::~ThumbnailWrites() { undoTo(0); }

bool ThumbnailWrites::exists(const QString& name) const {
  return pending_.value(name) > 0 || QFileInfo::exists(QDir(folder_).filePath(name));
}

void ThumbnailWrites::write(const QString& name, const QByteArray& bytes) {
  if (!QDir().mkpath(folder_)) throw FileError(EACCES, folder_);
  const QDir dir(folder_);
  const QString target = dir.filePath(name);
  // What cannot be replaced is said now, with the packet, rather than after the commit.
  const QFileInfo there(target);
  if (there.isDir()) throw FileError(EISDIR, target);
  if (there.exists() && !there.isWritable()) throw FileError(EACCES, target);
  // No "_" in the name: a library share never takes it for a file's thumbnail.
  QString temporary;
  FileHandle out;
  for (int attempt = 0;; ++attempt) {
    temporary = dir.filePath(QStringLiteral(".recu-") + QString::number(QRandomGenerator::global()->generate64(), 16));
    try {
      out = FileHandle::createNew(temporary);
      break;
    } catch (const FileError& e) {
      if (e.code() != EEXIST || attempt >= 3) throw;
    }
  }
  try {
    out.write(bytes.constData(), bytes.size());
    out.close();
  } catch (...) {
    QFile::remove(temporary);
    throw;
  }
  written_.append({name, temporary});
  ++pending_[name];
}

void ThumbnailWrites::undoTo(qsizetype mark) {
  while (written_.size() > std::max<qsizetype>(mark, 0)) {
    const Written w = written_.takeLast();
    QFile::remove(w.temporary);
    if (--pending_[w.name] <= 0) pending_.remove(w.name);
  }
}

QStringList ThumbnailWrites::commit() {
  QHash<QString, qsizetype> last;
  for (qsizetype i = 0; i < written_.size(); ++i) last.insert(written_[i].name, i);
  QStringList failed;
  const QDir dir(folder_);
  for (qsizetype i = 0; i < written_.size(); ++i) {
    const Written& w = written_[i];
    const bool newest = last.value(w.name) == i;
    // rename(2) replaces an older picture of the same name in one step.
    if (newest &&
        ::rename(QFile::encodeName(w.temporary).constData(), QFile::encodeName(dir.filePath(w.name)).constData()) == 0)
      continue;
    if (newest) failed << w.name;
    QFile::remove(w.temporary);
  }
  written_.clear();
  pending_.clear();
  return failed;
}

int ThumbnailWrites::sweepLeftovers(const QString& folder, std::chrono::seconds age) {
  const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-age.count());
  int removed = 0;
  const QFileInfoList found =
      QDir(folder).entryInfoList({QStringLiteral(".recu-*")}, QDir::Files | QDir::Hidden | QDir::NoSymLinks);
  for (const QFileInfo& f : found)
    if (f.lastModified().toUTC() < before && QFile::remove(f.filePath())) ++removed;
  return removed;
}

bool applyThumbnail(DatabaseConnection& c, const TeamChange& change, ThumbnailWrites& folder, const QString& from) {
  if (!change.thumbnail || !change.volume) return false;
  const QByteArray& bytes = *change.thumbnail;
  if (bytes.size() < 13 || bytes.size() > 65536 || bytes.mid(4, 4) != "ftyp") return false;
  const std::optional<qint64> id = fileID(c, change);
  if (!id) return false;
  const QString name = thumbnailName(*change.volume, *id);
  // The name is made of a uuid and a number: nothing in it may leave the folder.
  if (name.contains(QLatin1Char('\0')) || name.startsWith(QLatin1Char('.'))) return false;
  // The disk's holder has the file itself: its thumbnail replaces whatever came first, from anyone.
  Query holder = c.prepare("SELECT 1 FROM teamVolume WHERE uuid = ? AND computerID = ?");
  holder.bind(*change.volume, from);
  if (folder.exists(name) && !holder.step()) return true;
  folder.write(name, bytes);
  return true;
}

int apply(AppDatabase& db, const QList<TeamChange>& changes, const QString& from, const QString& me,
          const std::optional<QString>& thumbnails) {
  if (from == me) return 0;
  std::optional<ThumbnailWrites> pictures;
  if (thumbnails) pictures.emplace(*thumbnails);
  const int count = db.queue().write(
      [&](DatabaseConnection& c) { return applyIn(c, changes, from, me, pictures ? &*pictures : nullptr); });
  // A picture that cannot be put in place is only missing: the packet's rows are committed already.
  if (pictures) pictures->commit();
  return count;
}

int applyIn(DatabaseConnection& c, const QList<TeamChange>& changes, const QString& from, const QString& me,
            ThumbnailWrites* thumbnails) {
  if (from == me) return 0;
  {
    int count = 0;
    QList<qint64> touched;
    ApplyCaches caches;
    SentRows sent(c);
    // Files this packet added, with neither keywords nor anything else of theirs touched after: their full-text
    // rows are made of what the change brought, as an import writes its new files', without reading them back.
    struct Added {
      qint64 id;
      QString path;
      QString camera;
      std::optional<QString> project;
    };
    QList<Added> added;
    QHash<qint64, qsizetype> addedAt;
    std::optional<qint64> indexedUpTo;  // above it, no file has a full-text row or a description yet
    const auto touch = [&](qint64 id) {
      if (const auto it = addedAt.constFind(id); it != addedAt.cend()) {
        added[*it].id = 0;
        addedAt.erase(it);
      }
      touched << id;
    };
    // Who holds each disk, read once per packet; a volume change may give it to another.
    QHash<QString, QString> holders;
    const auto heldBy = [&](const QString& uuid) {
      auto it = holders.constFind(uuid);
      if (it == holders.cend()) {
        Query q = c.prepare("SELECT computerID FROM teamVolume WHERE uuid = ?");
        q.bind(uuid);
        it = holders.insert(uuid, q.step() ? q.text(0) : QString());
      }
      return *it;
    };
    for (const TeamChange& ch : changes) {
      if (oversized(ch)) continue;
      switch (ch.kind) {
        case TeamChange::Kind::computer:
          c.prepare(
               "INSERT INTO teamComputer(id, person, name, seenAt) VALUES (?, ?, ?, ?) ON CONFLICT(id) DO UPDATE"
               " SET person = excluded.person, name = excluded.name, seenAt = excluded.seenAt")
              .bind(from, ch.person, ch.computerName, ch.date)
              .run();
          ++count;
          break;
        case TeamChange::Kind::volume:
          if (applyVolume(c, ch, from)) ++count;
          if (ch.volume) holders.remove(*ch.volume);
          break;
        case TeamChange::Kind::file:
        case TeamChange::Kind::gone: {
          if (!ch.volume || heldBy(*ch.volume) != from || from.isEmpty()) break;
          if (ch.kind == TeamChange::Kind::file) {
            bool inserted = false;
            if (const std::optional<qint64> id = applyFileWith(c, ch, caches, &inserted)) {
              if (inserted && !indexedUpTo) {
                Query q = c.prepare(
                    "SELECT max(coalesce((SELECT rowid FROM fileFTS ORDER BY rowid DESC LIMIT 1), 0),"
                    " coalesce((SELECT max(fileID) FROM aiInfo), 0))");
                indexedUpTo = q.step() ? q.int64(0) : std::numeric_limits<qint64>::max();
              }
              if (inserted && *id > *indexedUpTo && (!ch.keywords || ch.keywords->isEmpty())) {
                addedAt.insert(*id, added.size());
                added.append({*id, *ch.path, ch.camera.value_or(QString()), ch.project});
              } else {
                touch(*id);
              }
            }
          } else if (const std::optional<qint64> id = fileID(c, ch)) {
            c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(*id).run();
            touch(*id);
          }
          sent.add(ch);
          ++count;
          break;
        }
        case TeamChange::Kind::keywords:
          if (const std::optional<qint64> id = fileID(c, ch); id && ch.keywords) {
            setKeywords(c, *id, *ch.keywords);
            touch(*id);
          }
          sent.add(ch);
          ++count;
          break;
        case TeamChange::Kind::thumbnail:
          if (thumbnails && applyThumbnail(c, ch, *thumbnails, from)) {
            sent.add(ch);
            ++count;
          }
          break;
        case TeamChange::Kind::project: {
          if (!ch.project || !ch.projectName || ch.projectName->isEmpty()) break;
          AppDatabase::projectID(c, *ch.project);
          Query update = c.prepare("UPDATE project SET name = ?, validated = 1 WHERE folderName = ? AND validated = 0");
          update.bind(*ch.projectName, *ch.project).run();
          count += update.changes();
          break;
        }
        case TeamChange::Kind::setting: break;
      }
    }
    sent.flush();
    AppDatabase::reindex(c, touched);
    // The project names as the packet left them.
    QHash<QString, QString> names;
    for (const Added& file : added) {
      if (file.id == 0) continue;
      QString name;
      if (file.project) {
        auto it = names.constFind(*file.project);
        if (it == names.cend()) {
          Query q = c.prepare("SELECT name FROM project WHERE folderName = ?");
          q.bind(*file.project);
          it = names.insert(*file.project, q.step() ? q.text(0) : QString());
        }
        name = *it;
      }
      AppDatabase::insertFullText(c, file.id, file.path, file.camera, name, QString(), {});
    }
    return count;
  }
}

}  // namespace TeamLibrary
