// CardIntakeController: "Importer". The card's plan is made ready on the pool, from the last review when it still
// holds, and the card is queued with it on the main thread.
#include "app/import/card_intake_controller.h"
#include "app/model/imports_model.h"
#include "app/model/window_model.h"

#include "app/import/card_import.h"
#include "app/import/import_controller.h"
#include "app/model/cards_model.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "core/database/app_database.h"
#include "core/ingest/ingest_planner.h"
#include "platform/async.h"
#include "platform/heap_tuning.h"

namespace {

// Files past which the pages the last review freed go back to the system before the import plans.
constexpr qsizetype largeCard = 1000;

}  // namespace

struct CardIntakeController::PrepareDone {
  std::optional<IngestPlan> plan;
  std::optional<QString> indexFolder;
  std::optional<ProjectMatch::Index> index;  // built for this plan
  QList<int> renameTaken;
  QStringList problems;
  VerifiedCopier::Presence present;
};

struct CardIntakeController::PrepareJob {
  PlanInputs plan;
  std::optional<QString> indexFolder;  // the project's folder to index again before planning
  // The last review's import plan when it still holds (its rows stay shared with the review shown meanwhile);
  // else the last review itself, let go before anything else is made.
  std::optional<IngestPlan> reviewed;
  std::shared_ptr<Review> review;
  // What the road checks next, checked here in its order: the resumed entry's targets put in the plan, then what
  // blocks it and where each destination is mounted, on the road's destinations.
  CardQueue::Entry entry;
  BlockerInputs blockers;
  Prepared made;  // what the plan is made for
};

CardIntakeController::PrepareDone CardIntakeController::planPrepared(PrepareJob& job) {
  PrepareDone done;
  std::optional<IngestPlan> reused = std::move(job.reviewed);
  job.reviewed.reset();
  if (job.review) *job.review = Review();
  // The review made its plan without reading the card: every file it calls saved is looked at again on the disks,
  // which may have lost a copy since.
  if (reused && stillSaved(*reused, job.plan)) {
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
  done.plan = planFrom(job.plan, true, &done.renameTaken);
  return done;
}

CardIntakeController::PrepareDone CardIntakeController::runPrepare(PrepareJob job) {
  PrepareDone done = planPrepared(job);
  if (done.plan) {
    ImportController::keepResumedTargets(*done.plan, job.entry);
    done.problems = blockersFrom(job.blockers, *done.plan, job.plan.card, true);
  }
  if (job.blockers.destinations) done.present = presenceOf(job.blockers.destinations->list());
  return done;
}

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
  // What the card's review shows as blocking when "Importer" is pressed: a refusal for another reason (the import
  // plans the disks again) is said, or the press would go unanswered.
  const std::optional<QStringList> shown =
      review_.card == card.id ? std::optional<QStringList>(review_.blockers) : std::nullopt;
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
  const auto [own, choices] = roadPlan(card, entry);
  job.entry = entry;
  job.blockers = blockerInputs(choices);
  job.made = Prepared{own.id, choices, job.blockers.destinations, {}, job.plan.destinations, {}, false, {}, {}};
  if (job.plan.project) job.made.project = job.plan.project->folderName();
  runPrepared(
      card, entry, std::move(job),
      [this, id = card.id, shown](bool queued) {
        const std::optional<DetectedCard>& onScreen = parts_.cards.card();
        if (queued && onScreen && onScreen->id == id) {
          showNextCard();
          return;
        }
        emit reviewChanged();  // the card stays, or another is shown: its review is made again
        if (queued || !shown) return;
        QStringList unseen;
        for (const QString& problem : parts_.imports.lastEnqueueProblems())
          if (!shown->contains(problem)) unseen << problem;
        if (!unseen.isEmpty()) parts_.window.report(unseen.join(QLatin1Char(' ')));
      },
      true);
}

std::pair<DetectedCard, CardChoices> CardIntakeController::roadPlan(const DetectedCard& card,
                                                                    const CardQueue::Entry& entry) const {
  if (services_.entryPlan) return services_.entryPlan(card, entry);
  return {card, parts_.cards.choices()};
}

void CardIntakeController::runPrepared(const DetectedCard& card, const CardQueue::Entry& entry, PrepareJob job,
                                       std::function<void(bool)> then, bool importing, bool oncePerCard) {
  const bool rename = job.plan.rename;
  Prepared made = job.made;
  Async::run(
      this, [job = std::move(job)] { return runPrepare(job); },
      [this, card, entry, rename, importing, oncePerCard, made = std::move(made),
       then = std::move(then)](PrepareDone done) mutable {
        if (done.index) keepIndex(*done.indexFolder, *done.index);
        if (rename && done.plan && renameTaken_ != done.renameTaken) {
          renameTaken_ = done.renameTaken;
          emit renameTakenChanged();
        }
        // A disk unplugged, another chosen, or the choices changed while the pool worked: a plan for the old ones is
        // not queued.
        const auto [own, choices] = roadPlan(card, entry);
        if (!preparedFor(made, own, choices)) {
          enqueuePlanned(card, entry, std::move(then), importing, oncePerCard);
          return;
        }
        // Two imports of one card into one project would copy and record it twice.
        if (oncePerCard && done.plan && !done.plan->copies.isEmpty() &&
            copiedIntoProject(card, done.plan->project.folderName())) {
          if (importing) preparing_.reset();
          return;
        }
        if (importing) preparing_.reset();
        made.plan = std::move(done.plan);
        made.problems = std::move(done.problems);
        made.present = std::move(done.present);
        prepared_ = std::move(made);
        const bool queued = enqueue(card, entry);
        prepared_.reset();
        then(queued);
      });
}

bool CardIntakeController::preparedFor(const Prepared& prepared, const DetectedCard& card,
                                       const CardChoices& choices) const {
  if (prepared.card != card.id || prepared.choices != choices) return false;
  const std::optional<Destinations> now = parts_.disks.importDestinations(choices);
  const std::optional<ProjectName> project =
      choices.project ? ProjectName::existingFolder(*choices.project) : std::nullopt;
  return prepared.destinations == now && prepared.planDestinations == now &&
         prepared.project == (project ? std::optional<QString>(project->folderName()) : std::nullopt);
}

void CardIntakeController::enqueuePlanned(const DetectedCard& card, const CardQueue::Entry& entry,
                                          std::function<void(bool)> then, bool importing, bool oncePerCard) {
  if (!services_.entryPlan) {
    if (importing) preparing_.reset();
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
  job.entry = entry;
  job.blockers = blockerInputs(choices);
  job.made = Prepared{own.id, choices, job.blockers.destinations, {}, job.plan.destinations, {}, false, {}, {}};
  if (job.plan.project) job.made.project = job.plan.project->folderName();
  runPrepared(card, entry, std::move(job), std::move(then), importing, oncePerCard);
}

std::optional<std::optional<IngestPlan>> CardIntakeController::takePreparedPlan(const DetectedCard& card,
                                                                                const CardChoices& choices) {
  if (!prepared_ || prepared_->taken || !preparedFor(*prepared_, card, choices)) return std::nullopt;
  prepared_->taken = true;
  return std::optional<std::optional<IngestPlan>>(std::move(prepared_->plan));
}

std::optional<QStringList> CardIntakeController::preparedBlockers(const DetectedCard& card,
                                                                  const CardChoices& choices) const {
  if (!prepared_ || !prepared_->taken || !preparedFor(*prepared_, card, choices)) return std::nullopt;
  return prepared_->problems;
}

VerifiedCopier::Presence CardIntakeController::preparedPresence(const DetectedCard& card,
                                                                const Destinations& destinations) const {
  if (!prepared_ || prepared_->card != card.id || prepared_->destinations != destinations) return {};
  return prepared_->present;
}
