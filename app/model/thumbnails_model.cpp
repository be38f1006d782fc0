#include "app/model/thumbnails_model.h"

#include "core/database/app_database.h"
#include "core/media/thumb_store.h"

ThumbnailsModel::ThumbnailsModel(QObject* parent)
    : QObject(parent),
      generator_(std::make_shared<const ThumbnailGenerator>(AppDatabase::appSupport() + QStringLiteral("/Thumbnails"))) {}

ThumbStore& ThumbnailsModel::cardStore() { return ThumbStore::shared(); }

DiskThumbnails::Outcome ThumbnailsModel::makeForDisk(const ThumbnailGenerator& generator, const AppDatabase& db,
                                                     const VolumeIdentity& disk, bool filmstrips, std::stop_token stop,
                                                     const std::function<void(int, int)>& progress,
                                                     const std::function<void(const FileRow&, const QString&)>& failure) {
  if (!disk.rootPath) return {};
  return DiskThumbnails::make(generator, db.files(disk.uuid), *disk.rootPath, filmstrips, stop, progress, failure);
}
