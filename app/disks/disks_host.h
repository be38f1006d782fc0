#pragma once

#include "app/state/app_settings.h"
#include "core/events/event_record.h"
#include "core/volumes/volume_identity.h"
#include "platform/notifier.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;

// What the disk services read and ask of the application model. Main thread only.
class DisksHost {
 public:
  virtual ~DisksHost() = default;

  virtual const AppSettings& settings() const = 0;
  // An in-place change of the settings record, saved at once.
  virtual void changeSettings(const std::function<void(AppSettings&)>& change) = 0;
  virtual const std::shared_ptr<AppDatabase>& db() const = 0;
  // The mounted volumes, without the one mounted at "/".
  virtual const QList<VolumeIdentity>& volumes() const = 0;
  // The mounted external disks that may receive copies, cards in hand left out.
  virtual QList<VolumeIdentity> externalDisks() const = 0;
  virtual const QSet<QString>& ejecting() const = 0;
  virtual const std::optional<EventRecord>& event() const = 0;
  virtual void refreshVolumes() = 0;
  // The library changed behind the screens.
  virtual void bumpIndexVersion() = 0;
  // A message the main window shows; logged as well.
  virtual void report(const QString& text) = 0;
  // A notification shown at once, with its sound when it names one.
  virtual void notify(const Notifier::Notification& notification) = 0;
  // The question the main window asks about a central computer's shared folder found on a network volume, and
  // whether the user put that folder off during this run.
  virtual void askSharedFolder(const QString& path) = 0;
  virtual bool sharedFolderDeclined(const QString& path) const = 0;
  // A copy or another long disk job (imports, second copies, syncs, archives, mirrors) keeps the disks busy;
  // disk scans are not counted here.
  virtual bool transferRunning() const = 0;
};
