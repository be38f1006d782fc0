/*
 * Answers the import screens by passing each question or command on to the controller or model
 * that owns the matter, and keeps nothing but references to them. Changes in those parts all come
 * out as the one signal changed(), after which the answers are to be asked for again. What
 * concerns a card comes from the intake's review: plan() and savedCopies() name the card, while
 * blockers, disk problems and warnings are read from whatever review came last.
 */
#include "app/root/app_import_services.h"

#include "app/event/event_controller.h"
#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/root/app_model.h"

// The parts are held by reference, so each must outlive this object.
AppImportServices::AppImportServices(const Parts& parts, QObject* parent)
    : ImportScreenServices(parent), parts_(parts) {
  // What the controllers learn in the background changes the plan and the lines drawn from it.
  CardIntakeController& intake = parts_.intake;
  // The braced list compiles only while these signals share one pointer type, that is the same
  // class and parameters; a signal with other parameters needs a connect of its own.
  for (auto signal : {&CardIntakeController::indexTickChanged, &CardIntakeController::renameTakenChanged,
                      &CardIntakeController::stationReadingChanged, &CardIntakeController::ejectingChanged,
                      &CardIntakeController::reviewChanged})
    connect(&intake, signal, this, &ImportScreenServices::changed);
  // Known copies come from the library.
  connect(&parts_.library, &LibraryModel::indexVersionChanged, this, &ImportScreenServices::changed);
  // The shoot disk offered and the shoot-return list.
  connect(&parts_.archives, &ArchivesModel::shootChanged, this, &ImportScreenServices::changed);
  // The event's cards, whose names a new card's name must not take.
  connect(&parts_.events, &EventController::changed, this, &ImportScreenServices::changed);
}

// Delegates, so the connections are made once, in the constructor above. The accessors are called
// only here: the model must already have made these parts, and one it replaced later would not be
// followed.
AppImportServices::AppImportServices(AppModel& model, QObject* parent)
    : AppImportServices(Parts{model.intake(), model.imports(), model.editingApps(), model.libraryModel(),
                              model.archivesModel(), model.events()},
                        parent) {}

// The shown card's answers come from its last review; the disks are read in the background.
std::optional<IngestPlan> AppImportServices::plan(const DetectedCard& card) { return parts_.intake.review(card).plan; }
bool AppImportServices::reviewing() const { return parts_.intake.reviewing(); }
// The plan passed in is not looked at, here or in diskProblems(): the answer belongs to the card
// reviewed last, which must be the one the plan was made for.
QStringList AppImportServices::blockers(const IngestPlan&) { return parts_.intake.lastReview().blockers; }
QList<DestinationProblem> AppImportServices::diskProblems(const IngestPlan&) {
  return parts_.intake.lastReview().diskProblems;
}
std::optional<QDateTime> AppImportServices::estimatedFinish(const IngestPlan& plan) const {
  // Unlike the blockers, the estimate is worked out from the plan given.
  return parts_.imports.estimatedFinish(plan);
}

QStringList AppImportServices::warnings() { return parts_.intake.lastReview().warnings; }
std::optional<int> AppImportServices::savedCopies(const DetectedCard& card) {
  return parts_.intake.review(card).savedCopies;
}

bool AppImportServices::rawOnly(const DetectedCard& card) const { return parts_.intake.rawOnly(card); }

bool AppImportServices::projectHasPhotoFolders(const QString& project) {
  return parts_.intake.projectHasPhotoFolders(project);
}

QList<ImportScreenServices::Keyword> AppImportServices::autoKeywords(const DetectedCard& card) {
  QList<Keyword> keywords;
  // Each name and count pair becomes a Keyword, in the intake's order.
  for (const auto& [name, count] : parts_.intake.autoKeywords(card)) keywords.append({name, count});
  return keywords;
}

void AppImportServices::setByDay(bool on) { parts_.intake.setByDay(on); }

void AppImportServices::startImport() { parts_.intake.startImport(); }
void AppImportServices::eject(const QUuid& job) { parts_.intake.eject(job); }
// A Resolve retry goes straight to the import controller, while ejecting and leaving the queue
// pass through the intake.
void AppImportServices::retryResolve(const QUuid& job) { parts_.imports.retryResolve(job); }
void AppImportServices::removeFromQueue(const QUuid& job) { parts_.intake.removeFromQueue(job); }
std::optional<QDateTime> AppImportServices::queueFinish() const { return parts_.imports.queueFinish(); }

bool AppImportServices::resolveInstalled() const { return parts_.editingApps.resolveInstalled(); }
bool AppImportServices::captureOneInstalled() const { return parts_.editingApps.captureOneInstalled(); }
bool AppImportServices::lightroomInstalled() const { return parts_.editingApps.lightroomInstalled(); }

std::optional<VolumeIdentity> AppImportServices::shootOffer() const { return parts_.archives.shootOffer(); }
void AppImportServices::dismissShootOffer() { parts_.archives.dismissShootOffer(); }
// No open flag is kept here: the list is open as long as the archives model holds a shoot return,
// so opening and closing must go through that model.
bool AppImportServices::shootReturnOpen() const { return parts_.archives.shootReturn().has_value(); }
void AppImportServices::openShootReturn() { parts_.archives.openShootReturn(); }
void AppImportServices::closeShootReturn() { parts_.archives.closeShootReturn(); }

// Builds a new list at each call with the label and camera alone; a list kept by the caller does
// not follow the event, so it is to be asked for again after changed(). No cards give an empty
// list.
QList<ImportScreenServices::EventCardName> AppImportServices::eventCards() const {
  QList<EventCardName> names;
  for (const EventCard& c : parts_.events.cards()) names.append({c.label, c.camera});
  return names;
}
