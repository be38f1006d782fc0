// CardIntakeController: "Importer". The card's plan is made ready on the pool, from the last review when it still
// holds, and the card is queued with it on the main thread.
#include "app/import/card_intake_controller.h"

#include "app/model/cards_model.h"
#include "app/model/library_model.h"
#include "core/database/app_database.h"
#include "core/ingest/ingest_planner.h"
#include "platform/async.h"
#include "platform/heap_tuning.h"

namespace {

// Files past which the pages the last review freed go back to the system before the import plans.
constexpr qsizetype largeCard = 1000;

struct PrepareJob {
  CardIntakeController::PlanInputs plan;
  std::optional<QString> indexFolder;  // the project's folder to index again before planning
  // The last review's import plan when it still holds (its rows stay shared with the review shown meanwhile);
  // else the last review itself, let go before anything else is made.
  std::optional<IngestPlan> reviewed;
  std::shared_ptr<CardIntakeController::Review> review;
};

struct PrepareDone {
  std::optional<IngestPlan> plan;
  std::optional<QString> indexFolder;
  std::optional<ProjectMatch::Index> index;  // built for this plan
  QList<int> renameTaken;
};

PrepareDone runPrepare(PrepareJob job) {
  PrepareDone done;
  std::optional<IngestPlan> reused = std::move(job.reviewed);
  job.reviewed.reset();
  if (job.review) *job.review = CardIntakeController::Review();
  // The review made its plan without reading the card: every file it calls saved is looked at again on the disks,
  // which may have lost a copy since.
  if (reused && CardIntakeController::stillSaved(*reused, job.plan)) {
    done.plan = std::move(reused);
    // What the screens made and dropped while the card waited goes back before the copy sets up its tables.
    if (job.plan.card.inspection.files.size() >= largeCard) HeapTuning::releaseFreePages();
    return done;
  }
  reused.reset();
  if (job.plan.card.inspection.files.size() >= largeCard) HeapTuning::releaseFreePages();
  if (job.indexFolder) {
    done.indexFolder = job.indexFolder;
    done.index = ProjectMatch::index(*job.indexFolder);
    job.plan.index = done.index;
  }
  done.plan = CardIntakeController::planFrom(job.plan, true, &done.renameTaken);
  return done;
}

}  // namespace

quint64 CardIntakeController::fileWrites() const {
  const std::shared_ptr<AppDatabase>& db = parts_.library.db();
  return db ? db->queue().fileWrites() : 0;
}

bool CardIntakeController::reviewStillHolds(const DetectedCard& card) const {
  // The listing is compared by identity: a card whose files were listed again holds another list.
  return review_.card == card.id && review_.importPlan && !review_.key.isEmpty() && review_.key == reviewKey(card) &&
         review_.fileWrites == fileWrites() && review_.files.size() == card.inspection.files.size() &&
         review_.files.constData() == card.inspection.files.constData();
}

bool CardIntakeController::stillSaved(const IngestPlan& plan, const PlanInputs& in) {
  if (plan.skipped.isEmpty()) return true;
  if (!in.project || !in.destinations) return false;
  // The saved files are put through the planner's own test again, alone.
  IngestPlan saved{plan.project, plan.camera, {}, {}, 0, {}};
  saved.copies.reserve(plan.skipped.size());
  for (const CardFile& f : plan.skipped) saved.copies.append(PlannedCopy{f, QString()});
  IngestPlanner::CardHash cardHash;
  if (const std::shared_ptr<CardFileHashes> hashes = in.card.hashes)
    cardHash = [hashes](const CardFile& f) { return hashes->known(f); };
  const IngestPlan again = IngestPlanner::applyKnown(saved, in.card.known.value(in.project->folderName()),
                                                     in.destinations->list(), true, cardHash);
  return again.copies.isEmpty() && again.skipped.size() == plan.skipped.size();
}

void CardIntakeController::prepareImport(const DetectedCard& card, const CardQueue::Entry& entry) {
  preparing_ = card.id;
  // A review under way ends first (it stops at its next plan): a card of tens of thousands of files never has the
  // review's plans and the import's at once.
  if (reviewBusy_) {
    afterReview_ = [this, card, entry] { prepareImport(card, entry); };
    emit reviewChanged();
    return;
  }
  PrepareJob job;
  const bool reuse = reviewStillHolds(card);
  job.plan = planInputs(card);
  // As in the review: reading the card takes minutes; the import checks the rest where the copies lie.
  job.plan.readCard = false;
  job.indexFolder = takeCachedIndex(job.plan);
  // A review that still holds stays on screen until the card is queued: its rows are the import's. Another goes
  // now, before the card is planned again.
  if (reuse) {
    job.reviewed = review_.importPlan;
  } else {
    job.review = std::make_shared<Review>(std::exchange(review_, Review()));
    emit reviewChanged();
  }
  const bool rename = job.plan.rename;
  Async::run(
      this, [job = std::move(job)] { return runPrepare(job); },
      [this, card, entry, rename](PrepareDone done) {
        if (done.index) keepIndex(*done.indexFolder, *done.index);
        if (rename && done.plan && renameTaken_ != done.renameTaken) {
          renameTaken_ = done.renameTaken;
          emit renameTakenChanged();
        }
        queuePrepared(card, entry, std::move(done.plan));
      });
}

void CardIntakeController::queuePrepared(const DetectedCard& card, const CardQueue::Entry& entry,
                                         std::optional<IngestPlan> plan) {
  preparing_.reset();
  prepared_ = Prepared{card.id, std::move(plan)};
  const bool queued = enqueue(card, entry);
  prepared_.reset();
  const std::optional<DetectedCard>& shown = parts_.cards.card();
  if (queued && shown && shown->id == card.id)
    showNextCard();
  else
    emit reviewChanged();  // the card stays, or another is shown: its review is made again
}

void CardIntakeController::enqueuePlanned(const DetectedCard& card, const CardQueue::Entry& entry,
                                          std::function<void(bool)> then) {
  if (!services_.entryPlan) {
    then(enqueue(card, entry));
    return;
  }
  // The plan the road would make here, with the disks checked and the project folder read: made on the pool, on
  // what the model says now, and handed to the road as the plan "Importer" makes ready is.
  const auto [own, choices] = services_.entryPlan(card, entry);
  PrepareJob job;
  job.plan = planInputs(own, choices);
  // Reading a card takes minutes: the plan counts what is read of it, the import checks the rest.
  job.plan.readCard = false;
  job.indexFolder = takeCachedIndex(job.plan);
  const bool rename = job.plan.rename;
  Async::run(
      this, [job = std::move(job)] { return runPrepare(job); },
      [this, card, entry, id = own.id, rename, then = std::move(then)](PrepareDone done) {
        if (done.index) keepIndex(*done.indexFolder, *done.index);
        if (rename && renameTaken_ != done.renameTaken) {
          renameTaken_ = done.renameTaken;
          emit renameTakenChanged();
        }
        prepared_ = Prepared{id, std::move(done.plan)};
        const bool queued = enqueue(card, entry);
        prepared_.reset();
        then(queued);
      });
}

std::optional<std::optional<IngestPlan>> CardIntakeController::takePreparedPlan(const DetectedCard& card) {
  if (!prepared_ || prepared_->card != card.id) return std::nullopt;
  std::optional<std::optional<IngestPlan>> plan(std::move(prepared_->plan));
  prepared_.reset();
  return plan;
}
