/*
 * Answers the import screen's questions and carries out its commands by passing them to the
 * controllers and models held by the application model. It keeps nothing but a reference to that
 * model, so each answer is asked for again at each call. In the other direction, signals from the
 * intake, the library and the archives are merged into a single change signal, which does not say
 * what changed; a listener has to read again whatever it shows.
 */
#include "app/model/app_import_services.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/model/app_model.h"

// The model is held by reference and must outlive this object.
AppImportServices::AppImportServices(AppModel& model, QObject* parent) : ImportScreenServices(parent), model_(model) {
  // What the controllers learn in the background changes the plan and the lines drawn from it.
  CardIntakeController& intake = model_.intake();
  // The loop compiles only because these signals share one member-pointer type; a signal with
  // other parameters, or from another class, needs its own connection.
  for (auto signal : {&CardIntakeController::indexTickChanged, &CardIntakeController::renameTakenChanged,
                      &CardIntakeController::stationReadingChanged, &CardIntakeController::ejectingChanged,
                      &CardIntakeController::reviewChanged})
    connect(&intake, signal, this, &ImportScreenServices::changed);
  // Known copies come from the library.
  connect(&model_.libraryModel(), &LibraryModel::indexVersionChanged, this, &ImportScreenServices::changed);
  // The shoot disk offered and the shoot-return list.
  connect(&model_.archivesModel(), &ArchivesModel::shootChanged, this, &ImportScreenServices::changed);
}

// The shown card's answers come from its last review; the disks are read in the background.
std::optional<IngestPlan> AppImportServices::plan(const DetectedCard& card) { return model_.intake().review(card).plan; }
bool AppImportServices::reviewing() const { return model_.intake().reviewing(); }
// The plan passed in is ignored, here and for the disk problems: both come from the intake's last
// review, so they match a plan only if it comes from that same review.
QStringList AppImportServices::blockers(const IngestPlan&) { return model_.intake().lastReview().blockers; }
QList<DestinationProblem> AppImportServices::diskProblems(const IngestPlan&) {
  return model_.intake().lastReview().diskProblems;
}
// Unlike the blockers, the estimate does use the plan it is given.
std::optional<QDateTime> AppImportServices::estimatedFinish(const IngestPlan& plan) const {
  return model_.imports().estimatedFinish(plan);
}

QStringList AppImportServices::warnings() { return model_.intake().lastReview().warnings; }
// Goes through the same review call as the plan, with the card as its key, whereas the warnings
// above take no card and read the last review.
std::optional<int> AppImportServices::savedCopies(const DetectedCard& card) {
  return model_.intake().review(card).savedCopies;
}

bool AppImportServices::rawOnly(const DetectedCard& card) const { return model_.rawOnly(card); }

bool AppImportServices::projectHasPhotoFolders(const QString& project) {
  return model_.intake().projectHasPhotoFolders(project);
}

// Repacks each name and count into the screen's own type, keeping the controller's order.
QList<ImportScreenServices::Keyword> AppImportServices::autoKeywords(const DetectedCard& card) {
  QList<Keyword> keywords;
  for (const auto& [name, count] : model_.intake().autoKeywords(card)) keywords.append({name, count});
  return keywords;
}

void AppImportServices::setByDay(bool on) { model_.intake().setByDay(on); }

void AppImportServices::startImport() { model_.intake().startImport(); }
// Commands on a job go to different owners: ejecting to the application model, the Resolve retry
// to the imports, and removal from the queue to the intake.
void AppImportServices::eject(const QUuid& job) { model_.eject(job); }
void AppImportServices::retryResolve(const QUuid& job) { model_.imports().retryResolve(job); }
void AppImportServices::removeFromQueue(const QUuid& job) { model_.intake().removeFromQueue(job); }
std::optional<QDateTime> AppImportServices::queueFinish() const { return model_.imports().queueFinish(); }

bool AppImportServices::resolveInstalled() const { return model_.editingApps().resolveInstalled(); }
bool AppImportServices::captureOneInstalled() const { return model_.editingApps().captureOneInstalled(); }
bool AppImportServices::lightroomInstalled() const { return model_.editingApps().lightroomInstalled(); }

std::optional<VolumeIdentity> AppImportServices::shootOffer() const { return model_.archivesModel().shootOffer(); }
void AppImportServices::dismissShootOffer() { model_.archivesModel().dismissShootOffer(); }
// Whether the list is open is derived from the archives model holding a shoot return, so there is
// no separate flag here to keep in step with opening and closing.
bool AppImportServices::shootReturnOpen() const { return model_.archivesModel().shootReturn().has_value(); }
void AppImportServices::openShootReturn() { model_.archivesModel().openShootReturn(); }
void AppImportServices::closeShootReturn() { model_.archivesModel().closeShootReturn(); }
