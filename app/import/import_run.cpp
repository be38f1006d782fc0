// ImportController: the run of one card's import, from the copy to its end or its stop.
#include "app/import/import_controller.h"
#include "platform/async.h"

#include "app/import/first_progress_log.h"
#include "app/cards/library_guard.h"
#include "app/cards/stopped_import.h"
#include "app/cards/user_notices.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/imports_model.h"
#include "app/model/library_model.h"
#include "app/model/projects_model.h"
#include "app/model/settings_model.h"
#include "app/state/error_log.h"
#include "core/copy/cancellation_error.h"
#include "core/copy/copy_coordinator.h"
#include "core/copy/verified_copier.h"
#include "core/database/app_database.h"
#include "core/ingest/camera_clock.h"
#include "core/ingest/relative_path.h"
#include "platform/fs_name.h"
#include "platform/heap_tuning.h"
#include "platform/mount_table.h"
#include "platform/sleep_inhibitor.h"

#include <QHash>
#include <QTimer>

#include <algorithm>

namespace {

constexpr qint64 chunk = qint64{8} * 1024 * 1024;
constexpr qint64 resumeFrom = qint64{256} * 1024 * 1024;

double seconds(const QDateTime& from, const QDateTime& to) { return double(from.msecsTo(to)) / 1000.0; }

}  // namespace

void ImportController::runCardImport(const CardImport& card, const std::stop_token& stop) {
  const QUuid id = card.jobID;
  const SleepInhibitor awake(QStringLiteral("Copie d'une carte"));
  // The copy of a card of many files, and the job panel that redraws at each of its reports, allocate and free on
  // many threads all along.
  const HeapTuning::PeriodicRelease release;
  QDateTime started;
  const VerifiedCopier::Presence present = card.present ? card.present : presenceOf(card.dests.list());
  try {
    auto turn = std::make_shared<StopAnswer::Promise<bool>>();
    auto granted = turn->get_future();
    onMain(stop, [this, id, turn] { parts_.imports.queue().turn(id, [turn](bool ok) { turn->set_value(ok); }); });
    // Removed from the queue while it waited: whoever removed it tidied up.
    if (!await(stop, std::move(granted))) return;
    onMain(stop, [this, id] { changeJob(id, [](ImportJob& j) { j.step = ImportJob::Step::preparing; }); });

    QList<CopyResult> results;
    qint64 carried = 0;
    started = QDateTime::currentDateTimeUtc();
    try {
      // A disk that went away while the card waited: nothing is built or copied on what stands in its place.
      for (const Destination& d : card.dests.list())
        if (!present(d))
          throw CopyError::destinationFailed(VerifiedCopier::volumeName(d), QStringLiteral("disque démonté"));
      card.prepareFolders();
      const double took = seconds(started, QDateTime::currentDateTimeUtc());
      if (took > 5)
        ErrorLog::append(QStringLiteral("Import %1 : dossiers préparés en %2 s").arg(card.cardLabel).arg(qint64(took)));
      results = copyCard(card, started, present, stop, carried);
      // The copy of a card of many files allocated and freed much on many threads: its free pages go back before
      // the reports and the library's index are made.
      HeapTuning::releaseFreePages();
    } catch (const std::exception& error) {
      // Quitting stops the copy too; its queue entry stays so the import resumes at the next launch.
      if (stop.stop_requested()) return;
      cardStopped(card, started);
      onMain(stop, [this, card, message = StoppedImport::jobMessage(error),
                    notice = StoppedImport::notice(error, card.jobID)] {
        importStoppedOnScreen(card, message, notice);
        parts_.imports.queue().finished(card.jobID);
      });
      return;
    }

    const QDateTime ended = QDateTime::currentDateTimeUtc();
    QStringList logged;
    for (const CopyResult& r : results)
      for (const QString& note : r.notes)
        if (!logged.contains(note)) {
          logged.append(note);
          ErrorLog::append(QStringLiteral("Import ") + card.cardLabel + QStringLiteral(" : ") + note);
        }
    QStringList reportProblems;
    const auto report = card.writeCSV(results, started, ended, &reportProblems);
    std::optional<qint64> ingest;
    QStringList libraryProblems;
    QStringList unreadAfter;
    const CardVerdict verdict =
        card.recordAndDecide(results, started, ended, stop, &ingest, &libraryProblems, &unreadAfter);
    {
      std::lock_guard guard(runsLock_);
      settled_.insert(id);
    }
    QSet<QString> read;
    const auto infos = finalInfos(card, stop, read);
    const auto keywords = card.index(results, infos, read, &libraryProblems);
    if (const auto premiere = card.writePremiere(results, keywords, infos))
      onMain(stop,
             [this, id, message = *premiere] { changeJob(id, [&](ImportJob& j) { j.premiereMessage = message; }); });
    auto request = card.resolveRequest(results, keywords);
    if (request) request = onMain(stop, [this, r = *request] { return parts_.apps.sharedResolve(r); });

    // What a resumed import found already copied was not moved by this run: counted, it would keep a speed no copy
    // reaches for the finish estimates of the cards to come.
    const double moved = std::max(double(card.plan.totalBytes) * double(card.dests.size() + 1) - double(carried), 0.0);
    const double speed = moved / std::max(seconds(started, ended), 1.0);
    // The library's notice comes once a run, and only where notifications show: the job says it each time, by its
    // first failed step (the others fail for the same reason).
    if (libraryProblems.size() > 1) libraryProblems = libraryProblems.mid(0, 1);
    onMain(stop, [this, card, results, verdict, ingest, report, request, speed, moved, reportProblems, libraryProblems,
                  unreadAfter] {
      if (unreadAfter.isEmpty()) {
        cardFinished(card, results, verdict, ingest, report, request, speed, moved);
      } else {
        // The folders the card no longer let list are named on the job with those never read.
        CardImport relisted = card;
        relisted.unreadFolders += unreadAfter;
        cardFinished(relisted, results, verdict, ingest, report, request, speed, moved);
      }
      if (!reportProblems.isEmpty() || !libraryProblems.isEmpty())
        changeJob(card.jobID, [&](ImportJob& j) { j.copyNotes += libraryProblems + reportProblems; });
    });
    prepareApps(card, results, request, stop);
    // The thumbnails take minutes on a card of many files: they hold only their paths, not the card's plan and
    // results, which go as this import ends.
    if (!stop.stop_requested())
      startWorker([this, work = thumbnailWork(card, results)](const std::stop_token& s) { importThumbnails(work, s); });
  } catch (const Stopped&) {
    // The controller goes away: nothing more reaches the screens.
  }
}

QList<CopyResult> ImportController::copyCard(const CardImport& card, const QDateTime& asked,
                                             const VerifiedCopier::Presence& present, std::stop_token stop,
                                             qint64& carried) {
  auto log = std::make_shared<FirstProgressLog>(card.cardLabel, asked);
  VerifiedCopier copier(card.dests.list(), card.plan.project.folderName(), chunk, card.keepDates, true, resumeFrom,
                        card.rereadCard);
  if (copyHooks_) copier.setHooks(*copyHooks_);
  copier.setPresence(present);
  const QString project = card.plan.project.folderName();
  const QString key = QStringLiteral("carte-") + card.jobID.toString(QUuid::WithoutBraces).toUpper();
  const QString label = QStringLiteral("Carte ") + card.cardLabel + QStringLiteral(" → ") + project;
  QSet<CopyCoordinator::Target> targets;
  for (const Destination& d : card.dests.list()) targets.insert({d.volumeUUID, project});

  const QUuid id = card.jobID;
  QPointer<ImportController> self(this);
  // Every card byte passes the copy pass once: once they all have, every file is written. Held as (bytes read by
  // the copy pass, bytes done at the last report); the copier reports from one thread at a time.
  auto read = std::make_shared<std::pair<qint64, qint64>>(0, 0);
  const qint64 cardBytes = card.plan.totalBytes;
  const VerifiedCopier::Progress progress = [self, id, log, read, cardBytes](const CopyProgress& report) {
    log->note();
    if (report.phase.kind == CopyProgress::Phase::Kind::copying) read->first += report.bytesDone - read->second;
    read->second = report.bytesDone;
    const bool writesDone = read->first >= cardBytes;
    Async::post(nullptr, [self, id, report, writesDone] {
      if (!self) return;
      self->changeJob(id, [&](ImportJob& j) {
        j.progress = report;
        j.step = ImportJob::stepOnProgress(j.step, report.phase.kind, writesDone);
      });
      self->progressNotice(id);
    });
  };
  auto results = parts_.imports.copies().run(
      key, CopyCoordinator::Kind::card, label, targets, [&] { return copier.run(card.plan, progress, stop); }, stop);
  if (!results) throw CancellationError();  // the same card already waits for its copy
  carried = copier.bytesCarriedOver();

  // Every file is settled: what an interrupted attempt left half-copied, in whatever folder, has no use any more.
  QSet<QString> leftNames;
  {
    std::lock_guard guard(runsLock_);
    leftNames = leftPartNames_.take(id);
  }
  if (!leftNames.isEmpty())
    for (const Destination& d : card.dests.list())
      VerifiedCopier::cleanLeftParts(d.rootPath + QLatin1Char('/') + project, leftNames, asked);

  // One result per planned copy: a file the copier gave no answer for is not verified anywhere. Answers are matched
  // by source file, never by target: the copier may have given a file another name than the planned one.
  QSet<QString> answered;
  for (const CopyResult& r : *results) answered.insert(r.file.source.path);
  for (const PlannedCopy& copy : card.plan.copies)
    if (!answered.contains(copy.source.path)) results->append(CopyResult(copy, 0, {}));
  return *results;
}

QHash<QString, MediaInfo> ImportController::finalInfos(const CardImport& card, std::stop_token stop,
                                                       QSet<QString>& read) {
  // The clock of a card still on screen may have been corrected during the copy.
  using Shown = std::pair<QHash<QString, MediaInfo>, QSet<QString>>;
  const auto [shifted, shownRead] = onMain(std::move(stop), [this, cardPath = card.cardPath]() -> Shown {
    const DetectedCard* shown = nullptr;
    if (parts_.cards.card() && parts_.cards.card()->volumePath == cardPath) {
      shown = &*parts_.cards.card();
    } else {
      for (const DetectedCard& c : parts_.cards.cardsWaiting())
        if (c.volumePath == cardPath) {
          shown = &c;
          break;
        }
    }
    if (!shown) return {};
    return {CameraClock::shifted(shown->infos, shown->inspection.files, shown->clockOffset),
            QSet<QString>(shown->infos.keyBegin(), shown->infos.keyEnd())};
  });
  read = card.read + shownRead;
  QHash<QString, MediaInfo> infos = card.infos;
  for (auto it = shifted.cbegin(); it != shifted.cend(); ++it) infos.insert(it.key(), it.value());
  return infos;
}

void ImportController::cardFinished(const CardImport& card, const QList<CopyResult>& results,
                                    const CardVerdict& verdict, const std::optional<qint64>& ingest,
                                    const std::optional<QString>& report,
                                    const std::optional<ResolvePrepRequest>& request, double speed, double moved) {
  QStringList failedFiles;
  // A target is named only where a checked copy of it exists.
  for (const CopyResult& r : results)
    if (!card.verifiedEverywhere(r))
      failedFiles.append(RelativePath::lastComponent(r.file.source.relativePath) +
                         (r.verifiedCopies() > 0 ? QStringLiteral(" (sur la carte) → ") + r.file.relativeTarget
                                                 : QStringLiteral(" (sur la carte) : aucune copie vérifiée")));
  const bool ok = failedFiles.isEmpty();
  // The folders of the card that were never read are named with the files that are not safe.
  for (const QString& folder : card.unreadFolders)
    failedFiles.append((folder.isEmpty() ? card.cardLabel : FsName::display(folder)) +
                       QStringLiteral(" (dossier de la carte illisible)"));
  // So are the entries of the card that no copy could take (links, special files).
  for (const QString& entry : card.leftAside)
    failedFiles.append(FsName::display(entry) + QStringLiteral(" (sur la carte, ni fichier ni dossier : pas copié)"));
  // And the copied files whose names the hash lists cannot write.
  for (const QString& target : card.unlisted(results))
    failedFiles.append(FsName::display(target) +
                       QStringLiteral(" (copié, mais nom impossible à écrire dans la liste ASC MHL)"));
  QStringList notes;
  for (const CopyResult& r : results)
    for (const QString& note : r.notes)
      if (!notes.contains(note)) notes.append(note);

  if (card.plan.totalBytes > 500'000'000) {
    AppSettings settings = parts_.settings.settings();
    settings.lastSpeed = speed;
    parts_.settings.setSettings(settings);
  }
  if (parts_.settings.settings().testerJournal) {
    if (services_.journalImportFinished)
      services_.journalImportFinished(int(results.size()), card.plan.totalBytes, speed > 0 ? int(moved / speed) : 0,
                                      ok);
  }

  QString body;
  changeJob(card.jobID, [&](ImportJob& j) {
    j.resolveRequest = request;
    if (request) j.resolveMessage = QStringLiteral("Resolve : préparation en cours…");
    if (card.captureOneOn) j.captureOneMessage = QStringLiteral("Capture One : préparation en cours…");
    j.step = ok ? ImportJob::Step::done : ImportJob::Step::failed;
    j.copyEnded = true;
    j.cardUnread =
        !card.unreadFolders.isEmpty() ||
        std::any_of(results.cbegin(), results.cend(), [](const CopyResult& r) { return r.hashText().isEmpty(); });
    j.nothingCopied = !results.isEmpty() &&
                      std::none_of(results.cbegin(), results.cend(), [](const CopyResult& r) { return r.written(); });
    // Every file is settled, copied or given up: the progress ends at its total, with nothing left to wait for.
    if (j.progress) {
      j.progress->bytesDone = j.progress->bytesTotal;
      j.progress->finishAt.reset();
    }
    j.finishedAt = QDateTime::currentDateTimeUtc();
    j.failedFiles = failedFiles;
    j.copyNotes = notes;
    j.reportPath = report;
    j.formatable = verdict.formatable;
    j.singleCopy = verdict.singleCopy;
    j.message = verdict.message;
    if (verdict.ignoredTwinsLeft) j.ignoredTwins = int(card.ignoredTwins.size());
    j.ingestID = ingest;
    // On an editing station, the central's receipt for these files is what turns the card green.
    j.waitsForCentral = ok && ingest && verdict.waitsForBackup && card.inEvent &&
                        parts_.settings.settings().eventRole == StationRole::monteur;
    body = verdict.message;
  });

  UserNotice notice;
  notice.sound = QStringLiteral("Glass");
  notice.title = failedFiles.isEmpty() ? QStringLiteral("Import terminé") : QStringLiteral("Import incomplet");
  notice.body = body;
  UserNotices::post(notice);

  parts_.projects.refreshPending();
  parts_.projects.refresh(false);
  parts_.library.bumpIndexVersion();
  // Ejected under another import of it, the card would stop that one: the last import of the whole card ejects it.
  if (verdict.eject && services_.eject && !ImportJob::readByAnother(parts_.imports.jobs(), card.cardPath, card.jobID))
    services_.eject(card.jobID);
  if (services_.eventImportFinished) services_.eventImportFinished(job(card.jobID));
  if (services_.studioImportFinished)
    services_.studioImportFinished(card.plan.project.folderName(), card.dests.work.volumeUUID);
  if (services_.describerImportFinished) services_.describerImportFinished();
  // The slot is free: the next card copies while this one prepares its hand-offs.
  parts_.imports.queue().finished(card.jobID);
  {
    std::lock_guard guard(runsLock_);
    settled_.remove(card.jobID);
  }
  QTimer::singleShot(10'000, this, [this] {
    if (services_.describerKick) services_.describerKick();
  });
}

void ImportController::cardStopped(const CardImport& card, const QDateTime& started) {
  if (!card.db) return;
  const auto ingest = LibraryGuard::dbTry(
      QStringLiteral("registre de l'import arrêté"),
      [&] {
        return card.db->recordIngest(card.plan, StoppedImport::unverifiedResults(card.plan), int(card.dests.size()),
                                     IngestRecord::Status::failed, card.cardLabel, started,
                                     QDateTime::currentDateTimeUtc(), card.dests.work, std::nullopt);
      },
      LibraryGuard::Copies::notVerified);
  if (ingest && !card.operatorName.isEmpty())
    LibraryGuard::dbTry(
        QStringLiteral("opérateur de la carte"), [&] { card.db->setCardOperator(*ingest, card.operatorName); },
        LibraryGuard::Copies::notVerified);
}

void ImportController::importStoppedOnScreen(const CardImport& card, const QString& message, const UserNotice& notice) {
  changeJob(card.jobID, [&](ImportJob& j) {
    if (j.step != ImportJob::Step::failed) j.stoppedAt = j.step;
    j.step = ImportJob::Step::failed;
    j.finishedAt = QDateTime::currentDateTimeUtc();
    j.message = message;
  });
  for (const CardQueue::Entry& entry : parts_.imports.queue().saved())
    if (entry.id == card.jobID) {
      parts_.imports.failedEntries().insert(card.jobID, entry);
      break;
    }
  UserNotice told = notice;
  told.sound = QStringLiteral("Glass");
  UserNotices::post(told);
  if (services_.eventImportFinished) services_.eventImportFinished(job(card.jobID));
}
