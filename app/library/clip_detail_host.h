#pragma once

#include "app/state/app_settings.h"
#include "core/database/file_row.h"
#include "core/volumes/volume_identity.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppDatabase;
class PreviewPlayer;
class ThumbnailGenerator;

// What the clip detail and the lightbox read of the application and ask of it. Main thread. `changed` tells that
// any of the live values may differ now (mounted disks, scans, settings, the event, sleeping disks, team holders);
// `volumesChanged` that the list of mounted disks did.
class ClipDetailHost : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // --- Live values
  virtual std::shared_ptr<AppDatabase> db() const = 0;
  virtual const AppSettings& settings() const = 0;
  virtual QList<VolumeIdentity> volumes() const = 0;
  // The work disks: the settings' work roles and the running event's work disk.
  virtual QSet<QString> workDisks() const = 0;
  // The disks other computers of the team hold, with who holds each.
  virtual QMap<QString, QString> holders() const = 0;
  virtual QSet<QString> hiddenTeamVolumes() const = 0;
  virtual bool isSleeping(const QString& uuid) const = 0;
  // "en veille", "chez …" or "débranché".
  virtual QString offLabel(const QString& uuid) const = 0;
  virtual bool scanning(const QString& uuid) const = 0;
  virtual std::shared_ptr<const ThumbnailGenerator> thumbnails() const = 0;
  // The maker's raw player, when installed.
  virtual std::optional<QString> rawPlayer() const = 0;

  // The file whose detail is on screen, and whether the lightbox is.
  virtual std::optional<qint64> detailShownFileID() const = 0;
  virtual void setDetailShownFileID(std::optional<qint64> id) = 0;
  virtual bool lightboxActive() const = 0;
  virtual void setLightboxActive(bool active) = 0;

  // --- Actions
  // The shared player of library clips (see PlayerModel::player).
  virtual std::shared_ptr<PreviewPlayer> player(std::optional<qint64> id, const QString& path) = 0;
  virtual void startScan(const VolumeIdentity& disk) = 0;
  // Mounts the sleeping disk again, then runs the continuation (at once when it no longer sleeps).
  virtual void wake(const QString& uuid, const QString& reason, std::function<void()> then) = 0;
  // Bars a word from the automatic keywords (the settings are saved).
  virtual void blockKeyword(const QString& word) = 0;
  virtual void reveal(const QString& path) = 0;
  virtual void open(const QString& path) = 0;
  // Opens the file with the raw player.
  virtual void openWithRawPlayer(const QString& path) = 0;

  // --- Derived
  // Where the row's file lies on its mounted disk; none when that disk is not mounted or has no root.
  std::optional<QString> sourcePath(const FileRow& row) const;
  std::optional<QString> rootOf(const QString& uuid) const;
  QSet<QString> mounted() const;

 signals:
  void changed();
  void volumesChanged();
};
