#include "app/model/app_import_services.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/model/app_model.h"
#include "core/ingest/destination_check.h"

AppImportServices::AppImportServices(AppModel& model, QObject* parent) : ImportScreenServices(parent), model_(model) {
  // What the controllers learn in the background changes the plan and the lines drawn from it.
  CardIntakeController& intake = model_.intake();
  for (auto signal : {&CardIntakeController::indexTickChanged, &CardIntakeController::renameTakenChanged,
                      &CardIntakeController::stationReadingChanged, &CardIntakeController::ejectingChanged})
    connect(&intake, signal, this, &ImportScreenServices::changed);
  // Known copies come from the library.
  connect(&model_.libraryModel(), &LibraryModel::indexVersionChanged, this, &ImportScreenServices::changed);
}

std::optional<IngestPlan> AppImportServices::plan(const DetectedCard& card) { return model_.intake().plan(card); }

QStringList AppImportServices::blockers(const IngestPlan& plan) {
  return model_.intake().blockers(plan, std::nullopt, true);  // none: the shown card
}

QList<DestinationProblem> AppImportServices::diskProblems(const IngestPlan& plan) {
  QList<DestinationProblem> problems;
  for (const Destination& d : model_.importDestinations())
    if (const auto problem = DestinationCheck::check(d, plan.totalBytes)) problems.append(*problem);
  return problems;
}

QStringList AppImportServices::warnings() { return model_.intake().diskWarnings(); }

std::optional<int> AppImportServices::savedCopies(const DetectedCard& card) {
  return model_.imports().savedCopies(card);
}

bool AppImportServices::rawOnly(const DetectedCard& card) const { return model_.rawOnly(card); }

bool AppImportServices::projectHasPhotoFolders(const QString& project) {
  return model_.intake().projectHasPhotoFolders(project);
}

QList<ImportScreenServices::Keyword> AppImportServices::autoKeywords(const DetectedCard& card) {
  QList<Keyword> keywords;
  for (const auto& [name, count] : model_.intake().autoKeywords(card)) keywords.append({name, count});
  return keywords;
}

void AppImportServices::setByDay(bool on) { model_.intake().setByDay(on); }

void AppImportServices::startImport() { model_.intake().startImport(); }
void AppImportServices::eject(const QUuid& job) { model_.eject(job); }
void AppImportServices::retryResolve(const QUuid& job) { model_.imports().retryResolve(job); }
void AppImportServices::removeFromQueue(const QUuid& job) { model_.intake().removeFromQueue(job); }
std::optional<QDateTime> AppImportServices::queueFinish() const { return model_.imports().queueFinish(); }

bool AppImportServices::resolveInstalled() const { return model_.editingApps().resolveInstalled(); }
bool AppImportServices::captureOneInstalled() const { return model_.editingApps().captureOneInstalled(); }
bool AppImportServices::lightroomInstalled() const { return model_.editingApps().lightroomInstalled(); }
