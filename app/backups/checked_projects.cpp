/*
 * Copies the checked projects one after another to a backup disk and gathers in an Outcome what
 * was copied, held back, failed or stopped. For each project run() asks for the card digests and
 * the known damaged files, settles which files must not replace their copy, syncs the others, then
 * reads the new copies back against the digests. folderFromLibrary() finds a project's folder from
 * the database and the places given to it; damagedBelow() and markDamagedCopies() read and write
 * damage marks, both locating folders through diskOf(). The message functions only build sentences
 * from such results.
 */
#include "app/backups/checked_projects.h"

#include "app/backups/error_text.h"
#include "common/sentence.h"
#include "common/shown_name.h"

#include "core/copy/cancellation_error.h"
#include "core/copy/card_hash_check.h"
#include "core/database/app_database.h"
#include "core/database/disk_check_files.h"
#include "core/events/mirror_sync.h"
#include "core/events/path_check.h"

#include <QDateTime>
#include <QFileInfo>

namespace CheckedProjects {

// An error in one project is recorded and the next one starts; a stop or a cancellation ends the
// loop and returns what is gathered so far. The projects after it have no entry in the Outcome, so
// they are not reported as failures.
Outcome run(const QList<Entry>& entries, const Destination& dest, const QString& diskName, CopyCoordinator& copies,
            const std::function<void(const QString& line)>& progress, const std::function<void(const QString&)>& log,
            const CardHashes& cardHashes, const std::stop_token& stop, const KnownDamaged& knownDamaged) {
  Outcome out;
  const int n = int(entries.size());
  for (int i = 0; i < n; ++i) {
    if (stop.stop_requested()) break;
    const Entry& e = entries[i];
    if (progress) progress(progressLine(e.project, i + 1, n, diskName));
    const QString copy = dest.rootPath + QLatin1Char('/') + e.project;
    // Called after a finished sync and after a failed one, so the status reflects what is on the
    // disks then. When none can be told, the project has no entry.
    auto noteStatus = [&] {
      if (const std::optional<ProjectSync::Status> s = ProjectSync::status(e.source, copy))
        out.statuses.insert(e.project, *s);
    };
    try {
      // The key and the target both carry the project's name, so each project is a job of its own
      // for the coordinator.
      const std::optional<ProjectSync::Result> result = copies.run(
          QStringLiteral("projet-coche-") + e.project, CopyCoordinator::Kind::sync,
          QStringLiteral("Sauvegarde de ") + e.project, {CopyCoordinator::Target{dest.volumeUUID, e.project}},
          [&] {
            // Both lookups are optional and may fail without stopping the backup: an empty result
            // merely means that there is less to compare with.
            QHash<QString, QString> known;
            if (cardHashes) try {
                known = cardHashes(e.project);
              } catch (const std::exception&) {
                // no digest known: the copies stand as verified against the work disk
              }
            QSet<QString> damaged;
            if (knownDamaged) try {
                damaged = knownDamaged(e);
              } catch (const std::exception&) {
                // nothing known damaged: the card's digests still guard the copies that have one
              }
            // The name becomes a folder under the destination's root, so it is checked before the
            // copy folder is compared or written.
            PathCheck::requireSafeFolder(e.project);
            // Noted before the sync starts: if the sync then throws, the held files are still in
            // the Outcome.
            const QStringList held = ProjectSync::keptFromReplacing(e.source, copy, known, damaged, stop);
            if (!held.isEmpty()) out.heldBack.insert(e.project, held);
            ProjectSync::Result synced =
                ProjectSync::run(e.source, dest, e.project, ProjectSync::leaving(held, e.source, copy), {}, stop);
            // A copy identical to the work disk is no backup of a card the work disk no longer matches; one read
            // back as its card gave it is a sound copy of the card.
            QSet<QString> asCard;
            // Reads back just the files copied in this run. A path for which the check gives no
            // answer goes in neither list. Paths found sound are kept in asCard, so that
            // damagedCopied() does not read them a second time.
            try {
              for (const QString& path : synced.copiedPaths)
                if (const std::optional<bool> card = CardHashCheck::readsAsItsCard(known, copy, path, stop)) {
                  (*card ? out.asOnTheCard[e.project] : out.notAsOnTheCard[e.project]).append(path);
                  if (*card) asCard.insert(path);
                }
            } catch (const CancellationError&) {
              // the copies stand as made; what was not read again proves nothing
            }
            // Runs even after a cancelled read-back: damaged files not yet proven sound are then
            // listed as bad.
            if (const QStringList bad = damagedCopied(synced.copiedPaths, damaged, known, copy, asCard, stop);
                !bad.isEmpty())
              out.damagedCopied.insert(e.project, bad);
            return synced;
          },
          stop);
      if (!result) continue;  // the same project waits already: no status either
      out.copied += result->copied;
      // A failed file is noted as "project/path", a whole stopped project by its name alone.
      // failureMessage() separates the two by looking the entry up in stopped.
      for (const QString& path : result->failed) {
        const QString entry = e.project + QLatin1Char('/') + path;
        out.failures.append(entry);
        if (const auto why = result->why.constFind(path); why != result->why.cend()) out.why.insert(entry, *why);
      }
      noteStatus();
    } catch (const CancellationError&) {
      // Cancelled, not failed: neither a failure nor a status is noted for this project.
      break;
    } catch (const std::exception& error) {
      out.failures.append(e.project);
      // The user's text comes from ErrorText, while the log gets the exception's own words.
      out.stopped.insert(e.project, ErrorText::of(error));
      if (log)
        log(QStringLiteral("Sauvegarde des projets cochés, ") + e.project + QStringLiteral(" : ") +
            QString::fromUtf8(error.what()));
      noteStatus();
    }
  }
  return out;
}

// A volume listed twice keeps its first root, and one without a root path has no place to look in.
// The order is kept, which sets the order of search in folderFromLibrary().
QList<Place> places(const QList<VolumeIdentity>& plugged, const QSet<QString>& leftOut) {
  QList<Place> out;
  QSet<QString> seen;
  for (const VolumeIdentity& v : plugged) {
    if (!v.rootPath || leftOut.contains(v.uuid) || seen.contains(v.uuid)) continue;
    seen.insert(v.uuid);
    out.append({v.uuid, *v.rootPath});
  }
  return out;
}

// Gives the path down to the first folder named like the project: "Clients/P-A/rush/a.mov" with
// "P-A" gives "Clients/P-A". A file that bears the project's name is no match, and an empty, "."
// or ".." part met before the folder gives nothing.
std::optional<QString> folderOf(const QString& relativePath, const QString& project) {
  const QStringList parts = relativePath.split(QLatin1Char('/'));
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {  // the last part is the file
    const QString& part = parts[i];
    if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return std::nullopt;
    if (part == project) return parts.first(i + 1).join(QLatin1Char('/'));
  }
  return std::nullopt;
}

// The first place whose folder really exists wins. The library supplies candidates from all places
// in one read, and the disks are looked at after that read has ended.
std::optional<QString> folderFromLibrary(const AppDatabase& db, const QString& project, const QList<Place>& places) {
  if (places.isEmpty()) return std::nullopt;
  // One present file per disk tells where the project's folder is there; the disks are few.
  const QList<std::optional<QString>> paths = db.queue().read([&](DatabaseConnection& c) {
    QList<std::optional<QString>> out;
    for (const Place& place : places) {
      Query q = c.prepare(
          "SELECT file.relativePath FROM file JOIN project ON project.id = file.projectID "
          "WHERE project.folderName = ? AND file.missing = 0 AND file.volumeUUID = ? LIMIT 1");
      q.bind(project, place.uuid);
      // A place without a file still adds an empty entry, because the loop below pairs paths and
      // places by index.
      out.append(q.step() ? std::optional<QString>(q.text(0)) : std::nullopt);
    }
    return out;
  });
  for (qsizetype i = 0; i < places.size(); ++i) {
    if (!paths[i]) continue;
    const std::optional<QString> folder = folderOf(*paths[i], project);
    if (!folder) continue;
    const QString& root = places[i].root;
    // A root such as "/" already ends in a slash; adding one more would give "//P-A".
    const QString path = (root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/')) + *folder;
    // The library's row may be out of date, for example after the folder was moved, so the next
    // place gets its chance.
    if (QFileInfo(path).isDir()) return path;
  }
  return std::nullopt;
}

namespace {

// The disk of `places` that holds `folder` (the deepest mount), and the folder's path on it.
std::optional<std::pair<Place, QString>> diskOf(const QString& folder, const QList<Place>& places) {
  const Place* disk = nullptr;
  QString inside;
  for (const Place& place : places) {
    // The closing slash keeps "/Volumes/T7" from claiming "/Volumes/T70/P-A".
    const QString root = place.root.endsWith(QLatin1Char('/')) ? place.root : place.root + QLatin1Char('/');
    // With both "/" and "/Volumes/T7" in the list, "/Volumes/T7/P-A" matches each; the longer root
    // wins and the path inside is "P-A".
    if (folder.startsWith(root) && (!disk || place.root.size() > disk->root.size())) {
      disk = &place;
      inside = folder.mid(root.size());
    }
  }
  if (!disk || inside.isEmpty()) return std::nullopt;
  // Returned by value: markDamagedCopies() passes a temporary list, which a pointer would outlive.
  return std::pair{*disk, inside};
}

}  // namespace

// Lists the copied files known to be damaged and not shown to match their card. With a, b and c
// copied, b and c damaged and b in asCard, c alone is read again.
QStringList damagedCopied(const QStringList& copied, const QSet<QString>& damaged, const QHash<QString, QString>& known,
                          const QString& copy, const QSet<QString>& asCard, const std::stop_token& stop) {
  QStringList bad;
  bool stopped = false;
  for (const QString& path : copied) {
    if (!damaged.contains(path) || asCard.contains(path)) continue;
    if (!stopped) try {
        // The comparison with true matters: a mismatch and an absent answer both leave the file in
        // the list.
        if (CardHashCheck::readsAsItsCard(known, copy, path, stop) == true) continue;
      } catch (const CancellationError&) {
        // From here on the remaining damaged files are listed without being read, so a
        // cancellation can make the list too long but not too short.
        stopped = true;  // not read again: nothing says these bytes are sound
      }
    bad.append(path);
  }
  return bad;
}

// Both folders are turned into paths relative to their disks, since the marks are kept by volume
// and relative path. If either folder lies on none of the places given for it, or there are no
// paths, nothing is written.
void markDamagedCopies(const AppDatabase& db, const QString& folder, const QList<Place>& places, const Place& to,
                       const QString& copyFolder, const QStringList& paths) {
  const std::optional<std::pair<Place, QString>> from = diskOf(folder, places);
  const std::optional<std::pair<Place, QString>> onto = diskOf(copyFolder, {to});
  if (!from || !onto || paths.isEmpty()) return;
  QList<std::pair<QString, QString>> copies;
  for (const QString& path : paths)
    copies.append({from->second + QLatin1Char('/') + path, onto->second + QLatin1Char('/') + path});
  // The whole list goes through one write, with one date in UTC for all its copies.
  db.queue().write([&](DatabaseConnection& c) {
    DiskCheckFiles::markCopiesOfDamaged(c, from->first.uuid, to.uuid, copies, QDateTime::currentDateTimeUtc());
  });
}

// Gives paths relative to the folder, the form run() compares with the copied paths:
// "P-A/rush/a.mov" below "P-A" becomes "rush/a.mov".
QSet<QString> damagedBelow(const AppDatabase& db, const QString& folder, const QList<Place>& places) {
  const std::optional<std::pair<Place, QString>> found = diskOf(folder, places);
  if (!found) return {};
  const Place* disk = &found->first;
  // The slash keeps "P-AB/x.mov" out of "P-A".
  const QString prefix = found->second + QLatin1Char('/');
  return db.queue().read([&](DatabaseConnection& c) {
    QSet<QString> paths;
    Query q = c.prepare("SELECT relativePath FROM damagedCopy WHERE volumeUUID = ?");
    q.bind(disk->uuid);
    // Tested here rather than with LIKE in the query, where "_" or "%" in a folder's name would
    // act as wildcards.
    while (q.step())
      if (const QString path = q.text(0); path.startsWith(prefix)) paths.insert(path.mid(prefix.size()));
    return paths;
  });
}

// The number counts all the files, while the brackets name the first few.
QString heldBackMessage(const QString& project, const QStringList& files, const QString& diskName) {
  QStringList shown;
  for (const QString& file : files) shown.append(ShownName::of(file));
  return QStringLiteral("Sauvegarde de ") + ShownName::of(project) + QStringLiteral(" : ") +
         QString::number(files.size()) +
         QStringLiteral(" fichier(s) abîmé(s) ou plus identiques à la carte sur le disque de travail (") +
         Sentence::firstFew(shown) + QStringLiteral(") n'ont pas remplacé leur copie sur ") + ShownName::of(diskName) +
         QStringLiteral(
             ", qui est gardée. Remets sur le disque de travail une copie saine (la carte ou une autre "
             "copie) puis relance la sauvegarde ; un fichier changé exprès, enregistre-le sous un autre nom.");
}

QString damagedCopiedMessage(const QString& project, const QStringList& files, const QString& diskName) {
  QStringList shown;
  for (const QString& file : files) shown.append(ShownName::of(file));
  return QStringLiteral("Sauvegarde de ") + ShownName::of(project) + QStringLiteral(" : ") +
         QString::number(files.size()) + QStringLiteral(" fichier(s) abîmé(s) sur le disque de travail (") +
         Sentence::firstFew(shown) + QStringLiteral(") ont été copiés tels quels sur ") + ShownName::of(diskName) +
         QStringLiteral(
             ", faute d'autre copie là-bas : cette copie ne compte pas comme sauvegardée. Remets sur le disque de "
             "travail une copie saine (la carte ou une autre copie) puis relance la sauvegarde.");
}

QString startLine(const QString& diskName) {
  return QStringLiteral("Sauvegarde des projets cochés sur ") + diskName + QStringLiteral("…");
}

// The number is counted from 1; run() passes its index plus one.
QString progressLine(const QString& project, int number, int count, const QString& diskName) {
  return QStringLiteral("Sauvegarde de ") + project + QStringLiteral(" (") + QString::number(number) +
         QStringLiteral(" sur ") + QString::number(count) + QStringLiteral(") sur ") + diskName + QStringLiteral("…");
}

// Nothing copied means no notice, so a run that found everything up to date stays silent.
std::optional<QString> noticeBody(qint64 copied, const QString& diskName) {
  if (copied <= 0) return std::nullopt;
  return QString::number(copied) + QStringLiteral(" fichier(s) copié(s) et vérifié(s) sur ") + diskName +
         QStringLiteral(".");
}

namespace {

// "P-A", "P-A et P-B", "P-A, P-B et P-C".
QString names(const QStringList& projects) {
  // Handles none and one before the general case, because last() needs an element.
  if (projects.size() < 2) return projects.join(QString());
  return projects.first(projects.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" et ") + projects.last();
}

}  // namespace

// Reads three things together: entries found in stopped are whole projects, the others are files,
// and why may add a reason to a file. Both parts are joined by a semicolon when both exist.
std::optional<QString> failureMessage(const QStringList& failures, const QMap<QString, QString>& stopped,
                                      const QMap<QString, QString>& why) {
  if (failures.isEmpty()) return std::nullopt;
  QString stop;
  // Keeps the reason of the first stopped project in the order of failures; it ends the message,
  // and the other stopped projects are just named.
  for (const QString& entry : failures)
    if (const auto it = stopped.constFind(entry); it != stopped.cend()) {
      stop = QLatin1Char(' ') + ShownName::of(entry) + QStringLiteral(" : ") + *it;
      break;
    }
  // A project whose sync stopped is one entry for all its files: counted as one file, it would hide how much of it is
  // still on one disk.
  QStringList files;
  QStringList halted;
  for (const QString& entry : failures) (stopped.contains(entry) ? halted : files).append(entry);
  QStringList said;
  if (!files.isEmpty()) {
    // A file that failed on its own says why beside its name; a reason may hold commas, so they are then split by
    // semicolons.
    QStringList shown;
    bool reasons = false;
    // Two files at most are named, though the count covers them all. Two files with a reason for
    // the first give "2 fichier(s) pas copié(s) (P-A/a.mov : disque plein ; P-A/b.mov…)".
    for (const QString& entry : files.mid(0, 2)) {
      const auto it = why.constFind(entry);
      reasons = reasons || it != why.cend();
      shown.append(it == why.cend() ? ShownName::of(entry) : ShownName::of(entry) + QStringLiteral(" : ") + *it);
    }
    said.append(QString::number(files.size()) + QStringLiteral(" fichier(s) pas copié(s) (") +
                shown.join(reasons ? QStringLiteral(" ; ") : QStringLiteral(", ")) + QStringLiteral("…)"));
  }
  if (!halted.isEmpty()) {
    QStringList shown;
    for (const QString& project : halted) shown.append(ShownName::of(project));
    said.append(QStringLiteral("copie de ") + names(shown) + QStringLiteral(" arrêtée"));
  }
  return QStringLiteral("Sauvegarde des projets : ") + said.join(QStringLiteral(" ; ")) +
         QStringLiteral(". Rien n'a été écrasé ; ça repart au prochain branchement.") + stop;
}

// Has two forms. While something is left to copy, it speaks just of the projects already on the
// chosen disk and ignores notFound; when nothing is left, it gives both causes.
std::optional<QString> leftOutMessage(const QString& diskName, const QStringList& onItself, const QStringList& notFound,
                                      bool nothingLeft) {
  // Needs at least one project in onItself, which both callers check. The place is a parameter
  // because the second form has already named the disk and says "ce disque" instead.
  const auto onDisk = [&](const QString& where) {
    return names(onItself) + (onItself.size() == 1 ? QStringLiteral(" est") : QStringLiteral(" sont")) +
           QStringLiteral(" déjà sur ") + where +
           QStringLiteral(", qui ne peut pas en être la sauvegarde ; choisis-en un autre");
  };
  if (!nothingLeft) {
    if (onItself.isEmpty()) return std::nullopt;
    return QStringLiteral("Sauvegarde des projets : ") + onDisk(diskName) + QLatin1Char('.');
  }
  QStringList parts;
  if (!onItself.isEmpty()) parts.append(onDisk(QStringLiteral("ce disque")));
  if (notFound.size() == 1)
    parts.append(QStringLiteral("le dossier de ") + notFound.first() +
                 QStringLiteral(" n'a été trouvé sur aucun disque de travail branché"));
  else if (!notFound.isEmpty())
    parts.append(QStringLiteral("les dossiers de ") + names(notFound) +
                 QStringLiteral(" n'ont été trouvés sur aucun disque de travail branché"));
  // Without a known cause the sentence ends right after the disk's name, with no colon.
  return QStringLiteral("Sauvegarde des projets : rien à copier sur ") + diskName +
         (parts.isEmpty() ? QString() : QStringLiteral(" : ") + parts.join(QStringLiteral(" ; "))) + QLatin1Char('.');
}

}  // namespace CheckedProjects
