// The user's decisions on changed and missing files, and the renames replayed on Sauvegarde and Archive.
#include "app/event/event_controller.h"
#include "app/state/settings_writer.h"

#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/window_model.h"
#include "app/state/error_log.h"
#include "common/sentence.h"
#include "core/copy/xxh64.h"
#include "core/copy/copy_coordinator.h"
#include "core/database/app_database.h"
#include "core/database/database_connection.h"
#include "core/database/database_queue.h"
#include "core/events/mirror_decision.h"
#include "core/events/mirror_sync.h"
#include "core/events/path_check.h"
#include "core/ingest/ingest_plan.h"
#include "core/ingest/project_name.h"
#include "core/volumes/clone_words.h"
#include "platform/async.h"
#include "platform/file_io.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QUuid>

#include <exception>

namespace {

// What holds the renames on that role's disk while its clone is plugged in beside it (same UUID): they would be
// made on whichever came first. Nothing otherwise.
std::optional<QString> renamesHeld(const QString& role, const QString& uuid, const QString& dir,
                                   const QList<VolumeInfo>& table) {
  const QStringList clones = VolumeIdentity::otherDisksWithSameUUID(uuid, dir, table);
  if (clones.isEmpty()) return std::nullopt;
  // The disk and its clone bear one name: both are named by where they are plugged.
  const QString soThat = QStringLiteral("les fichiers soient renommés sur le bon disque");
  const std::optional<VolumeInfo> own = VolumeIdentity::holding(dir, table);
  return QStringLiteral("Renommages sur ") + role + QStringLiteral(" en pause : ") +
         CloneWords::besideItsClones(own ? std::optional(own->mountPoint) : std::nullopt, clones, soThat);
}

const QString closingWords =
    QStringLiteral("la vérification de fin de l'événement est en cours, clique à nouveau quand elle est finie.");

QString inside(const QString& folder, const QString& relative) {
  return QDir::cleanPath(folder + QLatin1Char('/') + relative);
}

struct DecisionOutcome {
  QStringList failed;
  // Validated files that Travail no longer has: their Sauvegarde copy went to the set-aside folder.
  int setAside = 0;
  // Refused files whose Sauvegarde copy came back to Travail.
  QStringList broughtBack;
  // Of those, the ones whose bytes are not their card's: the card's own are left in Travail's set-aside folder only.
  QStringList unlikeTheirCard;
};

DecisionOutcome allFailed(const QStringList& paths) {
  DecisionOutcome out;
  out.failed = paths;
  return out;
}

// One decision's paths, in order, on the pool: a path that fails is written to the error log and the next follows.
DecisionOutcome decideAll(const QStringList& paths, bool accept, const Destination& work, const Destination& mirror,
                          const QString& project, const QString& stamp) {
  DecisionOutcome out;
  const QString workProject = inside(work.rootPath, project);
  const QString mirrorProject = inside(mirror.rootPath, project);
  for (const QString& path : paths) {
    try {
      // Told apart before the call: validating a file gone from Travail only sets Sauvegarde's copy aside.
      const bool gone = accept && PathCheck::isSafe(path) && !MirrorSync::entry(path, workProject) &&
                        FileIO::exists(inside(mirrorProject, path));
      const bool bringsBack = !accept && PathCheck::isSafe(path) && MirrorSync::entry(path, mirrorProject);
      if (accept)
        MirrorDecision::accept(path, work, mirror, project, stamp);
      else
        MirrorDecision::refuse(path, work, mirror, project, stamp);
      if (gone && !FileIO::exists(inside(mirrorProject, path))) ++out.setAside;
      if (bringsBack) out.broughtBack << path;
    } catch (const std::exception& e) {
      out.failed.append(path);
      ErrorLog::append(QStringLiteral("Sauvegarde ") +
                       (accept ? QStringLiteral("valider") : QStringLiteral("refuser")) + QLatin1Char(' ') + path +
                       QStringLiteral(" : ") + QString::fromUtf8(e.what()));
    }
  }
  return out;
}

// The moves replayed one at a time on Archive. Those not done are kept while their old place still holds a file
// (a disk that went away mid-way keeps them all); a move with nothing left to rename is dropped.
struct ArchiveReplay {
  bool ran = false;  // the project folder was there
  int moved = 0;
  QList<MirrorSync::Diff::Move> kept;
};

ArchiveReplay replayOnArchive(const QList<MirrorSync::Diff::Move>& moves, const QString& root) {
  ArchiveReplay out;
  if (!FileIO::isDirectory(root)) return out;
  out.ran = true;
  for (const MirrorSync::Diff::Move& m : moves) {
    if (MirrorSync::applyMoves({m}, root) == 1) {
      ++out.moved;
      continue;
    }
    if (!PathCheck::isSafe(m.from) || !PathCheck::isSafe(m.to)) continue;
    if (!FileIO::isListable(root) || FileIO::exists(inside(root, m.from))) out.kept.append(m);
  }
  return out;
}

QList<MirrorSync::Diff::Move> storedMoves(const QString& key) {
  const QVariant value = SettingsWriter::value(key);
  if (value.typeId() != QMetaType::QByteArray) return {};
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(value.toByteArray(), &error);
  if (error.error != QJsonParseError::NoError || !doc.isArray()) return {};
  return MirrorSync::movesFromJson(doc.array());
}

void storeMoves(const QString& key, const QList<MirrorSync::Diff::Move>& moves) {
  const QByteArray data = QJsonDocument(MirrorSync::toJson(moves)).toJson(QJsonDocument::Compact);
  if (data.isEmpty())
    SettingsWriter::removeInBackground(key);
  else
    SettingsWriter::setInBackground(key, data);
}

}  // namespace

QString EventController::unpluggedWords(bool workMissing, bool mirrorMissing) {
  if (workMissing && mirrorMissing) return QStringLiteral("les disques Travail et Sauvegarde");
  return workMissing ? QStringLiteral("le disque Travail") : QStringLiteral("le disque Sauvegarde");
}

void EventController::decide(const QStringList& paths, bool accept) {
  const std::optional<EventRecord>& ev = event();
  if (!ev || mirrorBusy_ || paths.isEmpty()) return;
  // The closing verification reads both disks: a decision waits for the user's next click after it.
  if (closing_) {
    parts_.window.report(QStringLiteral("Changements pas faits : ") + closingWords);
    return;
  }
  const std::optional<Destination> work = parts_.disks.destination(volume(ev->workUUID));
  const std::optional<Destination> mirror = parts_.disks.destination(volume(ev->mirrorUUID));
  if (!work || !mirror) {
    // The differences stay on the screen once a disk is gone: the click is told why it does nothing.
    parts_.window.report(QStringLiteral("Changements pas faits : branche ") + unpluggedWords(!work, !mirror) +
                         QStringLiteral(", puis clique à nouveau."));
    return;
  }
  if (const std::optional<QString> held =
          heldForClone(QStringLiteral("Sauvegarde"), ev->workUUID, work->rootPath, *mirror)) {
    parts_.window.report(*held);  // asked for by the user: told every time
    return;
  }
  // The project's folder on the disks, the name the copy passes use, not the name as typed.
  const std::optional<QString> folder = ProjectName::pathComponent(ev->project);
  if (!folder) return;
  const QString stamp = MirrorDecision::stamp(QDateTime::currentDateTime());
  const QString project = *folder;
  assign(mirrorBusy_, true);
  CopyCoordinator* copies = &parts_.imports.copies();
  // A new key each time: two decisions are never merged into one job.
  const QString key =
      QStringLiteral("decision-") + project + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
  // Waited for when the controller goes, as the copy passes are: the job uses the model's copy coordinator.
  const std::stop_source stop;
  Async::run(
      this,
      [paths, accept, work, mirror, project, stamp, copies, key, stop, db = parts_.library.db(), name = ev->project,
       jobs = poolJobs_.enter(stop)] {
        const PoolJobs::Leave leave{jobs, stop};
        const QSet<CopyCoordinator::Target> targets{{work->volumeUUID, project}, {mirror->volumeUUID, project}};
        try {
          const std::optional<DecisionOutcome> done = copies->run(
              key, CopyCoordinator::Kind::mirror, QStringLiteral("Changements de ") + project, targets,
              [&] { return decideAll(paths, accept, *work, *mirror, project, stamp); }, stop.get_token());
          // Refused, Sauvegarde's copy is the one the user keeps. Where it holds its card's bytes it counts for the
          // card again, as it did before it was taken out while the change waited; where it does not, the card's
          // bytes are left on Travail alone, in its set-aside folder: the card is not to be formatted.
          DecisionOutcome result = done ? *done : allFailed(paths);
          if (done && !accept && db) {
            try {
              const QHash<QString, QString> known = db->cardHashes(name);
              const QString workProject = inside(work->rootPath, project);
              for (const QString& path : done->broughtBack) {
                const QString digest = known.value(path).toLower();
                if (digest.isEmpty()) continue;
                try {
                  if (xxh64Hex(xxh64OfFile(inside(workProject, path), 8 * 1'048'576)).toLower() != digest)
                    result.unlikeTheirCard << path;
                } catch (const std::exception&) {
                  result.unlikeTheirCard << path;  // unread, it saves nothing of the card
                }
              }
              const QStringList kept = db->queue().read([&](DatabaseConnection& c) {
                QStringList out;
                for (const QString& path : paths) {
                  if (done->failed.contains(path) || result.unlikeTheirCard.contains(path)) continue;
                  Query q = c.prepare(
                      "SELECT 1 FROM damagedCopy WHERE volumeUUID = ? AND project = ? AND relativeTarget = ?");
                  q.bind(mirror->volumeUUID, name, path);
                  if (q.step()) out << path;
                }
                return out;
              });
              db->markVerified(name, kept, mirror->volumeUUID);
            } catch (const std::exception& e) {
              ErrorLog::append(QStringLiteral("Sauvegarde ") + name + QStringLiteral(" : ") +
                               QString::fromUtf8(e.what()));
            }
          }
          return result;
        } catch (const std::exception&) {
        }
        return allFailed(paths);
      },
      [this, paths, accept, stamp, id = ev->id](const DecisionOutcome& out) {
        assign(mirrorBusy_, false);
        const std::optional<EventRecord>& now = event();
        if (!now || now->id != id) return;
        const int failed = int(out.failed.size());
        note(QString::number(paths.size() - failed) + QStringLiteral(" changement(s) ") +
                 (accept ? QStringLiteral("validé(s) : la Sauvegarde suit Travail")
                         : QStringLiteral("refusé(s) : Travail reprend la version de la Sauvegarde")) +
                 QLatin1Char('.'),
             failed > 0 ? 2 : 0);
        if (out.setAside > 0)
          note(QString::number(out.setAside) +
                   QStringLiteral(" fichier(s) supprimé(s) de Travail : la copie de la Sauvegarde est gardée dans "
                                  "_SUPPRIMES/") +
                   stamp + QLatin1Char('.'),
               0);
        if (!out.unlikeTheirCard.isEmpty()) {
          note(QStringLiteral("Sauvegarde : ") + QString::number(out.unlikeTheirCard.size()) +
                   QStringLiteral(
                       " fichier(s) gardé(s) dans la version de la Sauvegarde ne sont pas ceux de la carte (") +
                   Sentence::firstFew(out.unlikeTheirCard) +
                   QStringLiteral(
                       ") : l'original n'est plus que sur Travail, dans _SUPPRIMES. Ne formate pas la carte."),
               2);
          refresh();
        }
        if (failed > 0)
          parts_.window.report(QString::number(failed) +
                               QStringLiteral(" fichier(s) n'ont pas pu être traités (détail dans erreurs.log). "
                                              "Vérifie que les deux disques sont branchés, puis clique à nouveau."));
        syncMirror();
      });
}

void EventController::applyMoves() {
  const std::optional<EventRecord>& ev = event();
  if (!ev || mirrorBusy_ || mirrorMoved_.isEmpty()) return;
  if (closing_) {
    parts_.window.report(QStringLiteral("Renommages pas faits : ") + closingWords);
    return;
  }
  const std::optional<QString> mirrorProject = projectDir(ev->mirrorUUID);
  if (!mirrorProject) {
    if (!volume(ev->mirrorUUID))
      parts_.window.report(QStringLiteral("Renommages pas faits : branche ") + unpluggedWords(false, true) +
                           QStringLiteral(", puis clique à nouveau."));
    return;
  }
  if (const std::optional<QString> held =
          renamesHeld(QStringLiteral("Sauvegarde"), *ev->mirrorUUID, *mirrorProject, parts_.disks.mountTable())) {
    parts_.window.report(*held);
    return;
  }
  const QList<MirrorSync::Diff::Move> moves = mirrorMoved_;
  setPendingArchiveMoves(pendingArchiveMoves() + moves);
  assign(mirrorBusy_, true);
  Async::run(
      this, [moves, root = *mirrorProject] { return MirrorSync::applyMoves(moves, root); },
      [this, total = int(moves.size()), id = ev->id](int moved) {
        assign(mirrorBusy_, false);
        const std::optional<EventRecord>& now = event();
        if (!now || now->id != id) return;
        note(QString::number(moved) + QStringLiteral(" fichier(s) renommé(s) aussi sur Sauvegarde."),
             moved == total ? 0 : 1);
        syncMirror();
        applyArchiveMoves();
      });
}

void EventController::applyArchiveMoves() {
  const QList<MirrorSync::Diff::Move> moves = pendingArchiveMoves();
  if (moves.isEmpty() || archiveBusy_) return;
  if (holdForClosing(heldArchive)) return;
  const std::optional<EventRecord>& ev = event();
  if (!ev) return;
  const std::optional<QString> root = projectDir(ev->archiveUUID);
  if (!root) return;
  if (const std::optional<QString> held =
          renamesHeld(QStringLiteral("Archive"), *ev->archiveUUID, *root, parts_.disks.mountTable())) {
    parts_.window.report(*held);  // the renames stay stored for the next try
    return;
  }
  assign(archiveBusy_, true);
  Async::run(
      this, [moves, root = *root] { return replayOnArchive(moves, root); },
      [this, moves, key = archiveMovesKey(), id = ev->id](const ArchiveReplay& out) {
        assign(archiveBusy_, false);
        if (!out.ran) return;  // the folder is missing: the renames wait for it
        // Renames queued on Sauvegarde during the replay follow the ones kept.
        QList<MirrorSync::Diff::Move> later = storedMoves(key);
        for (const MirrorSync::Diff::Move& m : moves) later.removeOne(m);
        storeMoves(key, out.kept + later);
        const std::optional<EventRecord>& current = event();
        if (!current || current->id != id) return;
        if (out.moved > 0)
          note(QString::number(out.moved) + QStringLiteral(" fichier(s) renommé(s) aussi sur Archive."), 0);
        archiveNow();
      });
}

QList<MirrorSync::Diff::Move> EventController::pendingArchiveMoves() const { return storedMoves(archiveMovesKey()); }

void EventController::setPendingArchiveMoves(const QList<MirrorSync::Diff::Move>& moves) {
  storeMoves(archiveMovesKey(), moves);
}

QString EventController::archiveMovesKey() const {
  const std::optional<EventRecord>& ev = event();
  return QStringLiteral("archiveMoves-") + QString::number(ev && ev->id ? *ev->id : 0);
}
