#pragma once

#include "app/import/card_host.h"
#include "app/cards/detected_card.h"
#include "app/editing/editing_apps.h"
#include "app/cards/import_job.h"
#include "app/state/app_settings.h"
#include "core/copy/card_queue.h"
#include "core/copy/copy_coordinator.h"
#include "core/events/event_record.h"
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
class ThumbnailGenerator;

// What a card import needs of the application model. Members named as the model's own have its signatures; every
// member is called on the main thread, and setters tell the screens only of real changes.
class ImportHost : public virtual CardHost {
 public:
  virtual ~ImportHost() = default;

  // --- Settings and services
  virtual void setSettings(const AppSettings& settings) = 0;  // saved at once
  virtual CopyCoordinator& copies() = 0;
  virtual EditingApps& editingApps() = 0;

  // --- Jobs, newest first

  // --- The card shown, the user's choices for it, the running event
  virtual void setShootingNote(const QString& note) = 0;
  virtual void setTwoDisks(bool on) = 0;
  virtual const std::optional<QString>& chosenWorkUUID() const = 0;
  virtual void setChosenWorkUUID(const std::optional<QString>& uuid) = 0;
  virtual const std::optional<QString>& chosenBackupUUID() const = 0;
  virtual void setChosenBackupUUID(const std::optional<QString>& uuid) = 0;
  // A queued card's video folder while it is being started.
  virtual std::optional<QString> rushFolderOverride() const = 0;
  virtual void setRushFolderOverride(const std::optional<QString>& folder) = 0;

  // --- Disks
  virtual std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk,
                                                 const std::optional<QString>& folder = std::nullopt) const = 0;
  // The folder that holds the projects on that disk; "" when none is configured.
  using CardHost::folder;
  virtual QString folder(const QString& volumeUUID) const = 0;

  // --- Planning of a card (the card intake's)
  virtual std::optional<IngestPlan> computePlan(const DetectedCard& card, bool checkDisk) = 0;
  virtual QStringList blockers(const IngestPlan& plan, const DetectedCard& card, bool nothingToCopyIsProblem) = 0;
  virtual bool rawOnly(const DetectedCard& card) const = 0;
  virtual void setLastEnqueue(const QStringList& problems, bool nothingToCopy) = 0;

  // --- Reactions to a finished import
  virtual void refreshPending() = 0;
  virtual void refreshProjects(bool background) = 0;
  virtual void bumpIndexVersion() = 0;
  virtual void eject(const QUuid& job) = 0;

  // The library thumbnails' generator, used from the import's workers; none: no import thumbnails.
  virtual std::shared_ptr<const ThumbnailGenerator> thumbnails() const { return nullptr; }

  // Services of later parts of the application; nothing to do until they exist.
  virtual void eventCheckSpace() {}
  virtual void eventImportFinished(const std::optional<ImportJob>& /*job*/) {}
  virtual void studioImportFinished(const QString& /*project*/, const QString& /*workUUID*/) {}
  virtual void describerImportFinished() {}
  virtual void describerKick() {}
  virtual void journalImportFinished(int /*files*/, qint64 /*bytes*/, int /*seconds*/, bool /*ok*/) {}
};
