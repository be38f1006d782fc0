#pragma once

#include "app/disks/disk_activity.h"
#include "app/import/card_host.h"
#include "app/cards/detected_card.h"
#include "app/cards/import_job.h"
#include "app/state/app_settings.h"
#include "core/copy/card_queue.h"
#include "core/copy/copy_coordinator.h"
#include "core/events/event_record.h"
#include "core/ingest/ingest_plan.h"
#include "core/volumes/volume_identity.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// What card intake needs of the application model. Members named as the model's own have its signatures; every
// member is called on the main thread, and setters tell the screens only of real changes.
class IntakeHost : public virtual CardHost {
 public:
  virtual ~IntakeHost() = default;

  using DiskActivity = ::DiskActivity;

  // --- Settings
  virtual void setSettings(const AppSettings& settings) = 0;

  // --- The card shown and the user's choices for it
  virtual void setCard(const std::optional<DetectedCard>& card) = 0;
  virtual void setCardsWaiting(const QList<DetectedCard>& cards) = 0;
  virtual void setTwoDisks(bool on) = 0;
  virtual void setShootingNote(const QString& note) = 0;

  // --- Queue and imports
  virtual const QList<CopyCoordinator::Work>& copyWork() const = 0;
  // Queue entries to take up once their card has been inspected again, by card path.
  virtual QMap<QString, CardQueue::Entry>& resumeEntryMap() = 0;
  // The import road: true when the card was queued with the entry's choices; else the reasons are left in
  // lastEnqueueProblems and lastEnqueueNothingToCopy.
  virtual bool enqueue(const DetectedCard& card, const CardQueue::Entry& entry) = 0;
  virtual const QStringList& lastEnqueueProblems() const = 0;
  virtual bool lastEnqueueNothingToCopy() const = 0;

  // --- Disks
  virtual void refreshVolumes() = 0;
  virtual const QSet<QString>& ejecting() const = 0;
  virtual void setEjecting(const QSet<QString>& uuids) = 0;
  virtual const QList<VolumeIdentity>& queuedScans() const = 0;
  virtual void setQueuedScans(const QList<VolumeIdentity>& disks) = 0;
  // Cancels the running scan task of the volume, when there is one.
  virtual void cancelScan(const QString& uuid) = 0;
  // Whether a full re-read of the disk runs and has no report yet.
  virtual bool diskCheckRunning(const QString& uuid) const = 0;
  virtual void verifyDisk(const VolumeIdentity& disk) = 0;
  virtual DiskActivity diskActivity() const = 0;
  // The cached free space of a network volume; nothing when unknown.
  virtual std::optional<qint64> networkFreeSpace(const VolumeIdentity& volume) = 0;
  // Wakes the sleeping disks that are not mounted, then runs the action.
  virtual void withNightDisk(const QString& reason, std::function<void()> action) = 0;

  virtual std::optional<Destination> destination(const std::optional<VolumeIdentity>& disk,
                                                 const std::optional<QString>& folder = std::nullopt) const = 0;
  // That template as the planner receives it.
  virtual QString effectiveTemplate(const std::optional<QString>& project, bool photos) const = 0;

  // --- Library, event, players and messages
  // This Mac's name in event mode ("/" and ":" already replaced).
  virtual QString editorName() const = 0;
  // The file the shared preview player plays; nothing without player or item.
  virtual std::optional<QString> sharedPlayerFile() const = 0;
  // Pauses the shared preview player, removes its item and forgets it.
  virtual void stopSharedPlayer() = 0;
  virtual const std::optional<QString>& lastError() const = 0;
  virtual void setLastError(const std::optional<QString>& text) = 0;
  virtual void report(const QString& text) = 0;
  virtual void openMenuBarPanel() = 0;
};
