/*
 * Answers the settings pages from the running model and turns the model's signals into the single
 * signal changed. Cheap answers are forwarded directly; the disk rows, local free space, sleep log
 * and presence of smartctl come from members filled by readInBackground. A page therefore first
 * draws the previous values, then redraws when the read ends and changed is emitted again.
 */
#include "app/screens/settings/model_settings_host.h"

#include "app/disks/disk_services.h"
#include "app/editing/editing_apps.h"
#include "app/model/disks_model.h"
#include "app/model/library_model.h"
#include "app/model/settings_model.h"
#include "app/model/window_model.h"
#include "core/database/app_database.h"
#include "core/volumes/sleep_log.h"
#include "platform/async.h"
#include "platform/volume_source.h"

// Parts holds references, so the objects behind them must outlive this host.
ModelSettingsHost::ModelSettingsHost(Parts parts, QObject* parent) : SettingsHost(parent), parts_(std::move(parts)) {
  connect(&parts_.settings, &SettingsModel::settingsChanged, this, &SettingsHost::changed);
  connect(&parts_.library, &LibraryModel::eventChanged, this, &SettingsHost::changed);
  connect(&parts_.disks, &DisksModel::netSpaceChanged, this, &SettingsHost::changed);
  connect(&parts_.diskServices.health(), &DiskHealthWatch::diskHealthChanged, this, &SettingsHost::changed);
  // A sleep or a wake changes the disks asleep and the log.
  connect(&parts_.diskServices.sleep(), &DiskSleep::passEnded, this, [this] {
    emit changed();
    readInBackground();
  });
  // The new volume list is announced at once, with the figures still from the last read; the
  // second changed follows when the new figures arrive.
  connect(&parts_.disks, &DisksModel::volumesChanged, this, [this] {
    emit changed();
    readInBackground();
  });
  connect(&parts_.library, &LibraryModel::opened, this, &ModelSettingsHost::readInBackground);
  readInBackground();
}

const AppSettings& ModelSettingsHost::settings() const { return parts_.settings.settings(); }

void ModelSettingsHost::changeSettings(const std::function<void(AppSettings&)>& change) {
  parts_.settings.changeSettings(change);
}

QList<VolumeIdentity> ModelSettingsHost::volumes() const { return parts_.disks.volumes(); }

void ModelSettingsHost::refreshVolumes() {
  parts_.disks.refreshVolumes();
  readInBackground();
}

void ModelSettingsHost::readInBackground() {
  // One read runs at a time. Requests made during it are folded into one flag, so three calls
  // while a read is running lead to one further read, not three.
  if (reading_) {
    readAgain_ = true;
    return;
  }
  reading_ = true;
  struct Read {
    QList<VolumeRecord> known;
    QHash<QString, std::optional<qint64>> free;
    QStringList log;
    bool smartctl = false;
  };
  // The volumes are taken from the model here, before the work leaves this thread. Keeping just
  // those with a root path also makes the dereference of rootPath in the work below valid; network
  // volumes get their space elsewhere.
  QList<VolumeIdentity> local;
  for (const VolumeIdentity& v : parts_.disks.volumes())
    if (v.rootPath && !v.isNetwork()) local.append(v);
  Async::run(
      this,
      [db = parts_.library.db(), local] {
        // The work captures the database and the list by value and not this, so it touches no
        // member; its results travel back in Read.
        Read r;
        if (db) {
          try {
            r.known = db->volumes();
          } catch (const std::exception&) {
            // Without the rows, a disk that is not connected is named by its identity.
          }
        }
        for (const VolumeIdentity& v : local) r.free.insert(v.uuid, VolumeSource::current()->space(*v.rootPath).free);
        r.log = DiskSleep::recentSleepLog(5);
        r.smartctl = DiskHealth::smartctl().has_value();
        return r;
      },
      [this](Read r) {
        // Cleared before readAgain_ is looked at: otherwise the repeated call would stop at the
        // guard above, set the flag again and start nothing.
        reading_ = false;
        known_ = r.known;
        free_ = r.free;
        sleepLog_ = r.log;
        smartctl_ = r.smartctl;
        emit changed();
        // The finished result has already been announced, so pages are not kept waiting for the
        // second read.
        if (readAgain_) {
          readAgain_ = false;
          readInBackground();
        }
      });
}

std::optional<qint64> ModelSettingsHost::freeBytes(const VolumeIdentity& volume) const {
  // A network volume's space comes from the model's own cache, which it fills in the background.
  if (volume.isNetwork()) return parts_.disks.netSpace().value(volume.uuid).space.free;
  // A volume that has not been read yet is absent from the hash, and the default value is nullopt:
  // unknown, as distinct from zero bytes free.
  return free_.value(volume.uuid);
}

bool ModelSettingsHost::eventActive() const { return parts_.library.event().has_value(); }

bool ModelSettingsHost::resolveInstalled() const { return parts_.editingApps.resolveInstalled(); }

bool ModelSettingsHost::isSleeping(const QString& uuid) const { return parts_.diskServices.sleep().isSleeping(uuid); }

QString ModelSettingsHost::offLabel(const QString& uuid) const { return parts_.diskServices.sleep().offLabel(uuid); }

bool ModelSettingsHost::canSleep() const { return true; }

std::optional<QString> ModelSettingsHost::sleepNow(const QString& uuid) {
  return parts_.diskServices.sleep().sleepNow(uuid);
}

void ModelSettingsHost::wake(const QString& uuid) {
  // The text is the reason given for the wake. The callback is empty because nothing here has to
  // follow it.
  parts_.diskServices.sleep().wakeIfSleeping(uuid, QStringLiteral("à la main"), [] {});
}

QMap<QString, DiskHealth::Status> ModelSettingsHost::diskHealth() const {
  return parts_.diskServices.health().diskHealth();
}

void ModelSettingsHost::recheckDiskHealth() {
  // The check reads only disks without a status: forgetting them all reads every disk again, or none when off.
  parts_.diskServices.health().clear();
  parts_.diskServices.health().checkDiskHealth();
}

void ModelSettingsHost::report(const QString& text) { parts_.window.report(text); }
