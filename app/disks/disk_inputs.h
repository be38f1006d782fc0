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

// What the disk services read and ask of the application model, passed in by the root from its parts; tests put
// recorders here. Every function is called on the main thread. An absent function does nothing, or reads an empty
// value: each service fills the absent ones with `withDefaults` when it is made.
struct DiskInputs {
  std::function<const AppSettings&()> settings;
  // An in-place change of the settings record, saved at once.
  std::function<void(const std::function<void(AppSettings&)>& change)> changeSettings;
  std::function<const std::shared_ptr<AppDatabase>&()> db;
  // The mounted volumes, without the one mounted at "/".
  std::function<const QList<VolumeIdentity>&()> volumes;
  // The mounted external disks that may receive copies, cards in hand left out.
  std::function<QList<VolumeIdentity>()> externalDisks;
  std::function<const QSet<QString>&()> ejecting;
  std::function<const std::optional<EventRecord>&()> event;
  std::function<void()> refreshVolumes;
  // The library changed behind the screens.
  std::function<void()> bumpIndexVersion;
  // A message the main window shows; logged as well.
  std::function<void(const QString& text)> report;
  // A notification shown at once, with its sound when it names one.
  std::function<void(const Notifier::Notification& notification)> notify;
  // The question the main window asks about a central computer's shared folder found on a network volume, and
  // whether the user put that folder off during this run.
  std::function<void(const QString& path)> askSharedFolder;
  std::function<bool(const QString& path)> sharedFolderDeclined;
  // A copy or another long disk job (imports, second copies, syncs, archives, mirrors) keeps the disks busy;
  // disk scans are not counted here.
  std::function<bool()> transferRunning;

  // The same inputs, every absent function replaced by one that does nothing or reads an empty value.
  [[nodiscard]] DiskInputs withDefaults() &&;
};
