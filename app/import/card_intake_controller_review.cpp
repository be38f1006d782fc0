// CardIntakeController: the review of the shown card, computed on the pool from a snapshot of the model taken here.
#include "app/import/card_intake_controller.h"

#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/settings_model.h"

#include "core/events/card_verdict.h"
#include "core/ingest/destination_check.h"
#include "platform/async.h"
#include "platform/heap_tuning.h"

#include <algorithm>

namespace {

// Files past which a card's replaced review hands its pages back.
constexpr qsizetype largeReview = 1000;

// What one review needs besides the plan's inputs; all read on the main thread.
struct ReviewJob {
  CardIntakeController::PlanInputs plan;
  CardIntakeController::BlockerInputs blockers;
  std::optional<QString> indexFolder;  // the project's folder to index again before planning
  // The folder's index already told, to compare the new one with here rather than on the main thread.
  std::optional<ProjectMatch::Index> toldIndex;
  std::optional<QString> photoFolder;  // the project's folder whose photo day folders are looked for
  bool twoDisks = false;
  std::shared_ptr<const std::atomic<bool>> wanted;  // off: the card left the screen, the rest is not needed
};

struct ReviewDone {
  CardIntakeController::Review review;
  std::optional<QString> indexFolder;
  std::optional<ProjectMatch::Index> index;  // built for this review
  bool sameAsTold = false;                   // it holds the files of the index already told
  bool rename = false;
  QList<int> renameTaken;
  std::optional<QString> photoFolder;
  std::optional<bool> photoFolders;
  bool abandoned = false;  // stopped half-way: its review is not one to show
};

ReviewDone runReview(ReviewJob job) {
  ReviewDone done;
  done.rename = job.plan.rename;
  done.indexFolder = job.indexFolder;
  done.photoFolder = job.photoFolder;
  if (job.photoFolder) done.photoFolders = CardIntakeController::hasPhotoFolders(*job.photoFolder);
  if (job.indexFolder) {
    done.index = ProjectMatch::index(*job.indexFolder);
    job.plan.index = done.index;
    done.sameAsTold = job.toldIndex && *job.toldIndex == *done.index;
    job.toldIndex.reset();
  }
  CardIntakeController::Review& r = done.review;
  const auto abandon = [&] {
    done.abandoned = !*job.wanted;
    return done.abandoned;
  };
  // Each plan of a card of many files is long and large: none is made once its card has gone.
  if (abandon()) return done;
  // A card file changed since its bytes were read (new bytes under its old size and date) counts as saved again
  // only once it is read anew and found equal to its copies; the reading that follows the review does it.
  if (job.plan.card.hashes) job.plan.card.hashes->forgetChanged();
  r.plan = CardIntakeController::planFrom(job.plan, false, &done.renameTaken);
  if (!r.plan) return done;
  r.warnings = CardIntakeController::diskWarningsFrom(job.plan.destinations, job.twoDisks);
  std::optional<IngestPlan> wholeChecked;
  QSet<QString> wholeInProject;  // files of the whole card whose samples are the project file's
  if (abandon()) return done;
  // Without copies of the card known to the library nor files in the project to match, the disks change nothing
  // in the plan: the plan of the whole card shown is also the disk-checked one, not made a second time.
  const bool disksChangeNothing =
      job.plan.card.known.value(job.plan.project->folderName()).isEmpty() &&
      (job.plan.event || job.plan.archiveStation || !job.plan.index || job.plan.index->isEmpty());
  if (job.plan.card.inspection.unreadFolders.isEmpty()) {
    CardIntakeController::PlanInputs whole = job.plan;
    whole.card.selection.reset();
    wholeChecked = disksChangeNothing && !job.plan.card.selection
                       ? r.plan
                       : CardIntakeController::planFrom(whole, true, nullptr, &wholeInProject);
    r.savedCopies = CardIntakeController::savedOn(job.plan.card, wholeChecked, job.plan.destinations);
  }
  // What the disks hold of the whole card, for the card's picker: from the whole card's checked plan, made here
  // once rather than again beside it.
  const auto savedPaths = [&r, &wholeInProject](const IngestPlan& whole) {
    r.inProjectWhole = QStringList(wholeInProject.cbegin(), wholeInProject.cend());
    QStringList paths;
    paths.reserve(whole.skipped.size());
    for (const CardFile& f : whole.skipped) paths << f.relativePath;
    return paths;
  };
  if (wholeChecked) {
    r.savedWhole = savedPaths(*wholeChecked);
  } else if (job.plan.card.selection && !abandon()) {
    CardIntakeController::PlanInputs whole = job.plan;
    whole.card.selection.reset();
    if (const std::optional<IngestPlan> plan = CardIntakeController::planFrom(whole, true, nullptr, &wholeInProject))
      r.savedWhole = savedPaths(*plan);
  }
  if (!wholeChecked && abandon()) return done;
  // The card's import plan with the disks checked; a card taken whole has just been planned so.
  r.importPlan =
      wholeChecked && !job.plan.card.selection
          ? std::move(wholeChecked)
          : CardIntakeController::planFrom(job.plan, true, nullptr,
                                           r.savedWhole || job.plan.card.selection ? nullptr : &wholeInProject);
  // Without a selection, the import's plan is the whole card's.
  if (!r.savedWhole && !job.plan.card.selection && r.importPlan) r.savedWhole = savedPaths(*r.importPlan);
  // The plan shown is the one the import would run, one set of rows for both: a file the library calls saved but a
  // disk no longer holds (or holds cut short) is shown to copy, never as already saved, and its room is counted.
  if (r.importPlan) r.plan = r.importPlan;
  const QList<Destination> destinations = job.plan.destinations ? job.plan.destinations->list() : QList<Destination>();
  for (const Destination& d : destinations)
    if (const auto problem = CardIntakeController::destinationProblem(d, *r.plan)) r.diskProblems.append(*problem);
  r.blockers = CardIntakeController::blockersFrom(job.blockers, *r.plan, job.plan.card, true);
  // The plans of a card of many files make and drop tens of megabytes of names on the way: handed back now, not
  // kept resident while the card waits on screen and its import starts beside them.
  if (job.plan.card.inspection.files.size() >= largeReview) HeapTuning::releaseFreePages();
  return done;
}

}  // namespace

std::optional<int> CardIntakeController::savedOn(const DetectedCard& card, const std::optional<IngestPlan>& checked,
                                                 const std::optional<Destinations>& destinations) {
  // Files of a folder that could not be read may be anywhere but on the disks.
  if (!card.inspection.unreadFolders.isEmpty()) return std::nullopt;
  // Two destinations on one physical disk hold one copy.
  if (checked && checked->copies.isEmpty() && !checked->skipped.isEmpty())
    return destinations ? CardVerdict::diskCount(destinations->list()) : 0;
  return std::nullopt;
}

CacheKey CardIntakeController::reviewKey(const DetectedCard& card) const {
  CacheKey key = planMemoKey(card, false);
  if (const std::optional<Destinations> destinations = parts_.disks.importDestinations()) {
    const QList<VolumeIdentity>& volumes = parts_.disks.volumes();
    for (const Destination& d : destinations->list()) {
      key << d.rootPath;
      // A clone of the disk plugged in or out beside it blocks the import or frees it.
      key << qint64(std::count_if(volumes.begin(), volumes.end(),
                                  [&d](const VolumeIdentity& v) { return v.uuid == d.volumeUUID; }));
      // Another copy starting or ending there takes room or gives it back.
      key << VerifiedCopier::promisedOn(d.volumeUUID);
    }
  }
  key << parts_.settings.settings().workDisks.size();
  // The disks are looked at again now and then, as the free space and the copies on them change.
  key << qint64(now().toSecsSinceEpoch() / savedFresh.count());
  return key;
}

std::optional<QString> CardIntakeController::takeCachedIndex(PlanInputs& plan) const {
  if (!plan.project || plan.event || plan.archiveStation) return std::nullopt;
  const std::optional<QString> folder = projectFolderOnWork(plan.project->folderName());
  if (!folder) return std::nullopt;
  const auto cached = projectIndexCache_.constFind(*folder);
  if (cached == projectIndexCache_.cend() || !indexStillFresh(cached->date, now())) return folder;
  plan.index = cached->index;
  return std::nullopt;
}

std::optional<QStringList> CardIntakeController::savedOnDisks(const DetectedCard& card) const {
  // Only read: asked by a screen whose card may have left, it never starts a review (one for a card no longer shown
  // is dropped, and would be asked for again). A review of other choices (another project, other disks) says
  // nothing of these.
  if (review_.card != card.id || review_.key.isEmpty() || review_.key != reviewKey(card)) return std::nullopt;
  return review_.savedWhole;
}

QStringList CardIntakeController::inProjectOnDisks(const DetectedCard& card) const {
  if (review_.card != card.id || review_.key.isEmpty() || review_.key != reviewKey(card)) return {};
  return review_.inProjectWhole;
}

const CardIntakeController::Review& CardIntakeController::review(const DetectedCard& card) {
  static const Review none;
  // The import being made ready takes the card's place: nothing more is planned for it meanwhile.
  if (preparing_) return review_.card == card.id ? review_ : none;
  const CacheKey key = reviewKey(card);
  if (review_.key != key) {
    if (reviewBusy_)
      reviewPending_ = true;
    else
      startReview(card, key);
  }
  return review_.card == card.id ? review_ : none;
}

void CardIntakeController::startReview(const DetectedCard& card, const CacheKey& key) {
  ReviewJob job;
  job.plan = planInputs(card);
  // A card of hundreds of gigabytes takes minutes to read: the review answers at once from what is read, and the
  // reading goes on beside it.
  job.plan.readCard = false;
  job.blockers = blockerInputs();
  job.blockers.destinations = job.plan.destinations;  // the disks planned for are the disks checked
  job.twoDisks = parts_.cards.twoDisks();
  if (parts_.cards.selectedProject()) job.photoFolder = projectFolderOnWork(*parts_.cards.selectedProject());
  job.indexFolder = takeCachedIndex(job.plan);
  quint64 toldGeneration = 0;
  if (job.indexFolder)
    if (const auto it = projectIndexCache_.constFind(*job.indexFolder); it != projectIndexCache_.cend() && it->told) {
      job.toldIndex = it->index;
      toldGeneration = it->generation;
    }
  reviewWanted_ = std::make_shared<std::atomic<bool>>(true);
  job.wanted = reviewWanted_;
  reviewBusy_ = true;
  reviewPending_ = false;
  const quint64 generation = ++reviewGeneration_;
  const QUuid id = card.id;
  const quint64 writes = fileWrites();
  Async::run(
      this, [job = std::move(job)] { return runReview(job); },
      [this, generation, id, key, writes, toldGeneration, files = card.inspection.files](ReviewDone done) {
        if (generation != reviewGeneration_) return;
        reviewBusy_ = false;
        // "Importer" was pressed meanwhile: this review is of no more use, and its plans go before the import's
        // are made.
        if (preparing_) {
          reviewPending_ = false;
          Async::run([old = std::make_shared<ReviewDone>(std::move(done))] { *old = ReviewDone(); });
          if (std::function<void()> next = std::exchange(afterReview_, nullptr)) next();
          return;
        }
        if (done.index) {
          // The same files as the index told, still kept: that one stays, read now, and this one goes on the pool.
          const auto it = projectIndexCache_.find(*done.indexFolder);
          if (done.sameAsTold && it != projectIndexCache_.end() && it->generation == toldGeneration) {
            it->date = now();
            Async::run([index = std::exchange(done.index, std::nullopt)] {});
          } else {
            keepIndex(*done.indexFolder, *done.index);
          }
        }
        if (done.photoFolders) photoFoldersMemo_.insert(*done.photoFolder, {now(), *done.photoFolders});
        // A result for choices changed in the meantime is dropped; the current ones are reviewed instead.
        const std::optional<DetectedCard>& shown = parts_.cards.card();
        if (!shown) {
          reviewPending_ = false;
          review_ = Review();
          emit reviewChanged();
          return;
        }
        const CacheKey current = reviewKey(*shown);
        // One left half-way while its card was away is made again for the card shown now.
        if (done.abandoned) {
          reviewPending_ = false;
          startReview(*shown, current);
          return;
        }
        const bool superseded = shown->id != id || current != key;
        // Made for choices changed since: dropped for a newer one, unless the card had none yet to show.
        if (superseded && (shown->id != id || review_.card == id)) {
          startReview(*shown, current);
          return;
        }
        done.review.key = key;
        done.review.card = id;
        done.review.fileWrites = writes;
        done.review.files = files;
        // The review replaced goes on the pool. A card of many files is reviewed again every twenty seconds while it is
        // shown, each time making its plans anew: the pages the replaced ones free go back too, or the allocator
        // would keep hundreds of megabytes of them while the card waits for its import.
        auto old = std::make_shared<Review>(std::exchange(review_, std::move(done.review)));
        Async::run([old = std::move(old)] {
          const bool large = old->plan && old->plan->copies.size() >= largeReview;
          *old = Review();
          if (large) HeapTuning::releaseFreePages();
        });
        reviewPending_ = false;
        if (superseded) startReview(*shown, current);
        readKnownFiles(*shown);
        if (review_.plan && done.rename && renameTaken_ != done.renameTaken) {
          renameTaken_ = done.renameTaken;
          emit renameTakenChanged();
        }
        emit reviewChanged();
      });
}

void CardIntakeController::readKnownFiles(const DetectedCard& card) {
  if (!card.hashes || readingCards_.contains(card.id) || !card.inspection.unreadFolders.isEmpty()) return;
  const std::optional<QString> project = parts_.cards.selectedProject();
  if (!project) return;
  QList<CardFile> toRead = filesToCompare(card, *project);
  if (toRead.isEmpty()) return;
  readingCards_.insert(card.id);
  const QUuid id = card.id;
  readFromCard(card, std::move(toRead), [this, id] {
    readingCards_.remove(id);
    // The files read change the review's key: the screens' next look makes a new one.
    emit reviewChanged();
  });
}

QList<CardFile> CardIntakeController::filesToCompare(const DetectedCard& card, const QString& project) {
  QList<CardFile> files;
  const auto known = card.known.constFind(project);
  if (!card.hashes || known == card.known.cend()) return files;
  // Only files whose copies carry a digest can be found saved by reading them.
  for (const CardFile& f : card.inspection.files)
    if (const auto k = known->constFind(FileFingerprint::of(f)); k != known->cend() && !k->hashes.isEmpty())
      if (!card.hashes->known(f)) files.append(f);
  return files;
}

void CardIntakeController::readFromCard(const DetectedCard& card, QList<CardFile> files, std::function<void()> done) {
  Async::run(
      this,
      [hashes = card.hashes, files = std::move(files), stop = stop_.get_token()] {
        for (const CardFile& f : files) {
          if (stop.stop_requested()) return;
          hashes->read(f, stop);
        }
      },
      [done = std::move(done)] { done(); });
}
