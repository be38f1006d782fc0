// AppModel: the import controller, the parts it works through and what it asks of the rest of the application.
#include "app/ai/ai_describer.h"
#include "app/diagnostics/tester_journal_writer.h"
#include "app/event/event_controller.h"
#include "app/event/studio_controller.h"
#include "app/import/card_intake_controller.h"
#include "app/import/import_controller.h"
#include "app/root/app_model.h"

void AppModel::wireImports() {
  ImportController::Services services;
  services.computePlan = [this](const DetectedCard& card, bool checkDisk,
                                const CardChoices& choices) -> std::optional<IngestPlan> {
    // The intake made the card's plan ready on the pool for these choices; another plans here.
    if (checkDisk)
      if (std::optional<std::optional<IngestPlan>> prepared = intake_->takePreparedPlan(card, choices))
        return *prepared;
    return intake_->computePlan(card, checkDisk, choices);
  };
  services.blockers = [this](const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem,
                             const CardChoices& choices) {
    // Those of the plan made ready, checked on the pool with it.
    if (nothingToCopyIsProblem)
      if (std::optional<QStringList> prepared = intake_->preparedBlockers(card, choices)) return *prepared;
    return intake_->blockers(plan, card, nothingToCopyIsProblem, choices);
  };
  services.presence = [this](const DetectedCard& card, const Destinations& destinations) {
    return intake_->preparedPresence(card, destinations);
  };
  services.rawOnly = [this](const DetectedCard& card) { return intake_->rawOnly(card); };
  services.eject = [this](const QUuid& job) { intake_->eject(job); };
  services.thumbnails = [this] { return thumbnails_.generator(); };
  // The controllers below are made after this one: an import ends only once they all are.
  services.eventCheckSpace = [this] { events_->checkSpace(); };
  services.eventImportFinished = [this](const std::optional<ImportJob>& job) { events_->importFinished(job); };
  services.studioImportFinished = [this](const QString& project, const QString& workUUID) {
    studio_->importFinished(project, workUUID);
  };
  services.describerImportFinished = [this] { describer_->importFinished(); };
  services.describerKick = [this] { describer_->kick(); };
  services.journalImportFinished = [this](int files, qint64 bytes, int seconds, bool ok) {
    TesterJournalWriter::importFinished(settings_.settings(), files, bytes, seconds, ok);
  };
  importController_ = std::make_unique<ImportController>(ImportController::Parts{settings_, library_, cards_, projects_,
                                                                                 imports_, disks_, editingApps_},
                                                         std::move(services));
}
