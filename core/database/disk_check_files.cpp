#include "core/database/disk_check_files.h"

#include "core/database/app_database.h"
#include "core/database/verified_disks.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QSet>

namespace DiskCheckFiles {

namespace {

// What the imports recorded of one disk: per project folder name, the digest of each project-relative target that
// an import verified there, the latest import last.
using Recorded = QHash<QString, QHash<QString, QString>>;

Recorded recordedOn(DatabaseConnection& c, const QString& volumeUUID) {
  Query q = c.prepare(
      "SELECT i.project, f.relativeTarget, f.xxh64, f.verifiedOn FROM ingestFile f JOIN ingest i ON i.id = f.ingestID "
      "WHERE f.relativeTarget IS NOT NULL AND f.xxh64 IS NOT NULL AND instr(f.verifiedOn, ?) > 0 "
      "ORDER BY i.date, i.id, f.rowid");
  q.bind(volumeUUID);
  Recorded recorded;
  while (q.step())
    if (VerifiedDisks::parse(q.text(3)).contains(volumeUUID)) recorded[q.text(0)].insert(q.text(1), q.text(2));
  return recorded;
}

// Where a library path meets a recorded file: the folders down to the project's, and the target below it.
struct Place {
  QString project;
  QString prefix;  // the folders that hold the project folder, with a final "/"; empty at the root
  QString target;
};

std::optional<Place> placeOf(const QString& path, const Recorded& recorded) {
  qsizetype start = 0;
  for (qsizetype slash = path.indexOf(u'/'); slash >= 0; slash = path.indexOf(u'/', start)) {
    const QString folder = path.mid(start, slash - start);
    if (const auto it = recorded.constFind(folder); it != recorded.cend()) {
      const QString target = path.mid(slash + 1);
      if (it->contains(target)) return Place{folder, path.left(start), target};
    }
    start = slash + 1;
  }
  return std::nullopt;
}

QHash<QString, Damaged> damagedOn(DatabaseConnection& c, const QString& volumeUUID) {
  Query q = c.prepare("SELECT relativePath, xxh64, project, relativeTarget FROM damagedCopy WHERE volumeUUID = ?");
  q.bind(volumeUUID);
  QHash<QString, Damaged> damaged;
  while (q.step()) damaged.insert(q.text(0), {q.optionalText(1), q.optionalText(2), q.optionalText(3)});
  return damaged;
}

// The disk taken out of the verified lists of these project files (project + "\n" + target), in one pass over the
// rows that name it, however many files: a whole project deleted from a disk is one pass. The other disks of each
// list keep their order.
void takeOut(DatabaseConnection& c, const QString& volumeUUID, const QSet<QString>& files) {
  if (files.isEmpty()) return;
  Query q = c.prepare(
      "SELECT f.rowid, f.verifiedOn, i.project, f.relativeTarget FROM ingestFile f JOIN ingest i ON i.id = f.ingestID "
      "WHERE f.relativeTarget IS NOT NULL AND instr(f.verifiedOn, ?) > 0");
  q.bind(volumeUUID);
  QList<std::pair<qint64, QString>> changes;
  while (q.step()) {
    if (!files.contains(q.text(2) + u'\n' + q.text(3))) continue;
    QStringList disks = q.text(1).split(u',', Qt::SkipEmptyParts);
    if (disks.removeAll(volumeUUID) > 0) changes.append({q.int64(0), disks.join(u',')});
  }
  for (const auto& [rowid, list] : changes)
    c.prepare("UPDATE ingestFile SET verifiedOn = ? WHERE rowid = ?").bind(list, rowid).run();
}

// The disk's place in the verified lists of the project's file at that target: taken out, or put back on the rows
// that recorded the digest the copy was found to hold again. The other disks of each list keep their order.
void setVerified(DatabaseConnection& c, const QString& volumeUUID, const QString& project, const QString& target,
                 const std::optional<QString>& digest) {
  if (!digest) {
    takeOut(c, volumeUUID, {project + u'\n' + target});
    return;
  }
  Query q = c.prepare(
      "SELECT f.rowid, f.verifiedOn, f.xxh64 FROM ingestFile f JOIN ingest i ON i.id = f.ingestID "
      "WHERE i.project = ? AND f.relativeTarget = ?");
  q.bind(project, target);
  QList<std::pair<qint64, QString>> changes;
  while (q.step()) {
    QStringList disks = q.text(1).split(u',', Qt::SkipEmptyParts);
    if (q.optionalText(2) == digest && !disks.contains(volumeUUID)) {
      disks.append(volumeUUID);
      changes.append({q.int64(0), disks.join(u',')});
    }
  }
  for (const auto& [rowid, list] : changes)
    c.prepare("UPDATE ingestFile SET verifiedOn = ? WHERE rowid = ?").bind(list, rowid).run();
}

// A copy found bad: a `damagedCopy` row with the digest it should hold and the import's file it was, and the disk
// taken out of that file's verified lists (or the file added to `takenOut`, for the caller to take out with others).
void markBad(DatabaseConnection& c, const QString& volumeUUID, const QHash<QString, Damaged>& before,
             const Recorded& recorded, const DiskVerifier::Entry& e, bool unreadable, const QDateTime& now,
             QSet<QString>* takenOut = nullptr) {
  Damaged d = before.value(e.relativePath);
  if (!before.contains(e.relativePath)) {
    d.xxh64 = e.xxh64;
    if (const std::optional<Place> place = placeOf(e.relativePath, recorded)) {
      d.project = place->project;
      d.target = place->target;
    }
  }
  markDamagedCopy(c, volumeUUID, e.relativePath, d, unreadable, now, false);
  if (!d.project || !d.target) return;
  if (takenOut)
    takenOut->insert(*d.project + u'\n' + *d.target);
  else
    setVerified(c, volumeUUID, *d.project, *d.target, std::nullopt);
}

// A copy an import verified here that is gone is no copy: kept as one that cannot be read, so that it stops
// counting and counts again once read back sound. A file only a scan saw is not the cards' to account for.
void markGone(DatabaseConnection& c, const QString& volumeUUID, const QHash<QString, Damaged>& before,
              const Recorded& recorded, const QList<DiskVerifier::Entry>& gone, const QDateTime& now) {
  QSet<QString> takenOut;
  for (const DiskVerifier::Entry& e : gone)
    if (before.contains(e.relativePath) || placeOf(e.relativePath, recorded))
      markBad(c, volumeUUID, before, recorded, e, true, now, &takenOut);
  takeOut(c, volumeUUID, takenOut);
}

}  // namespace

DiskVerifier::Library of(const std::shared_ptr<AppDatabase>& db, const QString& volumeUUID) {
  DiskVerifier::Library library;
  library.presentFiles = [db, volumeUUID] {
    return db->queue().read([&](DatabaseConnection& c) {
      const Recorded recorded = recordedOn(c, volumeUUID);
      // Rows marked missing are read too: a file an import verified here that a scan found gone is looked for at
      // its place, so that the check names it missing (or reads it, back again), never as an extra.
      Query q = c.prepare("SELECT id, relativePath, xxh64, missing FROM file WHERE volumeUUID = ? ORDER BY id");
      q.bind(volumeUUID);
      QList<DiskVerifier::Entry> files;
      QSet<QString> seen;
      QSet<QString> listed;              // the disk's paths the index holds, missing ones included
      QSet<QString> fromImport;          // those checked against what an import recorded for this disk
      QHash<QString, QString> prefixes;  // project -> the folders that hold it on this disk
      QMap<QString, int> prefixUse;
      const QHash<QString, Damaged> damaged = damagedOn(c, volumeUUID);
      while (q.step()) {
        DiskVerifier::Entry entry{q.int64(0), q.text(1), q.optionalText(2)};
        const bool present = q.int64(3) == 0;
        listed.insert(entry.relativePath);
        // The digest the import took from the card is the reference, never what a later read of the disk stored.
        if (!recorded.isEmpty())
          if (const std::optional<Place> place = placeOf(entry.relativePath, recorded)) {
            entry.xxh64 = recorded.value(place->project).value(place->target);
            seen.insert(place->project + u'\n' + place->target);
            fromImport.insert(entry.relativePath);
            if (!prefixes.contains(place->project)) {
              prefixes.insert(place->project, place->prefix);
              ++prefixUse[place->prefix];
            }
          }
        // A copy found bad or gone is looked for again, whatever a scan saw since.
        if (present || fromImport.contains(entry.relativePath) || damaged.contains(entry.relativePath))
          files.append(entry);
      }
      // Files an import copied that the library does not index (sidecars, thumbnails): read at the place their
      // project has on this disk, or, for a project the index never saw here, where most projects of the disk are.
      QString usual;
      int most = 0;
      for (auto it = prefixUse.cbegin(); it != prefixUse.cend(); ++it)
        if (it.value() > most) {
          usual = it.key();
          most = it.value();
        }
      QStringList projects = recorded.keys();
      projects.sort();
      for (const QString& project : projects) {
        const QHash<QString, QString>& targets = recorded[project];
        QStringList names = targets.keys();
        names.sort();
        const QString prefix = prefixes.value(project, usual);
        for (const QString& target : names)
          if (!seen.contains(project + u'\n' + target)) {
            files.append({std::nullopt, prefix + project + u'/' + target, targets.value(target)});
            listed.insert(files.last().relativePath);
            fromImport.insert(files.last().relativePath);
          }
      }
      // A copy found bad is checked against what it should hold, which its import no longer says for this disk
      // (unless a later import verified it there again).
      if (!damaged.isEmpty()) {
        for (DiskVerifier::Entry& e : files)
          if (const auto it = damaged.constFind(e.relativePath);
              it != damaged.cend() && it->xxh64 && !fromImport.contains(e.relativePath))
            e.xxh64 = it->xxh64;
        QStringList others;
        for (auto it = damaged.cbegin(); it != damaged.cend(); ++it)
          if (!listed.contains(it.key())) others.append(it.key());
        others.sort();
        for (const QString& path : others) files.append({std::nullopt, path, damaged.value(path).xxh64});
      }
      return files;
    });
  };
  library.storeHash = [db](qint64 id, const QString& hash) {
    db->queue().write(
        [&](DatabaseConnection& c) { c.prepare("UPDATE file SET xxh64 = ? WHERE id = ?").bind(hash, id).run(); });
  };
  library.remember = [db, volumeUUID](const DiskVerifier::Findings& found) {
    db->queue().write([&](DatabaseConnection& c) {
      const QHash<QString, Damaged> before = damagedOn(c, volumeUUID);
      const Recorded recorded = recordedOn(c, volumeUUID);
      const QDateTime now = QDateTime::currentDateTimeUtc();
      const auto bad = [&](const DiskVerifier::Entry& e, bool unreadable) {
        markBad(c, volumeUUID, before, recorded, e, unreadable, now);
      };
      for (const DiskVerifier::Entry& e : found.damaged) bad(e, false);
      for (const DiskVerifier::Entry& e : found.unreadable) bad(e, true);
      markGone(c, volumeUUID, before, recorded, found.missing, now);
      for (const DiskVerifier::Entry& e : found.sound) {
        const auto it = before.constFind(e.relativePath);
        if (it == before.cend()) continue;
        c.prepare("DELETE FROM damagedCopy WHERE volumeUUID = ? AND relativePath = ?")
            .bind(volumeUUID, e.relativePath)
            .run();
        if (it->project && it->target && e.xxh64) setVerified(c, volumeUUID, *it->project, *it->target, e.xxh64);
      }
    });
  };
  library.copiesElsewhere = [db, volumeUUID](const QList<DiskVerifier::Entry>& bad) {
    return db->queue().read([&](DatabaseConnection& c) {
      QSet<QString> disks;
      // Another disk whose indexed file has the digest this file should have, unless a check found that one bad.
      QSet<QString> digests;
      for (const DiskVerifier::Entry& e : bad)
        if (e.xxh64) digests.insert(*e.xxh64);
      if (!digests.isEmpty()) {
        Query q = c.prepare(
            "SELECT volumeUUID, xxh64 FROM file WHERE missing = 0 AND volumeUUID != ? AND xxh64 IS NOT NULL "
            "AND NOT EXISTS (SELECT 1 FROM damagedCopy d WHERE d.volumeUUID = file.volumeUUID "
            "AND d.relativePath = file.relativePath)");
        q.bind(volumeUUID);
        while (q.step())
          if (digests.contains(q.text(1))) disks.insert(q.text(0));
      }
      // Another disk on which an import verified the same project file.
      const Recorded recorded = recordedOn(c, volumeUUID);
      QSet<QString> places;
      const QHash<QString, Damaged> damaged = damagedOn(c, volumeUUID);  // found bad before: no longer recorded here
      for (const DiskVerifier::Entry& e : bad)
        if (const std::optional<Place> place = placeOf(e.relativePath, recorded))
          places.insert(place->project + u'\n' + place->target);
        else if (const Damaged d = damaged.value(e.relativePath); d.project && d.target)
          places.insert(*d.project + u'\n' + *d.target);
      if (!places.isEmpty()) {
        Query q = c.prepare(
            "SELECT i.project, f.relativeTarget, f.verifiedOn FROM ingestFile f JOIN ingest i ON i.id = f.ingestID "
            "WHERE f.relativeTarget IS NOT NULL");
        while (q.step())
          if (places.contains(q.text(0) + u'\n' + q.text(1))) disks.unite(VerifiedDisks::parse(q.text(2)));
      }
      disks.remove(volumeUUID);
      QStringList names;
      Query q = c.prepare("SELECT uuid, name, label FROM volume");
      while (q.step())
        if (disks.contains(q.text(0))) {
          const std::optional<QString> label = q.optionalText(2);
          names.append(label && !label->isEmpty() ? *label : q.text(1));
          disks.remove(q.text(0));
        }
      // A disk the library has no row for is still a copy, by its identity.
      for (const QString& uuid : disks) names.append(uuid);
      names.sort(Qt::CaseInsensitive);
      names.removeDuplicates();
      return names;
    });
  };
  return library;
}

void markGone(DatabaseConnection& c, const QString& volumeUUID, const QStringList& relativePaths) {
  if (relativePaths.isEmpty()) return;
  const Recorded recorded = recordedOn(c, volumeUUID);
  QList<DiskVerifier::Entry> gone;
  // Kept against the digest the import took from the card, as a check would read it.
  for (const QString& path : relativePaths) {
    const std::optional<Place> place = placeOf(path, recorded);
    gone.append({std::nullopt, path,
                 place ? std::optional<QString>(recorded.value(place->project).value(place->target)) : std::nullopt});
  }
  markGone(c, volumeUUID, damagedOn(c, volumeUUID), recorded, gone, QDateTime::currentDateTimeUtc());
}

int markDamaged(DatabaseConnection& c, const QString& volumeUUID, const QStringList& relativePaths) {
  if (relativePaths.isEmpty()) return 0;
  const Recorded recorded = recordedOn(c, volumeUUID);
  const QHash<QString, Damaged> before = damagedOn(c, volumeUUID);
  const QDateTime now = QDateTime::currentDateTimeUtc();
  int counted = 0;
  for (const QString& path : relativePaths) {
    const std::optional<Place> place = placeOf(path, recorded);
    if (!place) continue;  // not a copy its card counts here (or no longer): nothing to take back
    const std::optional<QString> digest = recorded.value(place->project).value(place->target);
    markBad(c, volumeUUID, before, recorded, {std::nullopt, path, digest}, false, now);
    ++counted;
  }
  return counted;
}

void markDamagedCopy(DatabaseConnection& c, const QString& volumeUUID, const QString& relativePath, const Damaged& d,
                     bool unreadable, const QDateTime& now, bool anew) {
  c.prepare(
       anew ? "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since, project, relativeTarget) "
              "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (volumeUUID, relativePath) DO UPDATE SET "
              "xxh64 = excluded.xxh64, unreadable = excluded.unreadable, since = excluded.since, "
              "project = excluded.project, relativeTarget = excluded.relativeTarget"
            : "INSERT INTO damagedCopy (volumeUUID, relativePath, xxh64, unreadable, since, project, relativeTarget) "
              "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (volumeUUID, relativePath) DO UPDATE SET "
              "unreadable = excluded.unreadable")
      .bind(volumeUUID, relativePath, d.xxh64, unreadable, now, d.project, d.target)
      .run();
}

int markCopiesOfDamaged(DatabaseConnection& c, const QString& fromVolume, const QString& toVolume,
                        const QList<std::pair<QString, QString>>& copies, const QDateTime& now) {
  const QHash<QString, Damaged> damaged = damagedOn(c, fromVolume);
  int marked = 0;
  for (const auto& [from, to] : copies)
    if (const auto it = damaged.constFind(from); it != damaged.cend()) {
      markDamagedCopy(c, toVolume, to, *it, false, now, true);
      ++marked;
    }
  return marked;
}

QSet<qint64> damagedFiles(const AppDatabase& db, const QList<qint64>& fileIDs) {
  if (fileIDs.isEmpty()) return {};
  return db.queue().read([&](DatabaseConnection& c) {
    QSet<qint64> damaged;
    // Most libraries have no damaged copy: a search's rows are then not looked up one by one.
    if (!c.prepare("SELECT 1 FROM damagedCopy LIMIT 1").step()) return damaged;
    for (const qint64 id : fileIDs) {
      Query q = c.prepare(
          "SELECT 1 FROM damagedCopy d JOIN file f ON f.volumeUUID = d.volumeUUID AND f.relativePath = d.relativePath "
          "WHERE f.id = ?");
      q.bind(id);
      if (q.step()) damaged.insert(id);
    }
    return damaged;
  });
}

}  // namespace DiskCheckFiles
