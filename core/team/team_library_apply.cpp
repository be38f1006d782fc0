// TeamLibrary: another computer's changes written into this library.
#include "core/team/team_library.h"

#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/ingest/media_kind.h"
#include "core/team/team_library_query.h"
#include "platform/file_io.h"

#include <QSet>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace TeamLibrary {

namespace {

using detail::dateOf;

// The longest remote texts the library takes: a change beyond them is skipped, never stored cut.
constexpr int longestPath = 4096;
constexpr int longestName = 1024;
constexpr int longestKeyword = 256;
constexpr int mostKeywords = 1000;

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

// How far before `madeAfter` a packet's date may still be on a right clock: a sender dates its changes when it
// counts them, and its push may take minutes.
constexpr qint64 pushSlackMs = 15 * 60 * 1000;

// A disk report's date, put on this computer's clock.
QDateTime onOurClock(const TeamChange& change, const QDateTime& now, const std::optional<QDateTime>& madeAfter) {
  QDateTime stamp = change.modified.value_or(change.date);
  // No packet is read before it was made: a date past our clock is the sender's clock running ahead, by at least
  // that much. Left as written, a report from a clock hours or years ahead would hold the disk against every later
  // report, and a scan dated ahead of ours (a clock set back since) likewise.
  if (const qint64 ahead = now.msecsTo(change.date); ahead > 0) {
    stamp = stamp.addMSecs(-ahead);
  } else if (madeAfter) {
    // Nor made before a read that did not find it: a date further back is the sender's clock running behind, and
    // its disk reports would lose to every older one.
    if (const qint64 behind = change.date.msecsTo(madeAfter->addMSecs(-pushSlackMs)); behind > 0)
      stamp = stamp.addMSecs(behind);
  }
  return std::min(stamp, now);
}

}  // namespace

std::optional<qint64> fileID(DatabaseConnection& c, const TeamChange& change) {
  return fileIDAt(c, change.volume, change.path);
}

bool applyVolume(DatabaseConnection& c, const TeamChange& change, const QString& from,
                 const std::optional<QDateTime>& madeAfter) {
  if (!change.volume || change.volume->startsWith(QLatin1String("a-brancher-"))) return false;
  const QString uuid = *change.volume;
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const QDateTime stamp = onOurClock(change, now, madeAfter);
  std::optional<QString> holder;
  {
    Query q = c.prepare("SELECT seenAt, computerID FROM teamVolume WHERE uuid = ?");
    q.bind(uuid);
    if (q.step()) {
      // One stored ahead of our clock before its dates were put on it holds no longer than until now.
      const std::optional<QDateTime> seen = dateOf(q, 0);
      if (seen && std::min(*seen, now) > stamp) return false;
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
  if (existing && existing->lastScan && std::min(*existing->lastScan, now) > stamp && holder != from) return false;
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
          const std::optional<QString>& thumbnails, const std::optional<QDateTime>& madeAfter) {
  if (from == me) return 0;
  std::optional<ThumbnailWrites> pictures;
  if (thumbnails) pictures.emplace(*thumbnails);
  const int count = db.queue().write([&](DatabaseConnection& c) {
    const int n = applyIn(c, changes, from, me, pictures ? &*pictures : nullptr, madeAfter);
    // The rows never commit before their pictures' bytes are on the disk.
    if (pictures) pictures->flush(c);
    return n;
  });
  // A picture that cannot be put in place is only missing: the packet's rows are committed already.
  if (pictures) pictures->commit(&db);
  return count;
}

namespace {

// The full-text rows of what a packet changed. The files it added, with neither keywords nor anything else of theirs
// touched after, get rows made of what their change brought, as an import writes its new files', without reading
// them back; every other file it touched is indexed again from the library.
class PacketIndex {
 public:
  explicit PacketIndex(DatabaseConnection& c) : c_(c) {}

  // A file the change wrote: `inserted` when the change added it.
  void filed(qint64 id, bool inserted, const TeamChange& change) {
    if (inserted && id > indexedUpTo() && (!change.keywords || change.keywords->isEmpty())) {
      addedAt_.insert(id, added_.size());
      added_.append({id, *change.path, change.camera.value_or(QString()), change.project});
    } else {
      touch(id);
    }
  }
  void touch(qint64 id) {
    if (const auto it = addedAt_.constFind(id); it != addedAt_.cend()) {
      added_[*it].id = 0;
      addedAt_.erase(it);
    }
    touched_ << id;
  }
  // Once the packet's rows are written.
  void write() {
    AppDatabase::reindex(c_, touched_);
    // The project names as the packet left them.
    QHash<QString, QString> names;
    for (const Added& file : added_) {
      if (file.id == 0) continue;
      QString name;
      if (file.project) {
        auto it = names.constFind(*file.project);
        if (it == names.cend()) {
          Query q = c_.prepare("SELECT name FROM project WHERE folderName = ?");
          q.bind(*file.project);
          it = names.insert(*file.project, q.step() ? q.text(0) : QString());
        }
        name = *it;
      }
      AppDatabase::insertFullText(c_, file.id, file.path, file.camera, name, QString(), {});
    }
  }

 private:
  struct Added {
    qint64 id;  // 0: touched since
    QString path;
    QString camera;
    std::optional<QString> project;
  };
  // Above it, no file has a full-text row or a description yet; read at the first file added.
  qint64 indexedUpTo() {
    if (!indexedUpTo_) {
      Query q = c_.prepare(
          "SELECT max(coalesce((SELECT rowid FROM fileFTS ORDER BY rowid DESC LIMIT 1), 0),"
          " coalesce((SELECT max(fileID) FROM aiInfo), 0))");
      indexedUpTo_ = q.step() ? q.int64(0) : std::numeric_limits<qint64>::max();
    }
    return *indexedUpTo_;
  }

  DatabaseConnection& c_;
  QList<qint64> touched_;
  QList<Added> added_;
  QHash<qint64, qsizetype> addedAt_;
  std::optional<qint64> indexedUpTo_;
};

void applyComputer(DatabaseConnection& c, const TeamChange& change, const QString& from) {
  c.prepare(
       "INSERT INTO teamComputer(id, person, name, seenAt) VALUES (?, ?, ?, ?) ON CONFLICT(id) DO UPDATE"
       " SET person = excluded.person, name = excluded.name, seenAt = excluded.seenAt")
      .bind(from, change.person, change.computerName, change.date)
      .run();
}

// A project's name, given once: only a project not yet named takes it. Returns how many took it.
int applyProject(DatabaseConnection& c, const TeamChange& change) {
  if (!change.project || !change.projectName || change.projectName->isEmpty()) return 0;
  AppDatabase::projectID(c, *change.project);
  Query update = c.prepare("UPDATE project SET name = ?, validated = 1 WHERE folderName = ? AND validated = 0");
  update.bind(*change.projectName, *change.project).run();
  return update.changes();
}

}  // namespace

int applyIn(DatabaseConnection& c, const QList<TeamChange>& changes, const QString& from, const QString& me,
            ThumbnailWrites* thumbnails, const std::optional<QDateTime>& madeAfter) {
  if (from == me) return 0;
  int count = 0;
  ApplyCaches caches;
  SentRows sent(c);
  PacketIndex index(c);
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
        applyComputer(c, ch, from);
        ++count;
        break;
      case TeamChange::Kind::volume:
        if (applyVolume(c, ch, from, madeAfter)) ++count;
        if (ch.volume) holders.remove(*ch.volume);
        break;
      case TeamChange::Kind::file:
      case TeamChange::Kind::gone: {
        if (!ch.volume || heldBy(*ch.volume) != from || from.isEmpty()) break;
        if (ch.kind == TeamChange::Kind::file) {
          bool inserted = false;
          if (const std::optional<qint64> id = applyFileWith(c, ch, caches, &inserted)) index.filed(*id, inserted, ch);
        } else if (const std::optional<qint64> id = fileID(c, ch)) {
          c.prepare("UPDATE file SET missing = 1 WHERE id = ?").bind(*id).run();
          index.touch(*id);
        }
        sent.add(ch);
        ++count;
        break;
      }
      case TeamChange::Kind::keywords:
        if (const std::optional<qint64> id = fileID(c, ch); id && ch.keywords) {
          setKeywords(c, *id, *ch.keywords);
          index.touch(*id);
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
      case TeamChange::Kind::project: count += applyProject(c, ch); break;
      case TeamChange::Kind::setting: break;
    }
  }
  sent.flush();
  index.write();
  return count;
}

}  // namespace TeamLibrary
