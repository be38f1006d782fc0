#pragma once

#include "app/library/clip_detail_controller.h"
#include "core/database/file_row.h"
#include "core/volumes/volume_identity.h"

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class ClipViewsModel;
class DisksModel;
class LibraryModel;
class PlayerModel;
class QObject;
class SettingsModel;
class ThumbnailsModel;
class WindowModel;
struct LibraryParts;

// What the clip views ask of the disk services, the team, the desktop and the maker's raw player; tests put
// stand-ins here. Main thread, except `findRawPlayer`.
struct ClipServices {
  std::function<bool(const QString& uuid)> isSleeping;
  // "en veille", "chez …" or "débranché".
  std::function<QString(const QString& uuid)> offLabel;
  std::function<bool(const QString& uuid)> scanning;
  std::function<void(const VolumeIdentity& disk)> startScan;
  // Mounts the sleeping disk again, then runs the continuation (at once when it no longer sleeps).
  std::function<void(const QString& uuid, const QString& reason, std::function<void()> then)> wake;
  // Who holds each team disk ("Léa (iMac)"), by uuid.
  std::function<QMap<QString, QString>()> holders;
  std::function<void(const QString& path)> reveal;
  std::function<void(const QString& path)> open;
  // The maker's raw player when installed: looked for on the disk, on the pool.
  std::function<std::optional<QString>()> findRawPlayer;
  std::function<void(const QString& player, const QString& path)> openWithRawPlayer;
  // Runs `changed` whenever the scans, the sleeping disks or the holders may differ; stops with `receiver`.
  std::function<void(QObject* receiver, const std::function<void()>& changed)> watch;
};

// What the clip detail, the lightbox, the folder pane and the event's clip screens read and change: the model's
// parts (each outlives the views) and the services around them. Built where the screens are made.
struct ClipParts {
  SettingsModel& settings;
  DisksModel& disks;      // the mounted disks
  LibraryModel& library;  // the library and the running event
  ThumbnailsModel& thumbnails;
  ClipViewsModel& clipViews;  // the file whose detail is on screen, the lightbox on screen
  PlayerModel& player;
  ClipServices services;
};

namespace ClipViews {

// The clip views' parts of the library screen's, over the application's disk services, file manager and raw player.
ClipParts partsOf(const LibraryParts& parts);

// What the clip detail's controller reads and asks, from the parts; `rawPlayer` gives the raw player found.
ClipDetailController::Services controllerServices(const ClipParts& parts,
                                                  std::function<std::optional<QString>()> rawPlayer);

// Runs `changed` on `receiver` whenever a value the clip views show may differ, and `volumesChanged` (before it)
// when the list of mounted disks did.
void watch(const ClipParts& parts, QObject* receiver, const std::function<void()>& changed,
           const std::function<void()>& volumesChanged = {});

std::optional<QString> rootOf(const ClipParts& parts, const QString& uuid);
// Where the row's file lies on its mounted disk; none when that disk is not mounted or has no root.
std::optional<QString> sourcePath(const ClipParts& parts, const FileRow& row);

}  // namespace ClipViews
