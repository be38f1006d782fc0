/*
 * Completes a set of callbacks so that the disk services can call each one without testing it
 * first. Callbacks that were supplied are kept; a missing one becomes a function that does
 * nothing, answers false or hands out an empty value. It consumes the object it is called on, so
 * use the returned one.
 */
#include "app/disks/disk_inputs.h"

#include "core/database/app_database.h"

DiskInputs DiskInputs::withDefaults() && {
  DiskInputs in = std::move(*this);
  // The empty values live as long as the program: the functions hand out references to them.
  if (!in.settings)
    in.settings = []() -> const AppSettings& {
      static const AppSettings none;
      return none;
    };
  // The change function passed in is not run here, so a caller can't count on its side effects.
  if (!in.changeSettings) in.changeSettings = [](const std::function<void(AppSettings&)>&) {};
  if (!in.db)
    in.db = []() -> const std::shared_ptr<AppDatabase>& {
      // The default database is a null pointer, which callers must still test for.
      static const std::shared_ptr<AppDatabase> none;
      return none;
    };
  if (!in.volumes)
    in.volumes = []() -> const QList<VolumeIdentity>& {
      static const QList<VolumeIdentity> none;
      return none;
    };
  if (!in.externalDisks) in.externalDisks = [] { return QList<VolumeIdentity>(); };
  if (!in.ejecting)
    in.ejecting = []() -> const QSet<QString>& {
      static const QSet<QString> none;
      return none;
    };
  if (!in.event)
    in.event = []() -> const std::optional<EventRecord>& {
      static const std::optional<EventRecord> none;
      return none;
    };
  if (!in.refreshVolumes) in.refreshVolumes = [] {};
  if (!in.bumpIndexVersion) in.bumpIndexVersion = [] {};
  if (!in.report) in.report = [](const QString&) {};
  if (!in.notify) in.notify = [](const Notifier::Notification&) {};
  if (!in.askSharedFolder) in.askSharedFolder = [](const QString&) {};
  if (!in.sharedFolderDeclined) in.sharedFolderDeclined = [](const QString&) { return false; };
  if (!in.transferRunning) in.transferRunning = [] { return false; };
  return in;
}
