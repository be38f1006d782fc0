#pragma once

#include "app/cards/detected_card.h"
#include "app/cards/import_job.h"
#include "app/state/app_settings.h"
#include "core/copy/card_queue.h"
#include "core/events/event_record.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class AppDatabase;

// The application model's state that both the card intake and the card import read: settings, queue, jobs, the card
// shown with the user's choices for it, and the disks. Called on the main thread.
class CardHost {
 public:
  virtual ~CardHost() = default;

  virtual const AppSettings& settings() const = 0;
  virtual CardQueue& queue() = 0;
  virtual const std::shared_ptr<AppDatabase>& db() const = 0;
  virtual const QList<ImportJob>& jobs() const = 0;
  virtual void setJobs(const QList<ImportJob>& jobs) = 0;
  // Entries of stopped imports that the user may resume, by job id.
  virtual QMap<QUuid, CardQueue::Entry>& failedEntries() = 0;
  virtual const std::optional<DetectedCard>& card() const = 0;
  virtual const QList<DetectedCard>& cardsWaiting() const = 0;
  virtual const std::optional<QString>& selectedProject() const = 0;
  // A real change runs the model's project-choice reaction (the disks remembered for the project).
  virtual void setSelectedProject(const std::optional<QString>& project) = 0;
  virtual const QString& cameraName() const = 0;
  virtual void setCameraName(const QString& name) = 0;
  virtual const QString& cardName() const = 0;
  virtual void setCardName(const QString& name) = 0;
  virtual const QString& cardOperator() const = 0;
  virtual void setCardOperator(const QString& name) = 0;
  virtual const QString& shootingNote() const = 0;
  virtual const QString& cardSubProject() const = 0;
  virtual bool twoDisks() const = 0;
  virtual const std::optional<EventRecord>& event() const = 0;
  virtual const QList<VolumeIdentity>& volumes() const = 0;
  virtual std::optional<VolumeIdentity> work() const = 0;
  virtual std::optional<VolumeIdentity> backup() const = 0;
  // The remembered video (or photo) folder template of a project, else the fallback setting.
  virtual QString folder(const std::optional<QString>& project, bool photos) const = 0;
  virtual std::optional<Destinations> importDestinations() const = 0;
};
