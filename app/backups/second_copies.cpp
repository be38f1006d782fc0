/*
 * Makes the second copy of imports that still await one, and marks an import complete in the
 * library once its files have passed every check. For each pending import, backupTargets() picks a
 * disk, pendingPlan() rebuilds a copy plan from the files on the work disk, and run() copies
 * through the coordinator and then judges the results. An import that fails a check is left
 * unmarked, so it stays pending for a later pass. The library is written last, after the card
 * comparison, the check of where files landed and the verification on the disk.
 */
#include "app/backups/second_copies.h"

#include "app/backups/error_text.h"
#include "common/sentence.h"
#include "core/copy/cancellation_error.h"
#include "core/copy/card_hash_check.h"
#include "core/events/mirror_sync.h"
#include "core/ingest/media_kind.h"
#include "core/ingest/project_creator.h"
#include "core/ingest/project_name.h"
#include "core/volumes/volume_identity.h"
#include "platform/file_io.h"

#include <QFileInfo>

#include <algorithm>

#include <sys/stat.h>

namespace SecondCopies {

// An import's own work disk is never its target. Among the other candidates, the first that
// already has the project's folder wins, else the first in the list. With candidates A, B, C and
// work disk A, a folder found on C gives C, and one found nowhere gives B. An import with no
// usable disk gets no entry.
QMap<qint64, Destination> backupTargets(const QList<AppDatabase::PendingBackup>& pending,
                                        const QList<Candidate>& candidates) {
  QMap<qint64, Destination> targets;
  for (const AppDatabase::PendingBackup& p : pending) {
    QList<Candidate> usable;
    for (const Candidate& c : candidates)
      if (c.uuid != p.workUUID) usable.append(c);
    if (usable.isEmpty()) continue;
    const Candidate* chosen = &usable.first();
    for (const Candidate& c : usable)
      if (QFileInfo(c.root + QLatin1Char('/') + p.project).isDir()) {
        chosen = &c;
        break;
      }
    targets.insert(p.ingestID, Destination{chosen->uuid, chosen->root});
  }
  return targets;
}

// All or nothing: one file that is missing or not a regular file gives no plan, so an import is
// never copied in part and then taken for whole. An import with no recorded files gives an empty
// plan, which run() handles apart.
std::optional<IngestPlan> pendingPlan(const AppDatabase::PendingBackup& pending) {
  const std::optional<ProjectName> name = ProjectName::existingFolder(pending.project);
  if (!name) return std::nullopt;
  // Trailing slashes go so that the joined path has single separators: "/mnt/work//" becomes
  // "/mnt/work". A root of "/" is kept by the loop, then replaced by an empty string below, giving
  // "/project" and not "//project".
  QString root = pending.workRoot;
  while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
  const QString folder = (root == QLatin1String("/") ? QString() : root) + QLatin1Char('/') + pending.project;
  IngestPlan plan{*name, QString(), {}, {}, 0, {}};
  for (const QString& relative : pending.relativeTargets) {
    // By the name's bytes: a copy named as a card of another system had it (Latin-1, a stray byte) is there too.
    const QString path = folder + QLatin1Char('/') + relative;
    struct stat st;
    if (::stat(FileIO::nativePath(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      return std::nullopt;  // moved or deleted on the work disk: the import waits
    CardFile file;
    file.path = path;
    file.relativePath = relative;
    file.size = qint64(st.st_size);
    // An unreadable date does not drop the file; it falls back to a date in the distant past.
    file.modified = FileIO::modificationDate(path).value_or(MirrorSync::distantPast());
    file.kind = MediaKinds::kindForExtension(QFileInfo(path).suffix());
    // The source's relative path and the planned target are the same string here. run() relies on
    // this to notice a copy that landed under another name.
    plan.copies.append(PlannedCopy{file, relative});
  }
  plan.totalBytes = IngestPlan::sumOfSizes(plan.copies);
  return plan;
}

namespace {

// "/mnt/work/" gives "work". The root "/" has no file name, so the path itself is returned and the
// messages never show an empty disk name.
QString lastComponent(const QString& path) {
  QString p = path;
  while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
  const QString name = QFileInfo(p).fileName();
  return name.isEmpty() ? p : name;
}

// What keeps a disk from a copy when another disk of its UUID is mounted too (its clone); nothing otherwise.
std::optional<QString> clone(const QString& uuid, const QString& path, const QString& name) {
  const QStringList others = VolumeIdentity::otherDisksWithSameUUID(uuid, path);
  if (others.isEmpty()) return std::nullopt;
  return QStringLiteral("un autre disque branché (") + others.join(QStringLiteral(", ")) +
         QStringLiteral(") porte le même identifiant que ") + name +
         QStringLiteral(", un disque cloné sans doute ; débranche l'un des deux");
}

}  // namespace

// One import on one disk, such as "12:" followed by the UUID: holding it there does not hold it on
// another disk, nor hold other imports on the same one.
QString heldKey(qint64 ingestID, const QString& diskUUID) { return QString::number(ingestID) + u':' + diskUUID; }

// Each import goes through the gates in turn, and `continue` leaves it pending without touching
// the ones after it. Imports whose disk is away, that are held or that have no plan are passed
// over silently; later obstacles are logged, reported or added to `failures`.
Outcome run(const Pass& pass) {
  Outcome out;
  const QMap<qint64, Destination> targets = backupTargets(pass.pending, pass.candidates);
  for (const AppDatabase::PendingBackup& p : pass.pending) {
    if (pass.stop.stop_requested()) break;
    if (!pass.mounted.contains(p.workUUID)) continue;  // its work disk is not here
    const auto target = targets.constFind(p.ingestID);
    if (target == targets.cend() || target->volumeUUID == p.workUUID) continue;
    if (pass.held.contains(heldKey(p.ingestID, target->volumeUUID))) continue;  // said already, waits for the disk
    const std::optional<IngestPlan> plan = pendingPlan(p);
    if (!plan) continue;
    const Destination& dest = *target;
    // An import of which the library holds no file has nothing to prove: it is never marked complete.
    if (plan->copies.isEmpty()) {
      if (pass.log)
        pass.log(QStringLiteral("2e copie de ") + p.project + QStringLiteral(" : l'import ") +
                 QString::number(p.ingestID) +
                 QStringLiteral(" n'a aucun fichier enregistré, rien n'est copié ni marqué ; il reste en attente."));
      continue;
    }
    // The try block sits inside the loop, so an error on one import is recorded and the next
    // import still gets its turn.
    try {
      const CopyCoordinator::Target jobTarget{dest.volumeUUID, p.project};
      // The label names the disk: the background rows show it alone.
      const auto candidate = std::find_if(pass.candidates.cbegin(), pass.candidates.cend(),
                                          [&](const Candidate& c) { return c.uuid == dest.volumeUUID; });
      const QString diskName = candidate != pass.candidates.cend() && !candidate->name.isEmpty()
                                   ? candidate->name
                                   : lastComponent(dest.rootPath);
      // A clone of either disk plugged in beside it carries its UUID: nothing would tell which of the two was read
      // or written, and the library would say the copy is on both.
      const QString clash = clone(dest.volumeUUID, dest.rootPath, diskName)
                                .value_or(clone(p.workUUID, p.workRoot, lastComponent(p.workRoot)).value_or(QString()));
      // The destination's clash is the one told when both disks have a clone; the work disk's
      // shows when the destination has none.
      if (!clash.isEmpty()) {
        if (pass.log) pass.log(QStringLiteral("2e copie de ") + p.project + QStringLiteral(" : ") + clash);
        out.failures.append(p.project + QStringLiteral(" : ") + clash);
        continue;
      }
      const std::optional<QList<CopyResult>> results = pass.copies->run(
          QStringLiteral("2e-copie-") + QString::number(p.ingestID), CopyCoordinator::Kind::backup,
          QStringLiteral("2e copie de ") + p.project + QStringLiteral(" vers ") + diskName, {jobTarget},
          [&] {
            // Looked at inside the job, so the answer is that of the moment copying starts and a
            // job that is declined creates no folder.
            if (!QFileInfo(dest.rootPath + QLatin1Char('/') + p.project).isDir())
              ProjectCreator::create(plan->project, dest.rootPath, std::nullopt, false, QString(), pass.projectTree);
            return pass.copy ? pass.copy(*plan, dest, p.project, pass.stop)
                             : MirrorSync::copyPlan(*plan, dest, p.project, {}, pass.stop);
          },
          pass.stop);
      if (!results) continue;  // the same import waits already
      // The all_of test further down is true for an empty list, so without this exit an import for
      // which nothing was copied would be marked complete.
      if (results->isEmpty()) {
        if (pass.log)
          pass.log(QStringLiteral("2e copie de ") + p.project + QStringLiteral(" : aucun fichier copié, l'import ") +
                   QString::number(p.ingestID) + QStringLiteral(" reste en attente."));
        continue;
      }
      // The library and the card's digests know each file at its planned place. A copy put under another name,
      // beside a file of another size already there, is compared with its card under its own name, and is no copy
      // at that place.
      QList<CopyResult> atTheirPlace = *results;
      // The renaming is done on a copy of the results; `results` keeps the names the files really
      // have on the disk, and the verification messages use those.
      QStringList elsewhere;
      for (CopyResult& r : atTheirPlace)
        if (r.file.relativeTarget != r.file.source.relativePath) {
          elsewhere << r.file.source.relativePath;
          r.file.relativeTarget = r.file.source.relativePath;
        }
      const QHash<QString, QString> known = pass.db->cardHashes(p.project);
      // Compared before the two checks below, so bytes that no longer match the card are told
      // first. This case goes through `report` and adds nothing to `failures`.
      const QStringList mismatching = CardHashCheck::mismatches(atTheirPlace, known);
      if (!mismatching.isEmpty()) {
        if (pass.report) pass.report(mismatchMessage(int(mismatching.size()), p.project));
        continue;
      }
      if (!elsewhere.isEmpty()) {
        const QString why = QString::number(elsewhere.size()) +
                            QStringLiteral(" fichier(s) d'un autre contenu déjà sur ") + diskName +
                            QStringLiteral(" à leur place (") + Sentence::firstFew(elsewhere) +
                            QStringLiteral(") ; déplace-les pour que la 2e copie s'y fasse");
        if (pass.log)
          pass.log(QStringLiteral("2e copie de ") + p.project + QStringLiteral(" : l'import ") +
                   QString::number(p.ingestID) + QStringLiteral(" reste en attente, ") + why);
        out.failures.append(p.project + QStringLiteral(" : ") + why);
        continue;
      }
      // A disk absent from a result's map counts as not verified, and a single such file keeps the
      // whole import pending.
      const bool allVerified = std::all_of(results->cbegin(), results->cend(), [&](const CopyResult& r) {
        return r.verified.value(dest.volumeUUID, false);
      });
      if (!allVerified) {
        QStringList files, notes;
        for (const CopyResult& r : *results)
          if (!r.verified.value(dest.volumeUUID, false)) {
            files << r.file.relativeTarget;
            notes << r.notes;
          }
        const QString disk = lastComponent(dest.rootPath);
        const QString count = QString::number(files.size()) + QStringLiteral(" fichier(s)");
        if (pass.log)
          pass.log(QStringLiteral("2e copie de ") + p.project + QStringLiteral(" vers ") + disk +
                   QStringLiteral(" : ") + count + QStringLiteral(" non vérifié(s) (") +
                   files.join(QStringLiteral(", ")) + QLatin1Char(')') +
                   (notes.isEmpty() ? QString() : QStringLiteral(" : ") + notes.join(QStringLiteral(" ; "))) +
                   QStringLiteral(". Rien n'est marqué ; l'import ") + QString::number(p.ingestID) +
                   QStringLiteral(" reste en attente."));
        const QString failure =
            p.project + QStringLiteral(" : ") + count + QStringLiteral(" non vérifié(s) sur ") + disk;
        out.failures.append(failure);
        // Carries the import's ID and the disk's UUID, the two parts heldKey() joins, beside the
        // texts to show.
        out.unverified.append(
            {p.ingestID, dest.volumeUUID, p.project, failure,
             QStringLiteral("2e copie non vérifiée sur ") + disk + QStringLiteral(" : ") + count +
                 QStringLiteral(", rien n'est marqué sauvegardé. Rebranche ce disque pour réessayer.")});
        continue;
      }
      QStringList relatives;
      // Copies that landed elsewhere have already ended this turn, so these targets are the
      // planned paths under which the library knows the files.
      for (const CopyResult& r : *results) relatives.append(r.file.relativeTarget);
      // Files first, then the import's status: if the first write throws, the import is not marked
      // complete and stays pending.
      pass.db->markVerified(p.project, relatives, dest.volumeUUID);
      pass.db->setIngestStatus(p.ingestID, IngestRecord::Status::complete);
      out.completed.append(p.ingestID);
    } catch (const CancellationError&) {
      // Caught ahead of the general handler so that a cancellation ends the pass and is not listed
      // as a failure. Imports completed earlier in the pass stay in the Outcome.
      break;  // the run ends: the import stays owed, its partial copy waits for the next pass
    } catch (const std::exception& e) {
      if (pass.log)
        pass.log(QStringLiteral("2e copie de ") + p.project + QStringLiteral(" vers ") + lastComponent(dest.rootPath) +
                 QStringLiteral(" : ") + QString::fromUtf8(e.what()));
      out.failures.append(p.project + QStringLiteral(" : ") + ErrorText::of(e));
    }
  }
  return out;
}

// Joins the failures of a whole pass into one sentence, each already starting with its project's
// name; no failures gives no message.
std::optional<QString> problem(const QStringList& failures) {
  if (failures.isEmpty()) return std::nullopt;
  // The last failure's own sentence brings its stop.
  return Sentence::then(QStringLiteral("2e copie arrêtée pour ") + failures.join(QStringLiteral(" ; ")),
                        QStringLiteral("Rien n'est marqué sauvegardé : elle sera retentée."));
}

QString mismatchMessage(int count, const QString& project) {
  return QString::number(count) + QStringLiteral(" fichier(s) de ") + project +
         QStringLiteral(
             " ne sont plus identiques à la carte sur le disque de travail : la 2e copie n'est pas marquée "
             "vérifiée. Garde la carte si tu l'as encore.");
}

}  // namespace SecondCopies
