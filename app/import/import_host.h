#pragma once

#include "app/import/detected_card.h"
#include "app/import/editing_apps.h"
#include "app/import/import_job.h"
#include "app/import/screen_choices.h"
#include "app/model/app_settings.h"
#include "core/copy/card_queue.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>

class AppDatabase;
class CardQueue;
class CopyCoordinator;

// What a card import needs of the application model. The model implements it and owns the import controller;
// every member is called on the main thread. Setters publish only real changes.
class ImportHost {
 public:
  virtual ~ImportHost() = default;

  // Services.
  virtual const AppSettings& settings() const = 0;
  virtual void setSettings(const AppSettings& settings) = 0;  // saved at once
  virtual CardQueue& queue() = 0;
  virtual CopyCoordinator& copies() = 0;
  virtual std::shared_ptr<AppDatabase> db() const = 0;
  virtual EditingApps& editingApps() = 0;

  // Jobs, newest first; the model tells its observers after jobsChanged().
  virtual QList<ImportJob>& jobs() = 0;
  virtual void jobsChanged() = 0;
  virtual QMap<QUuid, CardQueue::Entry>& failedEntries() = 0;

  // Cards on screen and the state an import reads.
  virtual const std::optional<DetectedCard>& card() const = 0;
  virtual const QList<DetectedCard>& cardsWaiting() const = 0;
  virtual const QList<VolumeIdentity>& volumes() const = 0;
  virtual bool inEvent() const = 0;
  virtual QString cardSubProject() const = 0;

  // The screen choices. Selecting another project runs the model's project-choice reaction (its disks).
  virtual ScreenChoices choices() const = 0;
  virtual void setSelectedProject(const std::optional<QString>& project) = 0;
  virtual void setCameraName(const QString& camera) = 0;
  virtual void setCardOperator(const QString& name) = 0;
  virtual void setCardName(const QString& name) = 0;
  virtual void setTwoDisks(bool on) = 0;
  virtual void setShootingNote(const QString& note) = 0;
  virtual void setChosenWorkUUID(const std::optional<QString>& uuid) = 0;
  virtual void setChosenBackupUUID(const std::optional<QString>& uuid) = 0;
  virtual void setRushFolderOverride(const std::optional<QString>& folder) = 0;

  // Disks of the shown card and their project base folders.
  virtual std::optional<VolumeIdentity> work() const = 0;
  virtual std::optional<VolumeIdentity> backup() const = 0;
  virtual std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk) const = 0;
  virtual QString folder(const QString& volumeUUID) const = 0;
  virtual QList<Destination> importDestinations() const = 0;

  // Planning of the shown card.
  virtual std::optional<IngestPlan> computePlan(const DetectedCard& card, bool checkDisk) = 0;
  virtual QStringList blockers(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem) = 0;
  virtual bool rawOnly(const DetectedCard& card) const = 0;
  // The video folder template of a project (remembered, else the override, else the setting).
  virtual QString videoFolder(const std::optional<QString>& project) const = 0;
  virtual void setLastEnqueue(const QStringList& problems, bool nothingToCopy) = 0;

  // Reactions to a finished import.
  virtual void refreshPending() = 0;
  virtual void refreshProjects(bool background) = 0;
  virtual void bumpIndexVersion() = 0;
  virtual void eject(const QUuid& job) = 0;

  // Services of later subsystems; nothing to do until they exist.
  virtual void eventCheckSpace() {}
  virtual void eventImportFinished(const std::optional<ImportJob>& /*job*/) {}
  virtual void studioImportFinished(const QString& /*project*/, const QString& /*workUUID*/) {}
  virtual void describerImportFinished() {}
  virtual void describerKick() {}
  virtual void journalImportFinished(int /*files*/, qint64 /*bytes*/, int /*seconds*/, bool /*ok*/) {}
};
