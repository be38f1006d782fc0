// TeamLibrary: what this computer must push to the team, and the stamps that spare reading an unchanged area again.
#include "core/team/team_library.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/team/team_library_query.h"

#include <QTimeZone>

#include <algorithm>

namespace TeamLibrary {

namespace {

using detail::dateOf;

// One rendering of a column value that tells NULL apart from every value.
QString rendered(const Query& q, int column) {
  // A value is prefixed with "=", so an empty text gives "=" and a text that happens to be the
  // NULL sign gives "=∅"; neither equals the bare sign.
  if (q.isNull(column)) return QStringLiteral("\u2205");
  return QStringLiteral("=") + q.text(column);
}

// Joins the first n columns of the current row, so n must match the query's column count. Without
// a row each place holds "-", which no rendered column can produce.
QString stampString(Query& q, bool found, int n) {
  QStringList parts;
  for (int i = 0; i < n; ++i) parts << (found ? rendered(q, i) : QStringLiteral("-"));
  return parts.join(QLatin1Char('|'));
}

// Sums up a disk's file rows, keyword links and teamSent rows as counts and totals, so that
// pendingChanges can tell whether to read the disk's files without going through them one by one.
// teamSent is part of it because a change there alters what is still to push, even when the files
// stay the same.
QString volumeStamp(DatabaseConnection& c, const QString& uuid) {
  Query q = c.prepare(
      "SELECT COUNT(*), TOTAL(size), TOTAL(missing), TOTAL(duration), COUNT(camera), COUNT(xxh64),"
      " COUNT(captureDate), MAX(modified), TOTAL(LENGTH(relativePath)), TOTAL(projectID), COUNT(codec), TOTAL(width),"
      " (SELECT COUNT(*) || '/' || TOTAL(fk.keywordID) FROM fileKeyword fk JOIN file f2 ON f2.id = fk.fileID"
      "  WHERE f2.volumeUUID = ?1),"
      " (SELECT COUNT(*) || '/' || COUNT(goneSince) || '/' || COUNT(meta) FROM teamSent WHERE volumeUUID = ?1)"
      " FROM file WHERE volumeUUID = ?1");
  // The query names ?1 in three places, so this single bind serves the outer query and both
  // subqueries.
  q.bind(uuid);
  const bool found = q.step();
  // Twelve aggregates and two subqueries: a column added to the query needs this count raised, or
  // it never reaches the stamp.
  return stampString(q, found, 14);
}

// Covers the keyword links of the whole library, not of one disk, since pendingKeywords looks at
// files across all the disks this computer does not report.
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

// No value means the area was never stamped, which the caller must tell apart from a stamp that is
// an empty text, as an area with nothing in it has.
std::optional<QString> savedStamp(DatabaseConnection& c, const QString& key) {
  Query q = c.prepare("SELECT stamp FROM teamStamp WHERE \"key\" = ?");
  q.bind(key);
  if (!q.step()) return std::nullopt;
  return q.text(0);
}

// Undoes the line feed joining of the queries: "beach\nsun" gives two words, and a file without
// keywords gives an empty list.
QStringList splitWords(const std::optional<QString>& joined) {
  if (!joined) return {};
  QStringList words = joined->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return words;
}

// The columns the pending file queries read, in this order; the keywords' column comes last, in the queries that
// read it.
#define TEAM_FILE_FIELDS                                                                                   \
  "f.id, f.volumeUUID, f.relativePath, p.folderName, f.kind, f.size, f.modified, f.captureDate, f.camera," \
  " f.duration, f.width, f.height, f.fps, f.codec, f.xxh64, f.missing, s.meta, s.words, s.goneSince,"      \
  " s.relativePath"
// Both joins are LEFT so that a file without a project, or one with no teamSent row, still comes
// out, with NULL in those columns.
#define TEAM_FILE_FROM                                     \
  " FROM file f LEFT JOIN project p ON p.id = f.projectID" \
  " LEFT JOIN teamSent s ON s.volumeUUID = f.volumeUUID AND s.relativePath = f.relativePath"
// Brings its own FROM clause, so a query adds only its WHERE. The keywords land in column 20,
// after the twenty fields 0 to 19. The inner SELECT sorts them before they are joined, because
// their order counts in the words digest.
#define TEAM_FILE_COLUMNS                                                           \
  TEAM_FILE_FIELDS                                                                  \
  ","                                                                               \
  " (SELECT GROUP_CONCAT(t, char(10)) FROM (SELECT k.text AS t FROM fileKeyword fk" \
  " JOIN keyword k ON k.id = fk.keywordID WHERE fk.fileID = f.id ORDER BY k.text))" TEAM_FILE_FROM

// `words`: the file's keyword texts joined by line feeds, in their order, none without keywords.
TeamChange fileChangeOf(const Query& q, const std::optional<QString>& words) {
  // Columns are read by position and must follow TEAM_FILE_FIELDS. Columns 15 to 19, the missing
  // flag and the teamSent values, are left for the callers to judge.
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
  // Set even when the file has no keywords: callers dereference it without a check, and
  // applyFileWith takes an empty list as "remove them all" but an unset one as "leave them alone".
  c.keywords = splitWords(words);
  return c;
}

// Carries only the file's place and its words. applyIn takes such a change from any computer,
// while a whole file change counts only when its sender holds the disk.
TeamChange keywordsChange(const TeamChange& file) {
  TeamChange k = TeamChange::of(TeamChange::Kind::keywords);
  k.volume = file.volume;
  k.path = file.path;
  k.keywords = file.keywords;
  return k;
}

// Compares the disk's files with what teamSent records and appends the difference: a whole file
// when it is new, back or altered, its keywords alone when only they differ, or a gone change.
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
        // The first lookup creates an empty text, so the line feed goes in only from the second
        // keyword on.
        QString& joined = words[k.int64(0)];
        if (!joined.isEmpty()) joined += QLatin1Char('\n');
        joined += k.text(1);
      }
    }
    Query q = c.prepare("SELECT " TEAM_FILE_FIELDS TEAM_FILE_FROM " WHERE f.volumeUUID = ? ORDER BY f.id");
    q.bind(uuid);
    while (q.step()) {
      // relativePath from teamSent is NULL only when the join found no row, so it tells whether
      // the file was recorded as sent; goneSince then tells whether it was recorded as gone.
      const bool known = !q.isNull(19);
      const bool gone = known && !q.isNull(18);
      // A missing file is announced as gone once: not if teamSent has no row for it, nor if that
      // row already has its goneSince. Its other columns are not compared.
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
      // A NULL meta differs from any digest, so such a file goes whole. A file that was gone and
      // is back goes whole too, even if its digest is the same.
      if (!known || gone || q.optionalText(16) != TeamLibrary::digest(file)) {
        out << std::move(file);
      } else if (q.optionalText(17) != TeamLibrary::wordsDigest(*file.keywords)) {
        // Reached only when the whole file is not sent, since that change already carries the
        // keywords.
        out << keywordsChange(file);
      }
    }
  }
  // The loop above walks the file table and cannot see a file whose row was deleted; this finds
  // those from the teamSent side. Rows with goneSince set are left out, so a loss is not announced
  // again.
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
  // Three disks give "?,?,?", filled below with positions counted from 1.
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
    // A fixed date keeps an unchanged project's change identical from one push to the next;
    // pendingChanges compares digests of these changes with the saved stamp. The query's ORDER BY
    // serves the same end.
    p.date = QDateTime::fromSecsSinceEpoch(0, QTimeZone::utc());
    out << p;
  }
  return out;
}

QList<TeamChange> pendingKeywords(DatabaseConnection& c, const QSet<QString>& owned) {
  QList<TeamChange> out;
  // Only present files with a teamSent row are looked at: without one there is no words digest to
  // compare with.
  Query q = c.prepare("SELECT " TEAM_FILE_COLUMNS " WHERE f.missing = 0 AND s.relativePath IS NOT NULL");
  while (q.step()) {
    // pendingFiles deals with the keywords of the disks reported here.
    if (owned.contains(q.text(1))) continue;
    const TeamChange file = fileChangeOf(q, q.optionalText(20));
    if (q.optionalText(17) != TeamLibrary::wordsDigest(*file.keywords)) out << keywordsChange(file);
  }
  return out;
}

// This computer's identity, when the team's record of it differs from the person and the name now.
std::optional<TeamChange> computerChange(DatabaseConnection& c, const QString& me, const QString& person,
                                         const QString& computerName, const QDateTime& now) {
  Query q = c.prepare("SELECT person, name FROM teamComputer WHERE id = ?");
  q.bind(me);
  // A NULL person or name in the record counts as different, and so does having no record at all.
  if (q.step() && q.optionalText(0) == person && q.optionalText(1) == computerName) return std::nullopt;
  TeamChange ch = TeamChange::of(TeamChange::Kind::computer);
  ch.date = now;
  ch.person = person;
  ch.computerName = computerName;
  return ch;
}

// A scanned disk this computer may report: its own, one nobody holds, or one it scanned after its holder did.
struct ReportedDisk {
  // computerID, sent, role and free come from teamVolume and stay unset for a disk nobody holds.
  QString uuid, name;
  std::optional<QString> label;
  std::optional<qint64> capacity;
  std::optional<QDateTime> lastScan;
  std::optional<QString> computerID, sent, role;
  std::optional<qint64> free;
};

// Neither a disk still to be plugged in nor one an event uses (the event shares those itself).
QList<ReportedDisk> reportedDisks(DatabaseConnection& c, const QString& me,
                                  const std::optional<QSet<QString>>& sharedDisks) {
  QList<ReportedDisk> disks;
  // An event keeps its disks out while it is open, or if it closed at or after the last scan:
  // closed at 10:00, a disk scanned at 9:00 is left out, and one scanned at 11:00 is reported. The
  // 11 characters compared are the length of "a-brancher-", the prefix applyVolume refuses as
  // well.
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
    ReportedDisk d;
    d.uuid = q.text(0);
    // An unset sharedDisks sets no limit, while an empty set lets no disk through.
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
  return disks;
}

// The disk's report: the free space and the role seen live when it is mounted here, else what this computer sent
// last of its own disk.
TeamChange volumeChange(const ReportedDisk& d, bool own, const QMap<QString, TeamLocalDisk>& mounted,
                        const QDateTime& now) {
  TeamChange v = TeamChange::of(TeamChange::Kind::volume);
  v.date = now;
  v.volume = d.uuid;
  v.volumeName = d.name;
  v.label = d.label;
  v.capacity = d.capacity;
  // The receiver's onOurClock takes this scan date as the report's stamp and uses the change's own
  // date to measure how far the two clocks differ.
  v.modified = d.lastScan;
  const auto here = mounted.constFind(d.uuid);
  // Free space and role fall back separately. For a disk held by another computer the stored
  // values are that holder's, so they are left unset rather than repeated as ours.
  if (here != mounted.cend() && here->free)
    v.free = here->free;
  else if (own)
    v.free = d.free;
  if (here != mounted.cend() && here->role)
    v.role = here->role;
  else if (own && d.role)
    v.role = teamDiskRoleFromString(*d.role);
  return v;
}

}  // namespace

// Gathers everything to push in one database read and writes nothing: the new stamps are returned
// beside the changes. With skipUnchanged false every reported disk and the keywords are compared
// in full, but projects and settings are still held against their saved stamps.
TeamPending pendingChanges(AppDatabase& db, const QString& me, const QString& person, const QString& computerName,
                           const QMap<QString, TeamLocalDisk>& mounted, bool skipUnchanged,
                           const QList<TeamChange>& settings, const std::optional<QSet<QString>>& sharedDisks) {
  return db.queue().read([&](DatabaseConnection& c) {
    TeamPending out;
    const QMap<QString, QString> saved = skipUnchanged ? savedStamps(c) : QMap<QString, QString>();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (std::optional<TeamChange> computer = computerChange(c, me, person, computerName, now))
      out.changes << std::move(*computer);

    // Each disk's report, then its files when its stamp moved since the last push.
    QStringList owned;
    for (const ReportedDisk& d : reportedDisks(c, me, sharedDisks)) {
      const bool own = d.computerID == me;
      const TeamChange v = volumeChange(d, own, mounted, now);
      // A disk being taken over is reported whatever was sent before; our own only when its digest
      // differs from the last one sent.
      if (!(own && d.sent == digest(v))) out.changes << v;
      const QString stamp = volumeStamp(c, d.uuid);
      out.stamps.insert(d.uuid, stamp);
      if (saved.value(d.uuid) != stamp || !saved.contains(d.uuid)) pendingFiles(c, d.uuid, out.changes);
      // Disks just claimed count as owned too, so this list must be complete before the projects
      // and the other computers' keywords are worked out from it.
      owned << d.uuid;
    }

    // The projects and settings areas go whole when their text differs from the one stamped.
    const auto previous = [&](const QString& key) -> std::optional<QString> {
      if (!skipUnchanged) return savedStamp(c, key);
      const auto it = saved.constFind(key);
      return it == saved.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    // The stamp is returned even when nothing is sent. An area with no earlier stamp counts as
    // changed.
    const auto area = [&](const char* key, const QString& text, const QList<TeamChange>& changes) {
      out.stamps.insert(QLatin1String(key), text);
      const std::optional<QString> before = previous(QLatin1String(key));
      if (!(before && *before == text)) out.changes << changes;
    };
    const QList<TeamChange> projects = pendingProjects(c, owned);
    QStringList projectDigests;
    for (const TeamChange& p : projects) projectDigests << digest(p);
    area(projectsStamp, projectDigests.join(QLatin1Char('|')), projects);

    QStringList settingTexts;
    for (const TeamChange& s : settings)
      settingTexts << s.settingKey.value_or(QString()) + QLatin1Char('=') + s.settingValue.value_or(QString());
    // Sorted so that the order the settings arrive in does not matter: "b=2" and "a=1" give
    // "a=1|b=2" either way.
    std::sort(settingTexts.begin(), settingTexts.end());
    area(settingsStamp, settingTexts.join(QLatin1Char('|')), settings);

    // The keywords of other computers' files, read only when the keywords' stamp moved.
    const QString keywordsNow = keywordsStampOf(c);
    out.stamps.insert(QLatin1String(keywordsStamp), keywordsNow);
    const auto kw = saved.constFind(QLatin1String(keywordsStamp));
    if (kw == saved.cend() || *kw != keywordsNow)
      out.changes << pendingKeywords(c, QSet<QString>(owned.begin(), owned.end()));
    return out;
  });
}

// The full comparison, with no settings passed and the new stamps dropped.
QList<TeamChange> pending(AppDatabase& db, const QString& me, const QString& person, const QString& computerName,
                          const QMap<QString, TeamLocalDisk>& mounted,
                          const std::optional<QSet<QString>>& sharedDisks) {
  return pendingChanges(db, me, person, computerName, mounted, false, {}, sharedDisks).changes;
}

}  // namespace TeamLibrary
