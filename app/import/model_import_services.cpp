/*
 * Passes the import screen's questions and commands on to the application model: plans, blockers
 * and the import start go to the card intake, saved copies and the finish time to the imports,
 * installed-program checks to the editing apps. Its own state is a reference to the model, which
 * must therefore outlive it.
 */
#include "app/import/model_import_services.h"

#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/model/app_model.h"

// Signal wired to signal: a background answer reaches the screens as the same changed() they
// already listen to, and they then ask again. Without it they would keep showing what was known
// before the folders were read.
ModelImportServices::ModelImportServices(AppModel& model, QObject* parent)
    : ImportScreenServices(parent), model_(model) {
  // The project's photo folders and index are read in the background; their answers come with a new tick.
  connect(&model_.intake(), &CardIntakeController::indexTickChanged, this, &ImportScreenServices::changed);
}

std::optional<IngestPlan> ModelImportServices::plan(const DetectedCard& card) {
  return model_.intake().plan(card, false);
}

QStringList ModelImportServices::blockers(const IngestPlan& plan) {
  return model_.intake().blockers(plan, std::nullopt, true);
}

std::optional<int> ModelImportServices::savedCopies(const DetectedCard& card) {
  return model_.imports().savedCopies(card);
}

bool ModelImportServices::rawOnly(const DetectedCard& card) const { return model_.intake().rawOnly(card); }

bool ModelImportServices::projectHasPhotoFolders(const QString& project) {
  return model_.intake().projectHasPhotoFolders(project);
}

// Turns the intake's name and count pairs into the screen's own type, keeping their order.
QList<ImportScreenServices::Keyword> ModelImportServices::autoKeywords(const DetectedCard& card) {
  QList<Keyword> keywords;
  for (const auto& [name, count] : model_.intake().autoKeywords(card)) keywords.append({name, count});
  return keywords;
}

void ModelImportServices::setByDay(bool on) { model_.intake().setByDay(on); }

void ModelImportServices::startImport() { model_.intake().startImport(); }

void ModelImportServices::eject(const QUuid& job) { model_.eject(job); }

void ModelImportServices::retryResolve(const QUuid& job) { model_.imports().retryResolve(job); }

void ModelImportServices::removeFromQueue(const QUuid& job) { model_.intake().removeFromQueue(job); }

std::optional<QDateTime> ModelImportServices::queueFinish() const { return model_.imports().queueFinish(); }

bool ModelImportServices::resolveInstalled() const { return model_.editingApps().resolveInstalled(); }

bool ModelImportServices::captureOneInstalled() const { return model_.editingApps().captureOneInstalled(); }

bool ModelImportServices::lightroomInstalled() const { return model_.editingApps().lightroomInstalled(); }

// A static helper does the formatting, so this answer does not depend on the model's state.
QString ModelImportServices::bytes(qint64 count) const { return CardIntakeController::bytes(count); }
