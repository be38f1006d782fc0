/*
 * Answers at once with the last free space read, and starts a background reading when there is
 * none or it has aged. The result is stored and changed() tells the views to ask again. Network
 * disks skip this store: the disks model answers, and its signal is passed on as changed().
 */
#include "app/screens/projects/space_cache.h"

#include "app/import/card_intake_controller.h"
#include "app/model/disks_model.h"
#include "common/french_counts.h"
#include "platform/async.h"

SpaceCache::SpaceCache(DisksModel& disks, QObject* parent) : QObject(parent), disks_(disks) {
  connect(&disks_, &DisksModel::netSpaceChanged, this, &SpaceCache::changed);
}

std::optional<QString> SpaceCache::free(const VolumeIdentity& disk) {
  if (!disk.rootPath) return std::nullopt;
  if (disk.isNetwork()) {
    const std::optional<qint64> bytes = disks_.networkSpace(disk).free;
    return bytes ? std::optional<QString>(FrenchCounts::bytes(*bytes)) : std::nullopt;
  }
  const QString key = disk.uuid + QLatin1Char('\n') + *disk.rootPath;
  const auto it = known_.constFind(key);
  // Four whole seconds still count as fresh, five do not.
  const bool fresh = it != known_.cend() && it->at.secsTo(QDateTime::currentDateTimeUtc()) < 5;
  // reading_ keeps one reading per key under way, however often the views ask.
  if (!fresh && !reading_.contains(key)) {
    reading_.insert(key);
    Async::run(
        this, [root = *disk.rootPath] { return DisksModel::readSpace(root).free; },
        [this, key](std::optional<qint64> bytes) {
          reading_.remove(key);
          const std::optional<QString> text =
              bytes ? std::optional<QString>(FrenchCounts::bytes(*bytes)) : std::nullopt;
          // Must be worked out before the insert below. A first reading counts as a change even
          // when it failed; a new byte count with the same text does not.
          const bool differs = known_.value(key).text != text || !known_.contains(key);
          known_.insert(key, {text, bytes, QDateTime::currentDateTimeUtc()});
          if (differs) emit changed();
        });
  }
  return it != known_.cend() ? it->text : std::nullopt;
}

std::optional<qint64> SpaceCache::freeBytes(const VolumeIdentity& disk) {
  free(disk);  // asks for a fresh reading when the last one is old
  if (!disk.rootPath) return std::nullopt;
  if (disk.isNetwork()) return disks_.networkSpace(disk).free;
  return known_.value(disk.uuid + QLatin1Char('\n') + *disk.rootPath).bytes;
}
